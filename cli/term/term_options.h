// The command line of `tavzmd term`: the line or the command to talk to,
// where received files go, and the terminal's own keys and log.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../options.h"

namespace cli::term {

// What a ZMODEM receive started by the peer's sz does: begin at once, ask
// first, or nothing (the bytes pass through).
enum class AutoStart { Yes, Ask, No };

// A transfer is cancelled after this long without a byte either way: a
// minute is a dead peer (their own retries come every 10 s).
inline constexpr unsigned kIdleTimeoutSec = 60;

struct TermOptions {
  std::string line;                  // -l LINE; empty when a command is run
  std::vector<std::string> command;  // after --: run on a pty of ours
  unsigned baud = 115200;
  Flow flow = Flow::None;
  std::string dir;  // empty: the current directory
  OnExists onExists = OnExists::Ask;
  AutoStart autoStart = AutoStart::Yes;
  unsigned char escape = 0x01;  // Ctrl-A
  std::string log;
  bool crc32 = true;
  bool escapeAll = false;
  bool dirs = false;  // receives recreate the sender's subdirectories
};

// argv[1] is "term". Fills *opts, or *error for ParseResult::Error.
ParseResult ParseTermOptions(int argc, char** argv, TermOptions* opts, std::string* error);

// The options the term parser knows (see PrintOptionTable).
void ListTermOptions(std::FILE* out);

// "Ctrl-A" for 0x01.
std::string KeyName(unsigned char key);

}  // namespace cli::term
