// Asks on the controlling terminal, never on stdin/stdout, which may be the
// data line of the transfer. The typed line is read from inside a nested
// message loop, so the caller's windows, timers and I/O go on while the
// user thinks (a peer that gives up meanwhile is noticed), and a question
// whose owner window has gone is dropped unanswered. An answer that is not
// one of the choices asks again.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/loop.h"
#include "platform/loop_internal.h"
#include "platform/own_texts.h"
#include "platform/ui.h"

namespace win {
namespace {

// How often a waiting question looks whether its owner window still exists:
// quick enough that a transfer that ended is not kept waiting on the prompt.
constexpr std::chrono::milliseconds kOwnerCheck{200};

void Say(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// One typed line, read as it arrives while the loop runs; nothing when the
// terminal closes, the loop is told to quit or the owner window goes.
// `pending` keeps what was typed ahead, for the next question.
std::optional<std::string> ReadLine(int fd, HWND owner, std::string& pending) {
  const auto takeLine = [&pending]() -> std::optional<std::string> {
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  std::optional<std::string> line = takeLine();
  if (line) return line;
  bool done = false;
  Loop& loop = Loop::Get();
  const int watcher = loop.AddWatcher(fd, POLLIN, [&](short) {
    if (done) return;  // the loop has not yet seen that the line is in
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      done = n == 0 || (errno != EAGAIN && errno != EINTR);
      return;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    line = takeLine();
    done = line.has_value();
  });
  const int ownerCheck = loop.AddTimer(kOwnerCheck, kOwnerCheck, [&] {
    if (owner && !IsWindow(owner)) done = true;
  });
  detail::RunNestedLoop(&done);
  loop.CancelTimer(ownerCheck);
  loop.RemoveWatcher(watcher);
  return line;
}

std::string Prompt(const Question& q) {
  std::string out;
  switch (q.kind) {
    case QuestionKind::MessageBox:
      out = "[" + q.caption + "] " + q.text + "\n";
      out += OwnTextOf((q.flags & 0x0F) == MB_OKCANCEL ? OwnText::OkCancel : OwnText::Ok);
      break;
    case QuestionKind::OpenFile:
    case QuestionKind::SaveFile:
      out = OwnTextOf(q.kind == QuestionKind::OpenFile ? OwnText::FileToSend : OwnText::FileToSave);
      if (!q.title.empty()) out += " (" + q.title + ")";
      out += " [" + q.initialName + "]" + OwnTextOf(OwnText::FileDialogHint);
      break;
    case QuestionKind::Dialog:
      // A dialog without a caption gets no empty "[]" line.
      if (!q.caption.empty()) out = "[" + q.caption + "]\n";
      for (const auto& text : q.texts) out += text + "\n";
      for (const auto& [id, text] : q.buttons) out += std::to_string(id) + " " + text + "\n";
      out += OwnTextOf(OwnText::Choice);
      break;
  }
  return out;
}

// A name typed relative to nothing is in the dialog's directory, as a
// dialog that opens there would give it.
std::string InDirectory(const std::string& path, const std::string& dir) {
  if (path.empty() || path[0] == '/' || dir.empty()) return path;
  return dir.back() == '/' ? dir + path : dir + "/" + path;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The typed line as an answer; false when it is none of the choices.
bool TakeChoice(const Question& q, const std::string& line, Answer* a) {
  char* end = nullptr;
  const long id = std::strtol(line.c_str(), &end, 10);
  if (line.empty() || *end != '\0') return false;
  if (q.kind == QuestionKind::MessageBox) {
    const long most = (q.flags & 0x0F) == MB_OKCANCEL ? 2 : 1;
    if (id < 1 || id > most) return false;
  } else {
    bool offered = false;
    for (const auto& button : q.buttons) offered = offered || button.first == id;
    if (!offered) return false;
  }
  a->result = static_cast<int>(id);
  return true;
}

}  // namespace

Answer ConsoleUi::Ask(const Question& q) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  const bool fileDialog = q.kind == QuestionKind::OpenFile || q.kind == QuestionKind::SaveFile;
  Answer a;
  std::string pending;
  for (std::string prompt = Prompt(q);;) {
    Say(fd, prompt);
    const std::optional<std::string> line = ReadLine(fd, q.owner, pending);
    if (!line) {
      Say(fd, "\n");
      break;
    }
    if (!fileDialog) {
      if (TakeChoice(q, *line, &a)) break;
      prompt = OwnTextOf(OwnText::AnswerWithNumber) + Prompt(q);
      continue;
    }
    if (*line == "-") break;
    const std::string path = InDirectory(line->empty() ? q.initialName : *line, q.initialDir);
    if (path.empty()) continue;
    if (q.kind == QuestionKind::SaveFile && (q.flags & OFN_OVERWRITEPROMPT) && Exists(path)) {
      Say(fd, path + OwnTextOf(OwnText::ReplaceIt));
      const std::optional<std::string> sure = ReadLine(fd, q.owner, pending);
      if (!sure) break;
      if (*sure != "y" && *sure != "Y") continue;
    }
    a.result = 1;
    a.path = path;
    break;
  }
  ::close(fd);
  return a;
}

}  // namespace win
