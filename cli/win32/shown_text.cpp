// What the tool's shared texts and summary need from the caller interface,
// on Windows: their language, and names with their control bytes made
// visible (the console's code page shows the rest, double-byte names
// included). The tool's own texts stay English here: their table is UTF-8,
// which a console in the Japanese code page would show garbled.
#include <windows.h>

#include <string>

#include "cli/notices.h"
#include "tavzmd/caller.h"

extern "C" unsigned TavZmdTextLanguage(void) {
  constexpr LANGID kEnglishUs = 0x0409;
  return kEnglishUs;
}

namespace cli {

std::string Shown(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      out += '^';
      out += static_cast<char>(b == 0x7F ? '?' : b + 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace cli
