# The tool's man page and completions, and the Debian packages CPack makes
# from the install components (cpack -G DEB in the build directory):
#   tavzmd         the tool, its man page and shell completions
#   libtavzmd1     the shared library (SONAME libtavzmd.so.1)
#   libtavzmd-dev  the headers, the pkg-config file and the libtavzmd.so link
# The tool and the -dev package depend on the library's package of the same
# version; every other dependency is what dpkg-shlibdeps finds. Each
# description's first line is its package's summary.
if(TAVZMD_DOCS)
  add_subdirectory(doc)
endif()
add_subdirectory(completions)

foreach(pair tool:tavzmd library:libtavzmd1 dev:libtavzmd-dev)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES doc/copyright DESTINATION share/doc/${package} COMPONENT ${component})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
endforeach()

set(CPACK_PACKAGE_NAME tavzmd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tavzmd developers <tavzmd@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL tool library dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool's own library is found in the build tree; its package
# dependency is the component dependency below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_TOOL_DEPENDS library)
set(CPACK_COMPONENT_DEV_DEPENDS library)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The library's package declares its SONAME (a shlibs file) and runs
# ldconfig when installed.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "command-line XMODEM, YMODEM and ZMODEM transfers and a terminal
tavzmd sends and receives files over serial ports, ptys, TCP and stdin/stdout,
and its term command runs the transfers the other end starts.")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "XMODEM, YMODEM and ZMODEM transfer library
The shared library behind the tavzmd tool.")
set(CPACK_DEBIAN_DEV_DESCRIPTION "XMODEM, YMODEM and ZMODEM transfer library (development files)
The headers, the pkg-config file and the link for building against libtavzmd.")
include(CPack)
