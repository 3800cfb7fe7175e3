#include "choices.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace cli {

bool Number(const char* what, const char* text, unsigned long min, unsigned long max, unsigned* out,
            std::string* error) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno || end == text || *end || text[0] == '-' || v < min || v > max) {
    *error = std::string("bad ") + what + " '" + text + "' (" + std::to_string(min) + " to " +
             std::to_string(max) + ")";
    return false;
  }
  *out = static_cast<unsigned>(v);
  return true;
}

void PrintOptionTable(const char* command, const option* table, const char* shorts,
                      std::FILE* out) {
  for (const option* o = table; o->name; ++o)
    std::fprintf(out, "%s --%s%s\n", command, o->name, o->has_arg ? " arg" : "");
  for (const char* c = shorts; *c; ++c) {
    if (std::isalpha(static_cast<unsigned char>(*c)))
      std::fprintf(out, "%s -%c%s\n", command, *c, c[1] == ':' ? " arg" : "");
  }
}

}  // namespace cli
