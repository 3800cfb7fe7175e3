// The escape key's commands: send, receive, auto-start, help, quit; the
// escape key twice is the key itself.
#include <sys/stat.h>

#include <optional>

#include "prompt.h"
#include "session_state.h"

namespace cli::term {
namespace {

const char* const kKeysHelp[] = {
    "s  send files (ZMODEM, YMODEM or an XMODEM form)",
    "r  receive (ZMODEM, YMODEM or an XMODEM form)",
    "a  auto-start on or off",
    "h  this list",
    "q  quit",
};

// The protocol for a transfer the user starts; nothing when given up.
std::optional<Protocol> AskProtocol(Session& s, const char* what) {
  for (;;) {
    const std::optional<std::string> answer =
        AskLine(s.tty, std::string("tavzmd: ") + what +
                           " with z ZMODEM, y YMODEM, k XMODEM-1K, c XMODEM-CRC, x XMODEM [z]: ");
    if (!answer) return std::nullopt;
    const std::string a = answer->empty() ? "z" : *answer;
    if (a == "z") return Protocol::Zmodem;
    if (a == "y") return Protocol::Ymodem;
    if (a == "k") return Protocol::Xmodem1k;
    if (a == "c") return Protocol::XmodemCrc;
    if (a == "x") return Protocol::XmodemSum;
    s.tty.Say("one of z, y, k, c, x (Ctrl-C: none)");
  }
}

void SendByKey(Session& s) {
  const std::optional<Protocol> protocol = AskProtocol(s, "send");
  if (!protocol) return;
  const bool one = !IsBatch(*protocol);
  const std::vector<std::string> files = AskFiles(s, "tavzmd: files to send: ", one);
  if (files.empty()) return;
  if (*protocol == Protocol::Zmodem) return StartZmodemSend(s, files);
  s.answers.file = files.front();
  PrepareTransfer(s);
  s.peer.Begin(true);
  const std::vector<const char*> paths = Texts(files);
  int started = 0;
  switch (*protocol) {
    case Protocol::Ymodem:
    case Protocol::YmodemG:
      started = TavZmdYS(s.window, paths.data(), static_cast<int>(paths.size()));
      break;
    case Protocol::Xmodem1k:
      started = TavZmdXS_1K(s.window, "", 0);
      break;
    default:
      // The CRC sender also serves a receiver that asks for checksums.
      started = TavZmdXS_CRC(s.window, "", 0);
      break;
  }
  Started(s, started == 1);
}

void ReceiveByKey(Session& s) {
  const std::optional<Protocol> protocol = AskProtocol(s, "receive");
  if (!protocol) return;
  const int onExists = static_cast<int>(s.opts.onExists);
  if (IsBatch(*protocol)) {
    PrepareTransfer(s);
    s.peer.Begin(false);
    const char* dir = s.opts.dir.c_str();
    Started(s, (*protocol == Protocol::Zmodem ? TavZmdZMODEM_R(s.window, dir, onExists, 0)
                                              : TavZmdYR(s.window, dir, onExists)) == 1);
    return;
  }
  const std::optional<std::string> answer = AskLine(s.tty, "tavzmd: file to write: ");
  const std::vector<std::string> words = answer ? SplitWords(*answer) : std::vector<std::string>{};
  if (words.size() != 1) return;
  std::string path = words.front();
  if (!s.opts.dir.empty() && path[0] != '/') path = s.opts.dir + "/" + path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && s.opts.onExists != OnExists::Overwrite) {
    s.tty.Say(path + " exists (--on-exists overwrite replaces it)");
    return;
  }
  s.answers.file = path;
  PrepareTransfer(s);
  s.peer.Begin(false);
  int started = 0;
  if (*protocol == Protocol::Xmodem1k) {
    started = TavZmdXR_1K(s.window, "", 0);
  } else if (*protocol == Protocol::XmodemCrc) {
    started = TavZmdXR_CRC(s.window, "", 0);
  } else {
    started = TavZmdXR_SUM(s.window, "", 0);
  }
  Started(s, started == 1);
}

// The key after the escape key.
void Command(Session& s, unsigned char key) {
  if (key == s.opts.escape) {
    if (!TavZmdLineWrite(s.line, &key, 1)) s.quit = true;
    return;
  }
  s.tty.Show(s.tty.AtLineStart() ? "" : "\r\n");
  switch (key) {
    case 's':
      return SendByKey(s);
    case 'r':
      return ReceiveByKey(s);
    case 'a':
      s.autoStart = !s.autoStart;
      s.tty.Say(std::string("auto-start ") + (s.autoStart ? "on" : "off"));
      return;
    case 'q':
      s.quit = true;
      return;
    case 'h':
    case '?':
      s.tty.Say("keys after " + KeyName(s.opts.escape) + ":");
      for (const char* line : kKeysHelp) s.tty.Show(std::string("  ") + line + "\r\n");
      s.tty.Show("  " + KeyName(s.opts.escape) + "  sends " + KeyName(s.opts.escape) + "\r\n");
      return;
    default:
      s.tty.Say("no such key; " + KeyName(s.opts.escape) + " h lists them");
      return;
  }
}

}  // namespace

void TypedKeys(Session& s, const unsigned char* keys, std::size_t count) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < count && !s.quit && s.mode != Mode::Transfer; ++i) {
    if (s.escapePending) {
      s.escapePending = false;
      from = i + 1;
      Command(s, keys[i]);
      continue;
    }
    if (keys[i] != s.opts.escape) continue;
    if (i > from && !TavZmdLineWrite(s.line, keys + from, static_cast<unsigned>(i - from)))
      s.quit = true;
    s.escapePending = true;
    from = i + 1;
  }
  // Keys typed after a command that started a transfer are dropped.
  if (s.mode == Mode::Transfer || s.quit) return;
  if (count > from && !TavZmdLineWrite(s.line, keys + from, static_cast<unsigned>(count - from)))
    s.quit = true;
}

}  // namespace cli::term
