// The caller interface end to end, the way a program outside the library
// uses it: our ZMODEM sender in a forked process and our receiver here, on
// the two ends of a socketpair, both driven through tavzmd/caller.h alone
// (the loop run whole or step by step, the questions and the progress
// through callbacks).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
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
  TavZmdWindow window = TavZmdCreateWindow(line, nullptr, nullptr);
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

}  // namespace
