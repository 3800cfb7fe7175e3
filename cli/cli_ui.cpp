#include "cli_ui.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "notices.h"
#include "texts.h"

namespace cli {

int Answer(void* user, const TavZmdQuestion* q, char* path, unsigned pathSize) {
  Answers& answers = *static_cast<Answers*>(user);
  switch (q->kind) {
    case TAVZMD_ASK_FILE_TO_SEND:
    case TAVZMD_ASK_FILE_TO_SAVE:
      if (!answers.file.empty()) {
        if (answers.file.size() >= pathSize) return 0;
        std::memcpy(path, answers.file.c_str(), answers.file.size() + 1);
        return 1;
      }
      // A ZMODEM receive asks for a name only when a file cannot be
      // created under the sender's; without a terminal it is skipped.
      if (answers.canAsk) return TavZmdAskOnTerminal(q, path, pathSize);
      Notice(T(Text::NoTerminalToName));
      return 0;
    case TAVZMD_ASK_EXISTING: {
      if (answers.canAsk) {
        const int answer = TavZmdAskOnTerminal(q, path, pathSize);
        // "Cancel the reception" stops the transfer, the way the peer
        // understands; "skip" passes over this file only.
        if (answer == TAVZMD_EXISTS_CANCEL) {
          Notice(T(Text::CancellingTransfer));
          TavZmdCancel();
        }
        return answer;
      }
      Notice(Shown(q->file) + T(Text::ExistsSkipped));
      answers.notAsked.emplace_back(q->file);
      return TAVZMD_EXISTS_CANCEL;
    }
    case TAVZMD_ASK_MESSAGE:
      Notice(std::string(q->caption) + ": " + q->text);
      return 1;
    default:
      return 0;
  }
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
