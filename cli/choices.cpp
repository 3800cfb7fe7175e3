/*
 * Turns a decimal option value into a number held to the caller's bounds.
 */
#include "choices.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace cli {

bool Number(const char* what, const char* text, unsigned long min, unsigned long max, unsigned* out,
            std::string* error) {
  char* end = nullptr;
  // strtoul reports overflow through errno but never clears it, so a stale error would refuse good
  // input.
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  // strtoul would wrap "-1" to a huge value and stop quietly at the x of "12x".
  if (errno || end == text || *end || text[0] == '-' || v < min || v > max) {
    *error = std::string("bad ") + what + " '" + text + "' (" + std::to_string(min) + " to " +
             std::to_string(max) + ")";
    return false;
  }
  *out = static_cast<unsigned>(v);
  return true;
}

}  // namespace cli
