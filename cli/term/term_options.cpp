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
#include "../option_table.h"

namespace cli::term {
namespace {

// The parser's getopt tables, from the one option table; "+": stop at the
// first word that is no option, so the command keeps its own.
const GetoptTables& Tables() {
  // Built on the first call and kept, since the parse loop asks for the tables again at each step.
  // The ":" makes getopt report a missing value as ':' rather than '?', which gives it a message
  // of its own.
  static const GetoptTables tables = TablesFor(kForTerm, "+:");
  return tables;
}

const Choice<AutoStart> kAutoStarts[] = {
    {"yes", AutoStart::Yes}, {"ask", AutoStart::Ask}, {"no", AutoStart::No}};

// "a" to "z" (Ctrl-A to Ctrl-Z), also written "^B" or "ctrl-b".
bool EscapeKey(const char* text, unsigned char* out, std::string* error) {
  // Works on a copy, so that the error can quote the text as the user wrote it. Each prefix is cut
  // only at its exact length: "^b" and "Ctrl-B" both come down to one letter, while "ctrl-bb"
  // keeps its eight or fewer characters and is refused below.
  std::string t = text;
  if (t.size() == 2 && t[0] == '^') t = t.substr(1);
  if (t.size() == 6 && strncasecmp(t.c_str(), "ctrl-", 5) == 0) t = t.substr(5);
  // The letter's place in the alphabet is the control byte: 'B' becomes 'b', and 98 - 97 + 1 gives
  // 2. The casts are needed because isalpha and tolower are undefined for negative char values.
  if (t.size() == 1 && std::isalpha(static_cast<unsigned char>(t[0]))) {
    *out = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(t[0])) - 'a' + 1);
    return true;
  }
  *error = std::string("bad escape key '") + text + "' (a letter: b for Ctrl-B)";
  return false;
}

// Stores one option's value in *o. False ends the parse with an error; a repeated option simply
// overwrites the earlier value.
bool Apply(int code, const char* arg, TermOptions* o, std::string* error) {
  switch (code) {
    case 'l':
      o->line = arg;
      return true;
    case kOptBaud:
      return Number("baud rate", arg, kSlowestBaud, kFastestBaud, &o->baud, error);
    case kOptFlow:
      return Pick(kFlows, "flow control", arg, &o->flow, error);
    case 'd':
      o->dir = arg;
      return true;
    case kOptOnExists:
      return Pick(kOnExistsChoices, "--on-exists choice", arg, &o->onExists, error);
    case kOptAutoStart:
      return Pick(kAutoStarts, "--auto-start choice", arg, &o->autoStart, error);
    case kOptEscape:
      return EscapeKey(arg, &o->escape, error);
    case kOptLog:
      o->log = arg;
      return true;
    // The one switch here that turns a default off: CRC-32 is on unless this option is given.
    case kOptCrc16:
      o->crc32 = false;
      return true;
    case kOptEscapeAll:
      o->escapeAll = true;
      return true;
    case kOptDirs:
      o->dirs = true;
      return true;
    // Reached by a code that the option table allows for term but that has no case above, so a new
    // term option needs both.
    default:
      *error = "bad option (see tavzmd term --help)";
      return false;
  }
}

}  // namespace

ParseResult ParseTermOptions(int argc, char** argv, TermOptions* opts, std::string* error) {
  *opts = TermOptions{};
  // Skips the program's name and "term" itself.
  optind = 2;
  // Keeps getopt from printing messages of its own; the errors go back through *error instead.
  opterr = 0;
  int code;
  while ((code = getopt_long(argc, argv, Tables().shorts.c_str(), Tables().longs.data(),
                             nullptr)) != -1) {
    // Help wins at once, even if a later word on the command line is wrong; an earlier error has
    // already returned.
    if (code == kOptHelp || code == 'h') return ParseResult::Help;
    if (code == '?' || code == ':') {
      const std::string name =
          optopt ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
      *error = (code == ':' ? "missing value for " : "unknown option ") + name +
               " (see tavzmd term --help)";
      return ParseResult::Error;
    }
    if (!Apply(code, optarg, opts, error)) return ParseResult::Error;
  }
  // getopt steps past a "--" that ends the options, so it is then the word just before optind. For
  // "term -- ls -l", optind is 3 and the command becomes "ls" and "-l".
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
  // With the next check this leaves exactly one of line and command filled. Main relies on it,
  // choosing what to open by whether the command is empty. An empty value for -l counts as no
  // line.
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

// Uses the same kForTerm selection as Tables(), so the list and the parser stay in step.
void ListTermOptions(std::FILE* out) { PrintOptions("term", kForTerm, out); }

// The reverse of EscapeKey, for 1 to 26 only: 2 gives 'A' + 2 - 1, so "Ctrl-B".
std::string KeyName(unsigned char key) {
  return std::string("Ctrl-") + static_cast<char>('A' + key - 1);
}

}  // namespace cli::term
