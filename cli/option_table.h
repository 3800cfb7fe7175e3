// Every option of the commands in one table: its long name, whether it
// takes a value, its letter, and the commands that take it. The parsers'
// getopt tables and `tavzmd --list-options` (which the man page, the
// completions and their tests read) come from it.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

// The codes getopt returns for the long-only options: above the byte range.
enum OptionCode : int {
  kOptBaud = 256,
  kOptFlow,
  kOptCarrier,
  kOptOnExists,
  kOptProgress,
  kOptIdleTimeout,
  kOptTrace,
  kOptTickMs,
  kOptCrc16,
  kOptEscapeAll,
  kOptSkipMissing,
  kOptDirs,
  kOptAutoStart,
  kOptEscape,
  kOptLog,
  kOptHelp,
  kOptVersion,
};

// The commands an option belongs to.
enum OptionUse : unsigned {
  kForTransfer = 1,  // send and receive, which share one parser
  kForTerm = 2,
};

// getopt's two tables for one command: the long options (ending with the
// empty row) and the letters, after `prefix` (":" to tell a missing value
// apart; "+:" to stop at the first word that is no option).
struct GetoptTables {
  std::vector<option> longs;
  std::string shorts;
};
GetoptTables TablesFor(OptionUse use, const char* prefix);

// Lists a command's options, one a line: "COMMAND --long" (with " arg"
// when it takes a value), then "COMMAND -x" for each letter.
void PrintOptions(const char* command, OptionUse use, std::FILE* out);

}  // namespace cli
