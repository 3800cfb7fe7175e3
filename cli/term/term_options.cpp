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

// "+": stop at the first word that is no option, so the command keeps its own.
constexpr char kShortOptions[] = "+:l:d:h";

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
  while ((code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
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

void ListTermOptions(std::FILE* out) { PrintOptionTable("term", kLongOptions, kShortOptions, out); }

std::string KeyName(unsigned char key) {
  return std::string("Ctrl-") + static_cast<char>('A' + key - 1);
}

}  // namespace cli::term
