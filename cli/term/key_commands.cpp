// The escape key's commands: send, receive, auto-start, help, quit; the
// escape key twice is the key itself.
#include <sys/stat.h>

#include <optional>

#include "../texts.h"
#include "prompt.h"
#include "session_state.h"

namespace cli::term {
namespace {

constexpr Text kKeysHelp[] = {
    Text::TermKeySend, Text::TermKeyReceive, Text::TermKeyAutoStart,
    Text::TermKeyHelp, Text::TermKeyQuit,
};

// The protocol for a transfer the user starts; nothing when given up.
std::optional<Protocol> AskProtocol(Session& s, Text what) {
  // Repeats until a known letter is typed; only giving up the prompt leaves without a protocol.
  for (;;) {
    const std::optional<std::string> answer =
        AskLine(s.tty, std::string("tavzmd: ") + T(what) + T(Text::TermProtocols));
    if (!answer) return std::nullopt;
    // Enter alone chooses ZMODEM.
    const std::string a = answer->empty() ? "z" : *answer;
    if (a == "z") return Protocol::Zmodem;
    if (a == "y") return Protocol::Ymodem;
    if (a == "k") return Protocol::Xmodem1k;
    if (a == "c") return Protocol::XmodemCrc;
    if (a == "x") return Protocol::XmodemSum;
    s.tty.Say(T(Text::TermProtocolOneOf));
  }
}

// Both questions come before PrepareTransfer, so giving up at either leaves the session as it was.
void SendByKey(Session& s) {
  const std::optional<Protocol> protocol = AskProtocol(s, Text::TermSend);
  if (!protocol) return;
  const bool one = !IsBatch(*protocol);
  const std::vector<std::string> files = AskFiles(s, T(Text::TermFilesToSend), one);
  if (files.empty()) return;
  if (*protocol == Protocol::Zmodem) return StartZmodemSend(s, files);
  // The XMODEM calls below are not handed `files`; the path is left in s.answers, from which the
  // session's callback answers the library's questions, so it must be set before the start.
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

// A batch protocol brings the file names with it and needs only a directory. XMODEM carries no
// name, so the user is asked for one first.
void ReceiveByKey(Session& s) {
  const std::optional<Protocol> protocol = AskProtocol(s, Text::TermReceive);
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
  const std::optional<std::string> answer = AskLine(s.tty, T(Text::TermFileToWrite));
  const std::vector<std::string> words = answer ? SplitWords(*answer) : std::vector<std::string>{};
  if (words.size() != 1) return;
  std::string path = words.front();
  // With the directory "in", "a.bin" becomes "in/a.bin"; an absolute path is left alone.
  if (!s.opts.dir.empty() && path[0] != '/') path = s.opts.dir + "/" + path;
  struct stat st {};
  // Anything already at the path stops the command unless the setting is Overwrite, so here even
  // Ask refuses without a question. The test precedes PrepareTransfer, so nothing has to be
  // undone.
  if (::stat(path.c_str(), &st) == 0 && s.opts.onExists != OnExists::Overwrite) {
    s.tty.Say(path + " " + T(Text::ExistsUseOverwrite));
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
  // Handled before the line break below, so sending the escape key itself leaves the screen
  // untouched.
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
      // Changes the session's own flag, which CheckHeader consults; the option it was set from
      // stays as given.
      s.autoStart = !s.autoStart;
      s.tty.Say(T(s.autoStart ? Text::TermAutoStartOn : Text::TermAutoStartOff));
      return;
    case 'q':
      s.quit = true;
      return;
    case 'h':
    case '?':
      s.tty.Say(T(Text::TermKeysAfter) + KeyName(s.opts.escape) + T(Text::TermKeysAfterEnd));
      for (const Text line : kKeysHelp) s.tty.Show(std::string("  ") + T(line) + "\r\n");
      s.tty.Show("  " + KeyName(s.opts.escape) + T(Text::TermSends) + KeyName(s.opts.escape) +
                 T(Text::TermSendsEnd) + "\r\n");
      return;
    default:
      s.tty.Say(T(Text::TermNoSuchKey) + KeyName(s.opts.escape) + T(Text::TermNoSuchKeyEnd));
      return;
  }
}

}  // namespace

// `from` marks the first key not yet written or used. For "ab", escape, "h", "c" the "ab" is
// written at the escape, "h" runs the help, `from` becomes 4 and "c" is written at the end.
// EndUnanswered also passes keys through here that were held during a transfer.
void TypedKeys(Session& s, const unsigned char* keys, std::size_t count) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < count && !s.quit && s.mode != Mode::Transfer; ++i) {
    // The flag lives in the session, so the escape key and its command may arrive in separate
    // reads.
    if (s.escapePending) {
      s.escapePending = false;
      from = i + 1;
      Command(s, keys[i]);
      continue;
    }
    if (keys[i] != s.opts.escape) continue;
    // The keys before the escape go out first, so they reach the line ahead of anything the
    // command writes.
    if (i > from && !TavZmdLineWrite(s.line, keys + from, static_cast<unsigned>(i - from)))
      s.quit = true;
    s.escapePending = true;
    // With the escape as the last key, `from` equals `count` and the final write is skipped.
    from = i + 1;
  }
  // Keys typed after a command that started a transfer are dropped.
  if (s.mode == Mode::Transfer || s.quit) return;
  if (count > from && !TavZmdLineWrite(s.line, keys + from, static_cast<unsigned>(count - from)))
    s.quit = true;
}

}  // namespace cli::term
