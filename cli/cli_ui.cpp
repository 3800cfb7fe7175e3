#include "cli_ui.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/progress/progress.h"
#include "notices.h"
#include "session/tavzmd_data.h"

namespace cli {
namespace {

// The existing-file dialog's button that skips the file.
constexpr int kSkipFile = 4;

}  // namespace

win::Answer CliUi::Ask(const win::Question& q) {
  win::Answer a;
  switch (q.kind) {
    case win::QuestionKind::OpenFile:
    case win::QuestionKind::SaveFile:
      if (!file_.empty()) {
        a.result = 1;
        a.path = file_;
        return a;
      }
      // A ZMODEM receive asks for a name only when a file cannot be
      // created under the sender's; without a terminal it is skipped.
      if (canAsk_) return console_.Ask(q);
      Notice("a file could not be created and no terminal to ask on");
      return a;
    case win::QuestionKind::Dialog: {
      // The dialog does not name the file; the session record does.
      const char* name = TavZmdData.szFilePath;
      if (canAsk_) {
        win::Question named = q;
        named.texts.insert(named.texts.begin(), name);
        win::Answer answer = console_.Ask(named);
        // "Cancel the reception" stops the transfer, the way the peer
        // understands, not just this file.
        if (answer.result == kSkipFile) {
          Notice("cancelling the transfer");
          host::RequestCancel();
        }
        return answer;
      }
      Notice(std::string(name) + " exists; skipped (no terminal to ask on)");
      a.result = kSkipFile;
      return a;
    }
    case win::QuestionKind::MessageBox:
      Notice(q.caption + ": " + q.text);
      a.result = win::IDOK;
      return a;
  }
  return a;
}

bool TerminalUsableForQuestions(int lineFd) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  struct stat t {
  }, l{};
  const bool same = lineFd >= 0 && ::fstat(tty, &t) == 0 && ::fstat(lineFd, &l) == 0 &&
                    S_ISCHR(l.st_mode) && t.st_rdev == l.st_rdev;
  ::close(tty);
  return !same;
}

}  // namespace cli
