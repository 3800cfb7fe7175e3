// Parsing of `tavzmd term [options] [-l LINE]` and `tavzmd term [options]
// -- COMMAND [ARGS...]`.
#include "term_options.h"

#include <getopt.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../choices.h"

namespace cli::term {
namespace {

enum : int {
  kBaud = 256,
  kFlow,
  kOnExists,
  kAutoStart,
  kEscape,
  kLog,
  kCrc16,
  kEscapeAll,
  kDirs,
  kHelp
};

const option kLongOptions[] = {
    {"line", required_argument, nullptr, 'l'},
    {"baud", required_argument, nullptr, kBaud},
    {"flow", required_argument, nullptr, kFlow},
    {"dir", required_argument, nullptr, 'd'},
    {"on-exists", required_argument, nullptr, kOnExists},
    {"auto-start", required_argument, nullptr, kAutoStart},
    {"escape", required_argument, nullptr, kEscape},
    {"log", required_argument, nullptr, kLog},
    {"crc16", no_argument, nullptr, kCrc16},
    {"escape-all", no_argument, nullptr, kEscapeAll},
    {"dirs", no_argument, nullptr, kDirs},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

const Choice<AutoStart> kAutoStarts[] = {
    {"yes", AutoStart::Yes}, {"ask", AutoStart::Ask}, {"no", AutoStart::No}};

// "a" to "z" (Ctrl-A to Ctrl-Z), also written "^B" or "ctrl-b".
bool EscapeKey(const char* text, unsigned char* out, std::string* error) {
  std::string t = text;
  if (t.size() == 2 && t[0] == '^') t = t.substr(1);
  if (t.size() == 6 && strncasecmp(t.c_str(), "ctrl-", 5) == 0) t = t.substr(5);
  if (t.size() == 1 && std::isalpha(static_cast<unsigned char>(t[0]))) {
    *out = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(t[0])) - 'a' + 1);
    return true;
  }
  *error = std::string("bad escape key '") + text + "' (a letter: b for Ctrl-B)";
  return false;
}

bool Apply(int code, const char* arg, TermOptions* o, std::string* error) {
  switch (code) {
    case 'l':
      o->line = arg;
      return true;
    case kBaud:
      return Number("baud rate", arg, kSlowestBaud, kFastestBaud, &o->baud, error);
    case kFlow:
      return Pick(kFlows, "flow control", arg, &o->flow, error);
    case 'd':
      o->dir = arg;
      return true;
    case kOnExists:
      return Pick(kOnExistsChoices, "--on-exists choice", arg, &o->onExists, error);
    case kAutoStart:
      return Pick(kAutoStarts, "--auto-start choice", arg, &o->autoStart, error);
    case kEscape:
      return EscapeKey(arg, &o->escape, error);
    case kLog:
      o->log = arg;
      return true;
    case kCrc16:
      o->crc32 = false;
      return true;
    case kEscapeAll:
      o->escapeAll = true;
      return true;
    case kDirs:
      o->dirs = true;
      return true;
    default:
      *error = "bad option (see tavzmd term --help)";
      return false;
  }
}

}  // namespace

ParseResult ParseTermOptions(int argc, char** argv, TermOptions* opts, std::string* error) {
  *opts = TermOptions{};
  optind = 2;
  opterr = 0;
  int code;
  // "+": stop at the first word that is no option, so the command keeps its own.
  while ((code = getopt_long(argc, argv, "+:l:d:h", kLongOptions, nullptr)) != -1) {
    if (code == kHelp || code == 'h') return ParseResult::Help;
    if (code == '?' || code == ':') {
      const std::string name =
          optopt ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
      *error = (code == ':' ? "missing value for " : "unknown option ") + name +
               " (see tavzmd term --help)";
      return ParseResult::Error;
    }
    if (!Apply(code, optarg, opts, error)) return ParseResult::Error;
  }
  const bool dashes = optind > 2 && std::strcmp(argv[optind - 1], "--") == 0;
  opts->command.assign(argv + optind, argv + argc);
  if (!opts->command.empty() && !dashes) {
    *error = "'" + opts->command.front() + "': a command comes after -- (see tavzmd term --help)";
    return ParseResult::Error;
  }
  if (dashes && opts->command.empty()) {
    *error = "-- needs a COMMAND";
    return ParseResult::Error;
  }
  if (!opts->command.empty() && !opts->line.empty()) {
    *error = "either -l LINE or -- COMMAND, not both";
    return ParseResult::Error;
  }
  if (opts->command.empty() && opts->line.empty()) {
    *error = "term needs -l LINE or -- COMMAND (see tavzmd term --help)";
    return ParseResult::Error;
  }
  return ParseResult::Run;
}

std::string KeyName(unsigned char key) {
  return std::string("Ctrl-") + static_cast<char>('A' + key - 1);
}

const char* TermUsageText() {
  return R"(Usage: tavzmd term [options] -l LINE
       tavzmd term [options] -- COMMAND [ARGS...]

A terminal on LINE (a serial device or pty, tcp:HOST:PORT) or on COMMAND
run on a pty of its own (ssh host, bash): what you type goes to the line,
what the line sends is shown, unchanged. When the other end starts a
ZMODEM transfer it runs here: "sz FILE" there sends FILE into --dir, "rz"
there asks here for the files to send. Ends when COMMAND does (with its
exit status), when the line hangs up, or with the escape key and q.

Options:
  -l, --line LINE      a device path or tcp:HOST:PORT
      --baud N         serial speed, default 115200 (8N1)
      --flow F         none (default) or rtscts
  -d, --dir DIR        where received files go (default: current dir)
      --on-exists W    an existing file of a received name: ask (default),
                       overwrite, resume, backup, skip
      --auto-start A   the other end's sz: yes (receive at once, the
                       default), ask, or no (its bytes are shown); the
                       other end's rz always asks for the files to send
      --escape KEY     the escape key, a letter: b for Ctrl-B (default a)
      --log FILE       keep what the session showed in FILE (not the
                       transfers' bytes)
      --crc16          ZMODEM: 16-bit CRCs only
      --escape-all     ZMODEM: escape every control byte, both ways
      --dirs           ZMODEM and YMODEM receive: recreate the sender's
                       subdirectories under DIR (as receive --dirs). (A
                       directory named for a ZMODEM or YMODEM send sends
                       the files below it as DIR/sub/file, as send -r.)
  -h, --help           this text

Keys: the escape key (Ctrl-A) then
  s  send files (ZMODEM, YMODEM or an XMODEM form)
  r  receive (ZMODEM, YMODEM or an XMODEM form)
  a  auto-start on or off
  h  this list of keys
  q  quit
  the escape key again sends it once.
During a transfer Ctrl-C cancels it (the other end is told); the session
goes on.

Exit status: COMMAND's, else 0; 2 for bad usage or a line that cannot be
opened.
)";
}

}  // namespace cli::term
