// What the commands' option parsers share: a named choice among values, a
// number within bounds, and the choices several commands take.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "options.h"

namespace cli {

template <typename T>
struct Choice {
  const char* name;
  T value;
};

// The value named `text`, or false with *error listing the names.
template <typename T, std::size_t N>
bool Pick(const Choice<T> (&choices)[N], const char* what, const char* text, T* out,
          std::string* error) {
  for (const auto& c : choices) {
    if (std::strcmp(c.name, text) == 0) {
      *out = c.value;
      return true;
    }
  }
  *error = std::string("unknown ") + what + " '" + text + "' (one of:";
  for (const auto& c : choices) *error += std::string(" ") + c.name;
  *error += ")";
  return false;
}

// A decimal number from `min` to `max`, or false with *error saying so.
bool Number(const char* what, const char* text, unsigned long min, unsigned long max, unsigned* out,
            std::string* error);

inline constexpr Choice<Protocol> kProtocols[] = {
    {"zmodem", Protocol::Zmodem},        {"xmodem", Protocol::XmodemSum},
    {"xmodem-crc", Protocol::XmodemCrc}, {"xmodem-1k", Protocol::Xmodem1k},
    {"ymodem", Protocol::Ymodem},        {"ymodem-g", Protocol::YmodemG}};

inline constexpr Choice<Flow> kFlows[] = {{"none", Flow::None}, {"rtscts", Flow::RtsCts}};
inline constexpr Choice<OnExists> kOnExistsChoices[] = {{"ask", OnExists::Ask},
                                                        {"overwrite", OnExists::Overwrite},
                                                        {"resume", OnExists::Resume},
                                                        {"backup", OnExists::Backup},
                                                        {"skip", OnExists::Skip}};
// Serial speeds a device may be set to.
constexpr unsigned long kSlowestBaud = 50;
constexpr unsigned long kFastestBaud = 4000000;

}  // namespace cli
