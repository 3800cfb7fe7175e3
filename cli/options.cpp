// Parsing of the command line: a sub-command, options in any order, and at
// most one FILE. Only the shape is checked here; whether the file or the
// line can be opened is the caller's business.
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "choices.h"
#include "option_table.h"
#include "tavzmd/caller.h"

namespace cli {
namespace {

// The parser's getopt tables, from the one option table; ":" first: a
// missing value is told apart.
const GetoptTables& Tables() {
  static const GetoptTables tables = TablesFor(kForTransfer, ":");
  return tables;
}

const Choice<ProgressMode> kProgressModes[] = {{"auto", ProgressMode::Auto},
                                               {"bar", ProgressMode::Bar},
                                               {"plain", ProgressMode::Plain},
                                               {"none", ProgressMode::None}};

// One option; false with *error set when its value is wrong.
bool Apply(int code, const char* arg, Options* o, std::string* error) {
  switch (code) {
    case 'p':
      return Pick(kProtocols, "protocol", arg, &o->protocol, error);
    case 'l':
      o->line = arg;
      return true;
    case kOptBaud:
      return Number("baud rate", arg, kSlowestBaud, kFastestBaud, &o->baud, error);
    case kOptFlow:
      return Pick(kFlows, "flow control", arg, &o->flow, error);
    case kOptCarrier:
      o->carrier = true;
      return true;
    case 'd':
      o->dir = arg;
      return true;
    case kOptOnExists:
      return Pick(kOnExistsChoices, "--on-exists choice", arg, &o->onExists, error);
    case 'q':
      o->quiet = true;
      return true;
    case kOptProgress:
      o->progressGiven = true;
      return Pick(kProgressModes, "progress style", arg, &o->progress, error);
    case kOptIdleTimeout:
      // A day is far beyond any sensible silence and keeps the milliseconds in range.
      return Number("idle time-out", arg, 0, 86400, &o->idleTimeoutSec, error);
    case kOptTrace:
      o->trace = arg;
      return true;
    case kOptTickMs:
      // Below 1 ms the tick is a busy loop; above a second the engines' own
      // 10 s time-outs lose their resolution.
      return Number("tick", arg, 1, 1000, &o->tickMs, error);
    case kOptCrc16:
      o->crc32 = false;
      return true;
    case kOptEscapeAll:
      o->escapeAll = true;
      return true;
    case kOptSkipMissing:
      o->skipMissing = true;
      return true;
    case 'r':
      o->recursive = true;
      return true;
    case kOptDirs:
      o->dirs = true;
      return true;
    default:
      *error = "bad option (see tavzmd --help)";
      return false;
  }
}

}  // namespace

ParseResult ParseOptions(int argc, char** argv, Options* opts, std::string* error) {
  *opts = Options{};
  if (argc < 2) {
    *error = "missing command: send, receive or term (see tavzmd --help)";
    return ParseResult::Error;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return ParseResult::Help;
  if (command == "--version") return ParseResult::Version;
  if (command == "send") {
    opts->direction = Direction::Send;
  } else if (command == "receive") {
    opts->direction = Direction::Receive;
  } else {
    *error = "unknown command '" + command + "': send, receive or term (see tavzmd --help)";
    return ParseResult::Error;
  }

  // getopt keeps its own state: start it afresh, without its messages.
  optind = 2;
  opterr = 0;
  int code;
  while ((code = getopt_long(argc, argv, Tables().shorts.c_str(), Tables().longs.data(),
                             nullptr)) != -1) {
    if (code == kOptHelp || code == 'h') return ParseResult::Help;
    if (code == kOptVersion) return ParseResult::Version;
    if (code == '?' || code == ':') {
      const std::string name =
          optopt ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
      *error =
          (code == ':' ? "missing value for " : "unknown option ") + name + " (see tavzmd --help)";
      return ParseResult::Error;
    }
    if (!Apply(code, optarg, opts, error)) return ParseResult::Error;
  }
  const bool named = IsBatch(opts->protocol);  // the sender names the files
  const bool batch = named && opts->direction == Direction::Send;
  if (argc - optind > 1 && !batch) {
    *error = std::string("more than one FILE: '") + argv[optind + 1] + "'" +
             (opts->direction == Direction::Send ? " (an XMODEM send takes exactly one)" : "");
    return ParseResult::Error;
  }
  if (opts->recursive && (opts->direction != Direction::Send || !named)) {
    *error = "-r is for a ZMODEM or YMODEM send (a receive recreates directories with --dirs)";
    return ParseResult::Error;
  }
  if (opts->dirs && (opts->direction != Direction::Receive || !named)) {
    *error = "--dirs is for a ZMODEM or YMODEM receive (a send takes directories with -r)";
    return ParseResult::Error;
  }
  opts->files.assign(argv + optind, argv + argc);
  if (!opts->files.empty()) opts->file = opts->files.front();
  if (opts->quiet && !opts->progressGiven) opts->progress = ProgressMode::None;

  if (opts->direction == Direction::Send && opts->file.empty()) {
    *error = "send needs a FILE";
    return ParseResult::Error;
  }
  if (opts->direction == Direction::Receive && !named && opts->file.empty()) {
    *error = "an XMODEM receive needs a FILE to write";
    return ParseResult::Error;
  }
  if (opts->direction == Direction::Receive && named && !opts->file.empty()) {
    *error = std::string("a ") + (opts->protocol == Protocol::Zmodem ? "ZMODEM" : "YMODEM") +
             " receive takes its file names from the sender; use --dir";
    return ParseResult::Error;
  }
  return ParseResult::Run;
}

void ListOptions(std::FILE* out) {
  // send and receive share one parser.
  PrintOptions("send", kForTransfer, out);
  PrintOptions("receive", kForTransfer, out);
}

std::string VersionText() { return std::string("tavzmd ") + TavZmdVersion(); }

}  // namespace cli
