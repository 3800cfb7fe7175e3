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

const Choice<Protocol> kProtocols[] = {
    {"zmodem", Protocol::Zmodem},        {"xmodem", Protocol::XmodemSum},
    {"xmodem-crc", Protocol::XmodemCrc}, {"xmodem-1k", Protocol::Xmodem1k},
    {"ymodem", Protocol::Ymodem},        {"ymodem-g", Protocol::YmodemG}};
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
  while ((code = getopt_long(argc, argv, ":p:l:d:qrh", kLongOptions, nullptr)) != -1) {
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

const char* UsageText() {
  return R"(Usage: tavzmd send [options] FILE...
       tavzmd receive [options] [FILE]
       tavzmd term [options] -l LINE | -- COMMAND [ARGS...]
       tavzmd --help | --version

Moves files with XMODEM, YMODEM or ZMODEM over a serial port, a pty, TCP,
or stdin/stdout: several in one ZMODEM or YMODEM send, one with XMODEM.

Options:
  -p, --protocol P     zmodem (default), xmodem (128-byte blocks, checksum),
                       xmodem-crc (128-byte blocks, CRC-16),
                       xmodem-1k (1024-byte blocks, CRC-16). On send the
                       receiver's first byte decides: "C" gets CRC-16, NAK
                       128-byte blocks with a checksum. ymodem (batches
                       of named files in 1K blocks), ymodem-g (the same
                       streamed without acknowledgements, for error-free
                       links; a YMODEM send streams when asked to)
  -l, --line LINE      - (stdin/stdout, the default), a device path (serial
                       port or pty), tcp:HOST:PORT (connect) or
                       listen:HOST:PORT (accept one connection)
      --baud N         serial speed, default 115200 (8N1)
      --flow F         none (default) or rtscts
      --carrier        end the transfer when the carrier (DCD) drops
  -d, --dir DIR        ZMODEM or YMODEM receive: where files go (default:
                       current dir)
      --dirs           ZMODEM or YMODEM receive: recreate the sender's
                       subdirectories under DIR (by default only a name's
                       last component is kept); a path that is absolute,
                       has an empty, "." or ".." component, a backslash,
                       a drive or a control byte, or that meets a symbolic
                       link under DIR, is refused and the batch goes on
  -r, --recursive      ZMODEM or YMODEM send: a FILE that is a directory
                       sends every regular file below it, announced as
                       DIR/sub/file (symbolic links are not followed;
                       empty directories cannot be carried)
      --on-exists W    what to do with an existing file: ask (default),
                       overwrite, resume, backup, skip. A file grows as
                       NAME.part and takes its name only when complete;
                       resume continues NAME.part (or a shorter NAME)
                       only once the sender confirms those bytes. ZMODEM
                       and YMODEM receive: ask prompts on /dev/tty when
                       that is not the data line, else skips the file
                       (YMODEM receives a skipped file's data and drops
                       it, and a resume receives the whole file). XMODEM
                       receive: FILE is replaced only with overwrite.
  -q, --quiet          nothing on stderr but an error that stops tavzmd
      --progress S     auto (default), bar, plain or none
      --idle-timeout S cancel after S seconds without a byte in either
                       direction (default 60, 0 = never)
      --trace FILE     write a hex dump of both directions to FILE
      --tick-ms N      the port's tick in milliseconds (default 10)
      --crc16          ZMODEM: the library's own format, 16-bit CRCs only
                       (by default 32-bit CRCs are offered and used where
                       the peer can: they catch more damage)
      --escape-all     ZMODEM: escape every control byte, both ways, for
                       links that are not 8-bit clean (telnet, some
                       terminal servers)
      --skip-missing   send of several FILEs: send the ones that can
                       be read (by default one that cannot stops the send)
  -h, --help           this text
      --version        the version

Ctrl-C cancels a transfer. When the data line is this terminal (-l - under
a terminal emulator) Ctrl-C is only a byte of the line: Ctrl-X six times in
a row cancels instead.

tavzmd term is a terminal on a line or a command (ssh, a shell) that
receives and sends files when the other end runs sz or rz: see
tavzmd term --help.

Exit status: 0 completed, 1 not completed, 2 bad usage or a line or file
that cannot be opened.

Examples:
  tavzmd send -l /dev/ttyUSB0 --baud 57600 firmware.bin
  tavzmd receive -p xmodem-1k -l /dev/ttyS0 capture.bin
  tavzmd receive -l listen:127.0.0.1:2300 -d incoming
  tavzmd send -p ymodem -l /dev/ttyACM0 u-boot.img
  tavzmd send -r -l /dev/ttyUSB0 logs       (receive --dirs recreates logs/)
  tavzmd send -p zmodem -l tcp:192.168.1.20:23 notes.txt
  tavzmd receive              (on a remote host, under a terminal emulator)
)";
}

std::string VersionText() { return std::string("tavzmd ") + TavZmdVersion(); }

}  // namespace cli
