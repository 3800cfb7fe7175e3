// Modification times in the published protocol's unit (seconds since 1970)
// over the system's file times (100-ns intervals since 1601).
#include "session/services.h"

namespace {

constexpr std::int64_t kIntervalsPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

}  // namespace

bool TavZmdGetFileTime(win::HFILE file, std::int64_t* unixSeconds) {
  win::FILETIME ft{};
  if (!win::GetFileTime(win::FileHandle(file), nullptr, nullptr, &ft)) return false;
  const auto intervals = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  *unixSeconds = intervals / kIntervalsPerSecond - kSecondsFrom1601To1970;
  return true;
}

bool TavZmdSetFileTime(win::HFILE file, std::int64_t unixSeconds) {
  if (unixSeconds < 0) return false;
  const auto intervals =
      static_cast<std::uint64_t>((unixSeconds + kSecondsFrom1601To1970) * kIntervalsPerSecond);
  const win::FILETIME ft{static_cast<win::DWORD>(intervals & 0xFFFFFFFF),
                         static_cast<win::DWORD>(intervals >> 32)};
  return win::SetFileTime(win::FileHandle(file), nullptr, nullptr, &ft) != 0;
}
