// The caller interface as it grows: failed calls give a code beside their
// text, and the line options are taken as far as the caller's size says.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "tavzmd/caller.h"

namespace {

struct ErrorCase {
  const char* name;
  std::function<bool()> call;  // true when the call failed, as it must
  int code;
};

const char* const kMissing[] = {"/nonexistent/tavzmd-none.bin"};
const char* const kNoFile[] = {nullptr};

const ErrorCase kErrorCases[] = {
    {"unnamed_line", [] { return TavZmdOpenLine("", nullptr) == nullptr; }, TAVZMD_ERROR_ARGUMENT},
    {"closed_descriptor", [] { return TavZmdOpenLineFds(-1, -1, 0, nullptr) == nullptr; },
     TAVZMD_ERROR_ARGUMENT},
    {"window_without_line", [] { return TavZmdCreateWindow(nullptr, nullptr, nullptr) == nullptr; },
     TAVZMD_ERROR_ARGUMENT},
    {"unknown_protocol",
     [] { return TavZmdSendFiles("listen:127.0.0.1:1", nullptr, 99, 0, kMissing, 1) == 0; },
     TAVZMD_ERROR_ARGUMENT},
    {"null_file",
     [] {
       return TavZmdSendFiles("listen:127.0.0.1:1", nullptr, TAVZMD_PROTOCOL_ZMODEM, 0, kNoFile,
                              1) == 0;
     },
     TAVZMD_ERROR_ARGUMENT},
    {"unknown_on_exists",
     [] {
       return TavZmdReceiveFiles("listen:127.0.0.1:1", nullptr, TAVZMD_PROTOCOL_ZMODEM, 0, "/tmp",
                                 TAVZMD_ON_EXISTS_SKIP + 1) == 0;
     },
     TAVZMD_ERROR_ARGUMENT},
    {"missing_file",
     [] {
       return TavZmdSendFiles("listen:127.0.0.1:1", nullptr, TAVZMD_PROTOCOL_ZMODEM, 0, kMissing,
                              1) == 0;
     },
     TAVZMD_ERROR_FILE},
    {"target_a_file",
     [] {
       return TavZmdReceiveFiles("listen:127.0.0.1:1", nullptr, TAVZMD_PROTOCOL_ZMODEM, 0,
                                 "/dev/null", TAVZMD_ON_EXISTS_ASK) == 0;
     },
     TAVZMD_ERROR_FILE},
    {"no_such_device", [] { return TavZmdOpenLine("/nonexistent/tty", nullptr) == nullptr; },
     TAVZMD_ERROR_LINE},
    {"port_out_of_range", [] { return TavZmdOpenLine("tcp:127.0.0.1:0", nullptr) == nullptr; },
     TAVZMD_ERROR_LINE},
};

class ErrorCode : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorCode, NamesTheFailure) {
  ASSERT_TRUE(GetParam().call());
  EXPECT_EQ(TavZmdLastErrorCode(), GetParam().code) << TavZmdLastError();
  EXPECT_STRNE(TavZmdLastError(), "");
}

INSTANTIATE_TEST_SUITE_P(Calls, ErrorCode, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the line writes a trace, its options' size given (SIZE_MAX: the
// initialiser's own).
bool Traces(std::size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  FILE* trace = std::tmpfile();
  TavZmdLineOptions options = TAVZMD_LINE_OPTIONS_INIT;
  if (size != SIZE_MAX) options.size = static_cast<unsigned>(size);
  options.trace = trace;
  TavZmdLine* line = TavZmdOpenLineFds(fds[0], fds[0], 1, &options);
  EXPECT_NE(line, nullptr) << TavZmdLastError();
  EXPECT_EQ(TavZmdLineWrite(line, "hello", 5), 1);
  TavZmdCloseLine(line);
  std::fflush(trace);
  const long traced = std::ftell(trace);
  std::fclose(trace);
  ::close(fds[1]);
  return traced > 0;
}

// A caller built before `trace` existed passes a shorter size: what lies
// past it is not read. The full size, and a size of 0, take it.
TEST(LineOptionsSize, FieldsPastTheSizeAreNotRead) {
  EXPECT_TRUE(Traces(SIZE_MAX));
  EXPECT_TRUE(Traces(0));
  EXPECT_FALSE(Traces(offsetof(TavZmdLineOptions, trace)));
}

}  // namespace
