// The one option table (option_table.h).
#include "option_table.h"

namespace cli {
namespace {

struct OptionRow {
  const char* name;
  int hasArg;     // no_argument or required_argument
  // Equals the letter where there is one, so both forms reach the same case in a parser. Help is
  // the exception: --help gives kOptHelp and -h gives 'h', so a parser has to test for both.
  int code;       // what getopt returns for the long form
  char letter;    // the short form, or 0
  unsigned uses;  // OptionUse bits
};

constexpr unsigned kBoth = kForTransfer | kForTerm;

// In the order each command lists them.
const OptionRow kOptionRows[] = {
    {"protocol", required_argument, 'p', 'p', kForTransfer},
    {"line", required_argument, 'l', 'l', kBoth},
    {"baud", required_argument, kOptBaud, 0, kBoth},
    {"flow", required_argument, kOptFlow, 0, kBoth},
    {"carrier", no_argument, kOptCarrier, 0, kForTransfer},
    {"dir", required_argument, 'd', 'd', kBoth},
    {"on-exists", required_argument, kOptOnExists, 0, kBoth},
    {"auto-start", required_argument, kOptAutoStart, 0, kForTerm},
    {"escape", required_argument, kOptEscape, 0, kForTerm},
    {"log", required_argument, kOptLog, 0, kForTerm},
    {"quiet", no_argument, 'q', 'q', kForTransfer},
    {"progress", required_argument, kOptProgress, 0, kForTransfer},
    {"idle-timeout", required_argument, kOptIdleTimeout, 0, kForTransfer},
    {"trace", required_argument, kOptTrace, 0, kForTransfer},
    {"tick-ms", required_argument, kOptTickMs, 0, kForTransfer},
    {"crc16", no_argument, kOptCrc16, 0, kBoth},
    {"escape-all", no_argument, kOptEscapeAll, 0, kBoth},
    {"skip-missing", no_argument, kOptSkipMissing, 0, kForTransfer},
    {"recursive", no_argument, 'r', 'r', kForTransfer},
    {"dirs", no_argument, kOptDirs, 0, kBoth},
    {"help", no_argument, kOptHelp, 'h', kBoth},
    {"version", no_argument, kOptVersion, 0, kForTransfer},
};

}  // namespace

// Keeps the rows whose `uses` share a bit with `use`, in table order. For kForTransfer and the
// prefix ":" the letters come out as ":p:l:d:qrh", the colon after a letter marking one that takes
// a value.
GetoptTables TablesFor(OptionUse use, const char* prefix) {
  GetoptTables t;
  t.shorts = prefix;
  for (const OptionRow& r : kOptionRows) {
    if ((r.uses & use) == 0) continue;
    // With a null flag pointer getopt_long returns the row's code instead of storing it. The name
    // is not copied, but it points to a string literal and so stays valid.
    t.longs.push_back({r.name, r.hasArg, nullptr, r.code});
    if (r.letter) {
      t.shorts += r.letter;
      if (r.hasArg == required_argument) t.shorts += ':';
    }
  }
  // getopt_long finds the end of the array by this all-zero row, as it is given no length.
  t.longs.push_back({nullptr, 0, nullptr, 0});
  return t;
}

void PrintOptions(const char* command, OptionUse use, std::FILE* out) {
  for (const OptionRow& r : kOptionRows) {
    if (r.uses & use) std::fprintf(out, "%s --%s%s\n", command, r.name, r.hasArg ? " arg" : "");
  }
  // A second pass, so that the letters follow all the long names.
  for (const OptionRow& r : kOptionRows) {
    if ((r.uses & use) && r.letter) {
      std::fprintf(out, "%s -%c%s\n", command, r.letter,
                   r.hasArg == required_argument ? " arg" : "");
    }
  }
}

}  // namespace cli
