// Asks on the controlling terminal, never on stdin/stdout, which may be the
// data line of the transfer. One question, one typed line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/ui.h"

namespace win {
namespace {

void Say(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') {
    if (c != '\r') line.push_back(c);
  }
  return line;
}

std::string Prompt(const Question& q) {
  std::string out;
  switch (q.kind) {
    case QuestionKind::MessageBox:
      out = "[" + q.caption + "] " + q.text + "\n";
      out += (q.flags & 0x0F) == MB_OKCANCEL ? "1 OK, 2 Cancel: " : "1 OK: ";
      break;
    case QuestionKind::OpenFile:
    case QuestionKind::SaveFile:
      out = (q.kind == QuestionKind::OpenFile ? "File to send" : "File to save");
      if (!q.title.empty()) out += " (" + q.title + ")";
      out += " [" + q.initialName + "], empty line for that, '-' to cancel: ";
      break;
    case QuestionKind::Dialog:
      out = "[" + q.caption + "]\n";
      for (const auto& text : q.texts) out += text + "\n";
      for (const auto& [id, text] : q.buttons) out += std::to_string(id) + " " + text + "\n";
      out += "choice: ";
      break;
  }
  return out;
}

}  // namespace

Answer ConsoleUi::Ask(const Question& q) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  Say(fd, Prompt(q));
  std::string line = ReadLine(fd);
  ::close(fd);
  Answer a;
  if (q.kind == QuestionKind::OpenFile || q.kind == QuestionKind::SaveFile) {
    std::string path = line.empty() ? q.initialName : line;
    if (line != "-" && !path.empty()) {
      a.result = 1;
      a.path = path;
    }
    return a;
  }
  a.result = std::atoi(line.c_str());
  return a;
}

}  // namespace win
