// Modification times in the published protocol's unit (seconds since 1970)
// over the system's file times (100-ns intervals since 1601), and the
// fields of a file's offer that carry them.
#include <cstdio>

#include "session/services.h"

namespace {

// Converts between the two time scales and writes a file's size, time, mode and batch remainder as
// the text of its offer. Fractions of a second are lost on reading.
constexpr std::int64_t kIntervalsPerSecond = 10000000;
// 134774 days of 86400 seconds.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

}  // namespace

bool TavZmdGetFileTime(win::HFILE file, std::int64_t* unixSeconds) {
  win::FILETIME ft{};
  if (!win::GetFileTime(win::FileHandle(file), nullptr, nullptr, &ft)) return false;
  // The high half is widened before the shift; moving a 32-bit value by 32 is undefined.
  const auto intervals = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  *unixSeconds = intervals / kIntervalsPerSecond - kSecondsFrom1601To1970;
  return true;
}

bool TavZmdSetFileTime(win::HFILE file, std::int64_t unixSeconds) {
  if (unixSeconds < -kSecondsFrom1601To1970) return false;
  const auto intervals =
      static_cast<std::uint64_t>((unixSeconds + kSecondsFrom1601To1970) * kIntervalsPerSecond);
  const win::FILETIME ft{static_cast<win::DWORD>(intervals & 0xFFFFFFFF),
                         static_cast<win::DWORD>(intervals >> 32)};
  return win::SetFileTime(win::FileHandle(file), nullptr, nullptr, &ft) != 0;
}

int TavZmdOfferFields(win::HFILE file, std::int64_t size, unsigned filesLeft,
                      std::int64_t bytesLeft, char* out, int room) {
  std::int64_t modified = 0;
  win::DWORD mode = 0;
  // 0 and times before 1970 are times too: a negative one goes as its
  // 64-bit two's complement in octal, as the common senders write it.
  const bool timed = TavZmdGetFileTime(file, &modified);
  const bool moded = timed && win::GetFileModeBits(win::FileHandle(file), &mode) != 0;
  const auto n = static_cast<std::size_t>(room);
  const auto s = static_cast<long long>(size);
  const auto t = static_cast<unsigned long long>(modified);
  int k = 0;
  if (moded) {
    k = std::snprintf(out, n, "%lld %llo %lo 0 %u %lld", s, t, static_cast<unsigned long>(mode),
                      filesLeft, static_cast<long long>(bytesLeft));
  } else if (timed) {
    k = std::snprintf(out, n, "%lld %llo", s, t);
  } else {
    k = std::snprintf(out, n, "%lld", s);
  }
  return k < 0 || k >= room ? 0 : k;
}
