// Parsing of the command line: a sub-command, options in any order, and at
// most one FILE. Only the shape is checked here; whether the file or the
// line can be opened is the caller's business.
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "choices.h"
#include "tavzmd/caller.h"

namespace cli {
namespace {

// Long-only options get codes above the byte range.
enum : int {
  kBaud = 256,
  kFlow,
  kCarrier,
  kOnExists,
  kProgress,
  kIdleTimeout,
  kTrace,
  kTickMs,
  kCrc16,
  kEscapeAll,
  kSkipMissing,
  kDirs,
  kHelp,
  kVersion,
};

const option kLongOptions[] = {
    {"protocol", required_argument, nullptr, 'p'},
    {"line", required_argument, nullptr, 'l'},
    {"baud", required_argument, nullptr, kBaud},
    {"flow", required_argument, nullptr, kFlow},
    {"carrier", no_argument, nullptr, kCarrier},
    {"dir", required_argument, nullptr, 'd'},
    {"on-exists", required_argument, nullptr, kOnExists},
    {"quiet", no_argument, nullptr, 'q'},
    {"progress", required_argument, nullptr, kProgress},
    {"idle-timeout", required_argument, nullptr, kIdleTimeout},
    {"trace", required_argument, nullptr, kTrace},
    {"tick-ms", required_argument, nullptr, kTickMs},
    {"crc16", no_argument, nullptr, kCrc16},
    {"escape-all", no_argument, nullptr, kEscapeAll},
    {"skip-missing", no_argument, nullptr, kSkipMissing},
    {"recursive", no_argument, nullptr, 'r'},
    {"dirs", no_argument, nullptr, kDirs},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The short options, in getopt's form; ":" first: a missing value is told apart.
constexpr char kShortOptions[] = ":p:l:d:qrh";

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
    case kBaud:
      return Number("baud rate", arg, kSlowestBaud, kFastestBaud, &o->baud, error);
    case kFlow:
      return Pick(kFlows, "flow control", arg, &o->flow, error);
    case kCarrier:
      o->carrier = true;
      return true;
    case 'd':
      o->dir = arg;
      return true;
    case kOnExists:
      return Pick(kOnExistsChoices, "--on-exists choice", arg, &o->onExists, error);
    case 'q':
      o->quiet = true;
      return true;
    case kProgress:
      o->progressGiven = true;
      return Pick(kProgressModes, "progress style", arg, &o->progress, error);
    case kIdleTimeout:
      // A day is far beyond any sensible silence and keeps the milliseconds in range.
      return Number("idle time-out", arg, 0, 86400, &o->idleTimeoutSec, error);
    case kTrace:
      o->trace = arg;
      return true;
    case kTickMs:
      // Below 1 ms the tick is a busy loop; above a second the engines' own
      // 10 s time-outs lose their resolution.
      return Number("tick", arg, 1, 1000, &o->tickMs, error);
    case kCrc16:
      o->crc32 = false;
      return true;
    case kEscapeAll:
      o->escapeAll = true;
      return true;
    case kSkipMissing:
      o->skipMissing = true;
      return true;
    case 'r':
      o->recursive = true;
      return true;
    case kDirs:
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
  while ((code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
    if (code == kHelp || code == 'h') return ParseResult::Help;
    if (code == kVersion) return ParseResult::Version;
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
  PrintOptionTable("send", kLongOptions, kShortOptions, out);
  PrintOptionTable("receive", kLongOptions, kShortOptions, out);
}

std::string VersionText() { return std::string("tavzmd ") + TavZmdVersion(); }

}  // namespace cli
