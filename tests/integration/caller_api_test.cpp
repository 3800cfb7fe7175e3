// The caller interface end to end, the way a program outside the library
// uses it: our ZMODEM sender in a forked process and our receiver here, on
// the two ends of a socketpair, both driven through tavzmd/caller.h alone
// (the loop run whole or step by step, the questions and the progress
// through callbacks).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tavzmd/caller.h"

namespace {

struct Asked {
  int kind;
  std::string file;
};

struct Answers {
  std::string path;  // for the file dialogs
  int existing = 0;  // for a name that exists
  std::vector<Asked> asked;
};

int Answer(void* user, const TavZmdQuestion* q, char* path, unsigned pathSize) {
  auto* answers = static_cast<Answers*>(user);
  answers->asked.push_back({q->kind, q->file ? q->file : ""});
  if (q->kind == TAVZMD_ASK_EXISTING) return answers->existing;
  if (q->kind == TAVZMD_ASK_MESSAGE || answers->path.size() >= pathSize) return 0;
  std::memcpy(path, answers->path.c_str(), answers->path.size() + 1);
  return 1;
}

struct Seen {
  int event;
  std::string file;
  long long done;
  long long size;
};

void Record(void* user, const TavZmdProgress* p) {
  static_cast<std::vector<Seen>*>(user)->push_back({p->event, p->file, p->done, p->size});
}

// The caller window's messages: the final notification must be among them.
struct Message {
  unsigned msg;
  uintptr_t wParam;
};

void Note(void* user, unsigned msg, uintptr_t wParam, intptr_t) {
  static_cast<std::vector<Message>*>(user)->push_back({msg, wParam});
}

// A silent peer ends a broken run instead of hanging the test.
TavZmdLineOptions LineOptions() {
  TavZmdLineOptions options{};
  options.idleTimeoutSec = 20;
  return options;
}

void RunSteps(TavZmdWindow window) {
  pollfd wait{TavZmdLoopFd(), POLLIN, 0};
  for (int ms; (ms = TavZmdStep(window)) >= 0;) {
    if (ms > 0) ::poll(&wait, 1, ms);
  }
}

// Sends `file` by ZMODEM from a forked process on `fd` (`other` is the
// parent's end, closed in the child so that the parent's close ends the
// line); the child's exit code is its outcome.
pid_t SendInChild(int fd, int other, const std::string& file) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(other);
  const TavZmdLineOptions options = LineOptions();
  TavZmdLine* line = TavZmdOpenLineFds(fd, fd, 1, &options);
  Answers answers;
  answers.path = file;
  TavZmdSetAsk(Answer, &answers);
  TavZmdWindow window = TavZmdCreateWindow(line, nullptr, nullptr);
  const int outcome = TavZmdZMODEM_S(window, "") == 1 ? TavZmdRun(window) : TAVZMD_NONE;
  TavZmdDestroyWindow(window);
  TavZmdCloseLine(line);
  ::_exit(outcome);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Case {
  const char* name;
  bool stepwise;  // TavZmdStep in a poll loop, else TavZmdRun
  bool exists;    // the received name is here already
  int answer;     // to the existing-file question
  int outcome;    // of the receive
  bool replaced;  // the file here holds what was sent
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CallerApi : public testing::TestWithParam<Case> {};

TEST_P(CallerApi, ReceivesWhatTheSenderSends) {
  const Case& c = GetParam();
  char dirTemplate[] = "/tmp/tavzmd-caller-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate);
  std::string sent(70000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 256);
  Write(dir + "/source.bin", sent);
  ::mkdir((dir + "/in").c_str(), 0700);
  if (c.exists) Write(dir + "/in/source.bin", "old");

  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const pid_t sender = SendInChild(fds[1], fds[0], dir + "/source.bin");
  ::close(fds[1]);

  const TavZmdLineOptions options = LineOptions();
  TavZmdLine* line = TavZmdOpenLineFds(fds[0], fds[0], 1, &options);
  ASSERT_NE(line, nullptr);
  Answers answers;
  answers.existing = c.answer;
  TavZmdSetAsk(Answer, &answers);
  std::vector<Seen> progress;
  TavZmdSetProgress(Record, &progress);
  std::vector<Message> messages;
  TavZmdWindow window = TavZmdCreateWindow(line, Note, &messages);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(TavZmdZMODEM_R(window, (dir + "/in").c_str(), 0, 0), 1);
  int outcome = TAVZMD_NONE;
  if (c.stepwise) {
    RunSteps(window);
    outcome = TavZmdGetResult(nullptr);
  } else {
    outcome = TavZmdRun(window);
  }
  TavZmdDestroyWindow(window);
  TavZmdCloseLine(line);
  TavZmdSetAsk(nullptr, nullptr);
  TavZmdSetProgress(nullptr, nullptr);
  int status = 0;
  ::waitpid(sender, &status, 0);

  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(Read(dir + "/in/source.bin"), c.replaced ? sent : std::string("old"));
  ASSERT_FALSE(messages.empty()) << "the caller's window heard nothing";
  EXPECT_EQ(messages.back().msg, 0x502u) << "the last message is the final notification";
  EXPECT_EQ(messages.back().wParam, 0u);
  ASSERT_EQ(answers.asked.size(), c.exists ? 1u : 0u);
  if (c.exists) {
    EXPECT_EQ(answers.asked[0].kind, TAVZMD_ASK_EXISTING);
    EXPECT_EQ(answers.asked[0].file, "source.bin");
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().event, TAVZMD_PROGRESS_OPEN);
  EXPECT_EQ(progress.back().event, TAVZMD_PROGRESS_CLOSE);
  bool named = false;
  for (const Seen& s : progress) named = named || s.file == "source.bin";
  EXPECT_TRUE(named) << "no progress event named the file";
  if (c.replaced) {
    EXPECT_EQ(progress.back().done, 70000);
    EXPECT_EQ(progress.back().size, 70000);
  }
  std::system(("rm -rf " + dir).c_str());
}

const Case kCases[] = {
    {"Run", false, false, 0, TAVZMD_COMPLETED, true},
    {"Steps", true, false, 0, TAVZMD_COMPLETED, true},
    {"ExistingOverwritten", true, true, TAVZMD_EXISTS_OVERWRITE, TAVZMD_COMPLETED, true},
    {"ExistingKept", false, true, TAVZMD_EXISTS_CANCEL, TAVZMD_COMPLETED, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, CallerApi, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- one call per direction ---------------------------------------------

// A loopback port nobody listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct OneCallCase {
  const char* name;
  int protocol;
  std::size_t received;  // the file's size here: XMODEM fills its last block
};

void PrintTo(const OneCallCase& c, std::ostream* os) { *os << c.name; }

class OneCall : public testing::TestWithParam<OneCallCase> {};

// The receiver listens here; the sender, forked, connects as soon as it can.
TEST_P(OneCall, SendFilesReachesReceiveFiles) {
  const OneCallCase& c = GetParam();
  char dirTemplate[] = "/tmp/tavzmd-onecall-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate);
  std::string sent(70000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 13 % 256);
  const std::string source = dir + "/source.bin";
  Write(source, sent);
  ::mkdir((dir + "/in").c_str(), 0700);
  const std::string port = std::to_string(FreePort());
  const TavZmdLineOptions options = LineOptions();

  const pid_t sender = ::fork();
  if (sender == 0) {
    const char* paths[] = {source.c_str()};
    for (;;) {
      const int outcome =
          TavZmdSendFiles(("tcp:127.0.0.1:" + port).c_str(), &options, c.protocol, 0, paths, 1);
      if (outcome != TAVZMD_NONE) ::_exit(outcome);
      if (std::string(TavZmdLastError()).find("refused") == std::string::npos) ::_exit(100);
      ::usleep(20000);  // the receiver is not listening yet
    }
  }
  const bool zmodem = c.protocol == TAVZMD_PROTOCOL_ZMODEM;
  const std::string target = zmodem ? dir + "/in" : dir + "/in/source.bin";
  const int outcome = TavZmdReceiveFiles(("listen:127.0.0.1:" + port).c_str(), &options, c.protocol,
                                         0, target.c_str(), zmodem ? 4 : 0);
  int status = 0;
  ::waitpid(sender, &status, 0);

  EXPECT_EQ(outcome, TAVZMD_COMPLETED) << TavZmdLastError();
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, TAVZMD_COMPLETED);
  const std::string got = Read(dir + "/in/source.bin");
  ASSERT_EQ(got.size(), c.received);
  EXPECT_EQ(got.substr(0, sent.size()), sent);
  EXPECT_EQ(got.substr(sent.size()), std::string(c.received - sent.size(), '\x1A'));
  std::system(("rm -rf " + dir).c_str());
}

const OneCallCase kOneCallCases[] = {
    {"Zmodem", TAVZMD_PROTOCOL_ZMODEM, 70000},
    {"XmodemCrc", TAVZMD_PROTOCOL_XMODEM_CRC, 547 * 128},
    {"Xmodem1k", TAVZMD_PROTOCOL_XMODEM_1K, 69 * 1024},
};

INSTANTIATE_TEST_SUITE_P(Protocols, OneCall, testing::ValuesIn(kOneCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

class OneCallTree : public testing::TestWithParam<int> {};

// A tree through the two calls: the sender's paths marked with "/./", the
// receiver making the subdirectories.
TEST_P(OneCallTree, TreeNamesReachDirs) {
  const int protocol = GetParam();
  char dirTemplate[] = "/tmp/tavzmd-onecall-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate);
  ::mkdir((dir + "/tree").c_str(), 0700);
  ::mkdir((dir + "/tree/a").c_str(), 0700);
  ::mkdir((dir + "/in").c_str(), 0700);
  Write(dir + "/tree/a/f", "below a");
  Write(dir + "/tree/g", "");
  const std::string first = dir + "/./tree/a/f";
  const std::string second = dir + "/./tree/g";
  const std::string port = std::to_string(FreePort());
  const TavZmdLineOptions options = LineOptions();
  const pid_t sender = ::fork();
  if (sender == 0) {
    const char* paths[] = {first.c_str(), second.c_str()};
    for (;;) {
      const int outcome = TavZmdSendFiles(("tcp:127.0.0.1:" + port).c_str(), &options, protocol,
                                          TAVZMD_OPT_TREE_NAMES, paths, 2);
      if (outcome != TAVZMD_NONE) ::_exit(outcome);
      ::usleep(20000);  // the receiver is not listening yet
    }
  }
  const int outcome = TavZmdReceiveFiles(("listen:127.0.0.1:" + port).c_str(), &options, protocol,
                                         TAVZMD_OPT_DIRS, (dir + "/in").c_str(), 4);
  int status = 0;
  ::waitpid(sender, &status, 0);
  EXPECT_EQ(outcome, TAVZMD_COMPLETED) << TavZmdLastError();
  EXPECT_EQ(Read(dir + "/in/tree/a/f"), "below a");
  struct stat st {};
  EXPECT_EQ(::stat((dir + "/in/tree/g").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  std::system(("rm -rf " + dir).c_str());
}

INSTANTIATE_TEST_SUITE_P(Protocols, OneCallTree,
                         testing::Values(TAVZMD_PROTOCOL_ZMODEM, TAVZMD_PROTOCOL_YMODEM),
                         [](const auto& info) {
                           return std::string(info.param == TAVZMD_PROTOCOL_ZMODEM ? "Zmodem"
                                                                                   : "Ymodem");
                         });

// XMODEM names no file, so an existing one is replaced only when asked:
// the call refuses before it opens the line.
TEST(OneCallRefusal, AnExistingXmodemTargetNeedsOverwrite) {
  char dirTemplate[] = "/tmp/tavzmd-onecall-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate);
  const std::string target = dir + "/kept.bin";
  Write(target, "old");
  EXPECT_EQ(TavZmdReceiveFiles("listen:127.0.0.1:1", nullptr, TAVZMD_PROTOCOL_XMODEM_CRC, 0,
                               target.c_str(), 0),
            TAVZMD_NONE);
  EXPECT_EQ(std::string(TavZmdLastError()), target + ": exists");
  EXPECT_EQ(Read(target), "old");
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
