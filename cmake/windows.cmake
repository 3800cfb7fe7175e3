# The 32-bit Windows build: TAVZMD32.DLL from the same engine sources, on
# the system's API, beside DLLs of ours for the sibling libraries (port,
# progress display, common and base library). Included from the top-level
# CMakeLists.txt when cross-building for Windows.
#
# The cross g++ 12 inlines differently and adds one more false positive of
# the kind the top-level file already silences.
add_compile_options(-Wno-stringop-truncation $<$<COMPILE_LANGUAGE:CXX>:-Wconversion>
                    $<$<COMPILE_LANGUAGE:CXX>:-Wsign-conversion> $<$<COMPILE_LANGUAGE:CXX>:-Wshadow>)
include_directories(${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
# The C99 printf family (the system's own lacks "%lld" and "%zu").
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
# The C and C++ runtimes are linked in, so each DLL needs nothing beyond
# the system's own.
add_link_options(-static)

# A sibling library: its sources and its module-definition file, which
# gives the export table (the numbered operations by ordinal only, ours
# above them, also by name). Callers link the import library that dlltool
# makes from the same file with every entry bound by ordinal, so that no
# import from a sibling is by name.
function(tavzmd_sibling name def)
  file(GLOB sources CONFIGURE_DEPENDS ${ARGN})
  add_library(${name} SHARED ${sources} ${def})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".DLL")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  file(READ ${CMAKE_SOURCE_DIR}/${def} exports)
  string(REGEX REPLACE "(\n  [^ ;\n]+ @[0-9]+)\n" "\\1 NONAME\n" exports "${exports}")
  string(REGEX REPLACE "(\n  [^ ;\n]+ @[0-9]+)\n" "\\1 NONAME\n" exports "${exports}")
  set(bydef ${CMAKE_BINARY_DIR}/imports/${name}.def)
  set(implib ${CMAKE_BINARY_DIR}/imports/lib${name}.a)
  file(WRITE ${bydef} "${exports}")
  add_custom_command(OUTPUT ${implib} COMMAND ${CMAKE_DLLTOOL} -d ${bydef} -l ${implib}
                     DEPENDS ${bydef} VERBATIM)
  add_custom_target(${name}_implib DEPENDS ${implib})
  add_library(${name}_imports INTERFACE)
  target_link_libraries(${name}_imports INTERFACE ${implib})
  add_dependencies(${name}_imports ${name}_implib ${name})
endfunction()

# What the base library does differently here: its strings come from the
# modules' resources.
file(GLOB base_sources CONFIGURE_DEPENDS src/host/base/*.cpp)
list(REMOVE_ITEM base_sources ${CMAKE_SOURCE_DIR}/src/host/base/strings.cpp)
tavzmd_sibling(KUPDLL32 src/host/base/win32/kupdll32.def ${base_sources}
               src/host/base/win32/*.cpp)
tavzmd_sibling(TAVCMN32 src/host/common/win32/tavcmn32.def src/host/common/win32/*.cpp
               src/host/common/win32/tavcmn32.rc)
tavzmd_sibling(LEMCMN32 src/host/progress/win32/lemcmn32.def src/host/progress/win32/*.cpp)
tavzmd_sibling(TAVHPT32 src/host/port/win32/tavhpt32.def src/host/port/win32/*.cpp)
set(sibling_imports KUPDLL32_imports TAVCMN32_imports LEMCMN32_imports TAVHPT32_imports)

# The library's code, once for the DLL and tavzmd.exe. The module handle
# comes from the loader (DLL) or the program (exe) instead, and the unload
# entry is in the system's calling convention.
file(GLOB library_sources CONFIGURE_DEPENDS
  src/xmodem/*.cpp src/zmodem/*.cpp src/session/*.cpp src/window/*.cpp src/framework/*.cpp
  src/api/*.cpp src/resources/*.cpp src/api/win32/*.cpp src/host/imports/win32/*.cpp)
# The file-exists question is the common library's here (its ordinal 3).
list(REMOVE_ITEM library_sources ${CMAKE_SOURCE_DIR}/src/session/module.cpp
     ${CMAKE_SOURCE_DIR}/src/window/existing_file.cpp
     ${CMAKE_SOURCE_DIR}/src/session/follow_locale.cpp
     ${CMAKE_SOURCE_DIR}/src/api/process_detach.cpp)
list(APPEND library_sources ${CMAKE_SOURCE_DIR}/src/session/win32/follow_locale.cpp)
add_library(tavzmd_objects OBJECT ${library_sources})

add_library(tavzmd32 SHARED $<TARGET_OBJECTS:tavzmd_objects> src/session/win32/module.cpp
  src/resources/win32/tavzmd32.rc src/api/win32/tavzmd32.def)
set_target_properties(tavzmd32 PROPERTIES OUTPUT_NAME TAVZMD32 PREFIX "" SUFFIX ".DLL"
  IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
# The ordinals and names come from the module-definition file alone.
target_link_libraries(tavzmd32 PRIVATE ${sibling_imports} comdlg32)

# tavzmd.exe: the command-line tool on COM ports, with the library's code
# and resources linked in (it also starts the YMODEM and batch transfers,
# which the DLL's export table does not carry), and the Linux tool's
# option choices and summary line.
add_executable(tavzmd_exe cli/win32/main.cpp cli/win32/dialog_answer.cpp cli/win32/shown_text.cpp
  cli/choices.cpp cli/summary.cpp cli/texts.cpp
  $<TARGET_OBJECTS:tavzmd_objects> src/session/win32/program_module.cpp
  src/resources/win32/tavzmd32.rc)
set_target_properties(tavzmd_exe PROPERTIES OUTPUT_NAME tavzmd)
target_link_libraries(tavzmd_exe PRIVATE ${sibling_imports} comdlg32)

# The test host: a terminal program's side, with the library's resource
# tables to compare the compiled resources against.
add_executable(test_host tests/windows/test_host.cpp cli/win32/dialog_answer.cpp
                         src/resources/resources.cpp)
target_link_libraries(test_host PRIVATE TAVHPT32_imports version)

# The tests under Wine (scripts/test-windows.sh runs them). They share the
# build's Wine prefix and one COM port, so they run one at a time.
enable_testing()
add_test(NAME windows.exports COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/check_exports.sh
                                      ${CMAKE_OBJDUMP} $<TARGET_FILE:tavzmd32>)
add_test(NAME windows.conventions COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/check_conventions.sh
                                          ${CMAKE_OBJDUMP} $<TARGET_FILE:tavzmd32>)
add_test(NAME windows.siblings COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/check_siblings.sh
                                       ${CMAKE_OBJDUMP} ${CMAKE_BINARY_DIR})
add_test(NAME windows.resources COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/resources_test.sh
                                        ${CMAKE_BINARY_DIR})
add_test(NAME windows.transfers COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/transfers_test.sh
                                        ${CMAKE_BINARY_DIR})
add_test(NAME windows.japanese_names
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/japanese_names_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(windows.resources windows.transfers windows.japanese_names
                     PROPERTIES RESOURCE_LOCK wine)
set_tests_properties(windows.transfers PROPERTIES TIMEOUT 900)

