// The console Ui asks on the controlling terminal. Each case runs the
// question in a child process that is made a session leader: with a pty as
// its terminal the test types the answer, without one it must answer 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/ui.h"

namespace {

using namespace win;

// The child's exit status carries what it was answered: the result, or for a
// file dialog 1 when the path is the expected one.
int AskInChild(const Question& q, const char* slavePath, const std::string& expectedPath) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (slavePath) {
      int fd = open(slavePath, O_RDWR);  // the first terminal opened becomes the controlling one
      if (fd < 0) _exit(100);
    }
    Answer a = ConsoleUi().Ask(q);
    bool file = q.kind == QuestionKind::OpenFile || q.kind == QuestionKind::SaveFile;
    _exit(file ? (a.result == 1 && a.path == expectedPath ? 1 : 0) : a.result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
  std::string ReadUntil(const std::string& end) const {
    std::string got;
    char c;
    while (got.find(end) == std::string::npos && read(master, &c, 1) == 1) got.push_back(c);
    return got;
  }
  int master = -1;
  std::string slave;
};

TEST(ConsoleUiTest, WithoutATerminalEveryAnswerIsZero) {
  Question q;
  q.kind = QuestionKind::MessageBox;
  q.text = "no one is there";
  EXPECT_EQ(AskInChild(q, nullptr, ""), 0);
}

TEST(ConsoleUiTest, DialogShowsTextsAndButtonsAndTakesTheTypedId) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  ASSERT_EQ(write(pty.master, "3\n", 2), 2);  // typed ahead; the terminal holds it
  Question q;
  q.kind = QuestionKind::Dialog;
  q.texts = {"The file exists."};
  q.buttons = {{1, "Overwrite"}, {3, "Rename"}};
  EXPECT_EQ(AskInChild(q, pty.slave.c_str(), ""), 3);
  std::string shown = pty.ReadUntil("choice: ");
  EXPECT_NE(shown.find("The file exists."), std::string::npos) << shown;
  EXPECT_NE(shown.find("3 Rename"), std::string::npos) << shown;
}

TEST(ConsoleUiTest, EmptyLineTakesTheOfferedFileName) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  ASSERT_EQ(write(pty.master, "\n", 1), 1);
  Question q;
  q.kind = QuestionKind::SaveFile;
  q.initialName = "offered.bin";
  EXPECT_EQ(AskInChild(q, pty.slave.c_str(), "offered.bin"), 1);
}

}  // namespace
