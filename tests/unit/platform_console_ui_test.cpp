// The console Ui asks on the controlling terminal. Each case runs the
// question in a child process that is made a session leader: with a pty as
// its terminal the test types the answer, without one it must answer 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/loop.h"
#include "platform/ui.h"

namespace {

using namespace win;

// A question owned by a window the child makes (the fork has the parent's
// tables, so the window is made there).
const HWND kMadeInChild = reinterpret_cast<HWND>(1);
HWND childWindow = nullptr;

// Makes the child's owner window and destroys it 300 ms into the question.
void OwnerGoesAway() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ConsoleUiOwner";
  RegisterClassA(&wc);
  childWindow = CreateWindowExA(0, "ConsoleUiOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  Loop::Get().AddTimer(std::chrono::milliseconds(300), Nanos(0),
                       [] { DestroyWindow(childWindow); });
}

// The child's exit status carries what it was answered: the result, or for a
// file dialog 1 when the path is the expected one.
int AskInChild(const Question& q, const char* slavePath, const std::string& expectedPath,
               void (*before)() = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);  // a question that is never given up shows as a failure, not a hang
    win::SetThreadUILanguage(win::kLangEnglishUs);  // the prompts' English texts
    setsid();
    if (slavePath) {
      int fd = open(slavePath, O_RDWR);  // the first terminal opened becomes the controlling one
      if (fd < 0) _exit(100);
    }
    Question asked = q;
    if (before) before();
    if (asked.owner == kMadeInChild) asked.owner = childWindow;
    Answer a = ConsoleUi().Ask(asked);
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
  // Without a caption there is no empty "[]" line before the texts.
  EXPECT_EQ(shown.find("[]"), std::string::npos) << shown;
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

TEST(ConsoleUiTest, AnAnswerThatIsNoChoiceAsksAgain) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  ASSERT_EQ(write(pty.master, "9\nx\n1\n", 6), 6);
  Question q;
  q.kind = QuestionKind::Dialog;
  q.buttons = {{1, "Overwrite"}, {3, "Rename"}};
  EXPECT_EQ(AskInChild(q, pty.slave.c_str(), ""), 1);
  const std::string shown = pty.ReadUntil("choice: ");
  EXPECT_NE(pty.ReadUntil("numbers shown").find("numbers shown"), std::string::npos) << shown;
}

// A name typed without a directory belongs to the dialog's directory, and an
// existing file there is replaced only when the user says so.
TEST(ConsoleUiTest, SaveNameGoesIntoTheDialogsDirectoryAndAsksBeforeReplacing) {
  char dir[] = "/tmp/console-ui-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string existing = std::string(dir) + "/b";
  close(open(existing.c_str(), O_CREAT | O_WRONLY, 0600));
  struct Case {
    const char* typed;
    std::string expected;
  } cases[] = {
      {"b\nn\nc\n", std::string(dir) + "/c"},  // not replaced: asked again
      {"b\ny\n", existing},
      {"\nY\n", existing},  // the offered name, in the directory too
  };
  for (const Case& c : cases) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(write(pty.master, c.typed, strlen(c.typed)), static_cast<ssize_t>(strlen(c.typed)));
    Question q;
    q.kind = QuestionKind::SaveFile;
    q.flags = OFN_OVERWRITEPROMPT;
    q.initialDir = dir;
    q.initialName = "b";
    EXPECT_EQ(AskInChild(q, pty.slave.c_str(), c.expected), 1) << c.typed;
  }
  unlink(existing.c_str());
  rmdir(dir);
}

// The loop runs while the user thinks: when the window that asked goes (its
// transfer ended), the question is given up unanswered.
TEST(ConsoleUiTest, QuestionIsDroppedWhenItsOwnerGoes) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  Question q;
  q.kind = QuestionKind::Dialog;
  q.owner = kMadeInChild;
  q.buttons = {{1, "Overwrite"}};
  EXPECT_EQ(AskInChild(q, pty.slave.c_str(), "", OwnerGoesAway), 0);
  EXPECT_NE(pty.ReadUntil("choice: ").find("1 Overwrite"), std::string::npos);
}

}  // namespace
