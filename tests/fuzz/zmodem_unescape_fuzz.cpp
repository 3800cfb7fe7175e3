// Random bytes through the escape rule: undoing never grows a buffer or
// touches bytes past it, and escaping then undoing gives the input back.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zmodem/zmodem_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const int count = static_cast<int>(size);
  std::vector<unsigned char> bytes(data, data + size);
  const int n = TavZmdUnescape(bytes.data(), count);
  if (n < 0 || n > count) std::abort();

  std::vector<unsigned char> twice(2 * size + 1);
  if (size > 0) std::memcpy(twice.data(), data, size);
  const int escaped = TavZmdEscape(twice.data(), count);
  if (escaped < count || escaped > 2 * count) std::abort();
  const int back = TavZmdUnescape(twice.data(), escaped);
  if (back != count || (size > 0 && std::memcmp(twice.data(), data, size) != 0)) std::abort();
  return 0;
}
