// The command line of tavzmd: what the user asked for, parsed and checked
// for shape only (files and lines are opened later, by the caller).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

enum class Direction { Send, Receive };
enum class Protocol { Zmodem, XmodemSum, XmodemCrc, Xmodem1k, Ymodem, YmodemG };
// The batch protocols: several files on send, the names from the sender on
// receive (into --dir).
inline bool IsBatch(Protocol p) {
  return p == Protocol::Zmodem || p == Protocol::Ymodem || p == Protocol::YmodemG;
}
enum class Flow { None, RtsCts };
enum class ProgressMode { Auto, Bar, Plain, None };

// The nZOption values of a ZMODEM receive, in their order.
enum class OnExists { Ask = 0, Overwrite = 1, Resume = 2, Backup = 3, Skip = 4 };

struct Options {
  Direction direction = Direction::Receive;
  Protocol protocol = Protocol::Zmodem;
  std::string line = "-";
  unsigned baud = 115200;
  Flow flow = Flow::None;
  bool carrier = false;
  std::string dir;  // empty: the current directory
  OnExists onExists = OnExists::Ask;
  bool quiet = false;
  ProgressMode progress = ProgressMode::Auto;
  bool progressGiven = false;
  // A minute of silence is far longer than any peer's own retry interval
  // (10 s for XMODEM and ZMODEM), so only a dead peer trips it.
  unsigned idleTimeoutSec = 60;
  std::string trace;
  // The port's default tick: often enough that a 115200-baud line's
  // 115 bytes per tick fit any engine step.
  unsigned tickMs = 10;
  // ZMODEM: CRC-32 where the peer can (off: the library's own CRC-16
  // format), and every control byte escaped.
  bool crc32 = true;
  bool escapeAll = false;
  // A send of several files goes on without those that cannot be read.
  bool skipMissing = false;
  bool recursive = false;          // send: a directory FILE sends its tree
  bool dirs = false;               // receive: the sender's subdirectories are made under dir
  std::string file;                // the first FILE
  std::vector<std::string> files;  // every FILE: a ZMODEM send takes several
};

enum class ParseResult { Run, Help, Version, Error };

// Fills *opts, or *error with a one-line reason for ParseResult::Error.
ParseResult ParseOptions(int argc, char** argv, Options* opts, std::string* error);

std::string VersionText();

// The options the send and receive parser knows (see PrintOptionTable).
void ListOptions(std::FILE* out);

}  // namespace cli
