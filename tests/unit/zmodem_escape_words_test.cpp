// The escaper's word-at-a-time path against the rule written out byte by
// byte: random data thick with the bytes that need an escape (and those
// that only look like them), at every start and length around a word and
// the sixteen-byte blocks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zmodem/zmodem_frame.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The rule: DLE, XON, XOFF, their high-bit twins and ZDLE always; CR with or
// without its high bit right after an at sign with or without its own.
Bytes Reference(const Bytes& in) {
  Bytes out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const unsigned char b = in[i];
    const bool always =
        b == 0x10 || b == 0x11 || b == 0x13 || b == 0x90 || b == 0x91 || b == 0x93 || b == 0x18;
    const bool crAfterAt = (b & 0x7F) == 0x0D && i > 0 && (in[i - 1] & 0x7F) == 0x40;
    if (always || crAfterAt) {
      out.push_back(0x18);
      out.push_back(static_cast<unsigned char>(b ^ 0x40));
    } else {
      out.push_back(b);
    }
  }
  return out;
}

// Bytes drawn mostly from the escaped set, its look-alikes and '@'.
Bytes Thick(std::size_t n, unsigned seed) {
  const unsigned char pool[] = {0x10, 0x11, 0x12, 0x13, 0x18, 0x98, 0x0D, 0x8D, 0x40, 0xC0,
                                0x90, 0x91, 0x92, 0x93, 0x58, 0x4D, 0x00, 0xFF, 0x41, 0x7F};
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) {
    x = gen() % 3 == 0 ? static_cast<unsigned char>(gen()) : pool[gen() % sizeof pool];
  }
  return b;
}

TEST(EscapeWords, MatchesTheRuleAtEveryStartAndLength) {
  const Bytes data = Thick(600, 11);
  for (std::size_t start = 0; start < 17; ++start) {
    for (std::size_t length = 0; length < 100; ++length) {
      const Bytes in(data.begin() + start, data.begin() + start + length);
      Bytes out(2 * in.size() + 16, 0xEE);
      const int n = TavZmdEscapeInto(in.data(), static_cast<int>(in.size()), out.data());
      ASSERT_EQ(Bytes(out.begin(), out.begin() + n), Reference(in))
          << "start " << start << " length " << length;
      // Nothing written past twice the count.
      for (std::size_t k = 2 * in.size(); k < out.size(); ++k) ASSERT_EQ(out[k], 0xEE);
    }
  }
}

TEST(EscapeWords, MatchesTheRuleOnLongRuns) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 gen(seed);
    Bytes in = seed % 2 ? Thick(1024 + seed, seed) : Bytes(1024 + seed);
    if (seed % 2 == 0) {
      for (auto& x : in) x = static_cast<unsigned char>(gen());
    }
    Bytes out(2 * in.size(), 0);
    const int n = TavZmdEscapeInto(in.data(), static_cast<int>(in.size()), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), Reference(in)) << "seed " << seed;
  }
}

}  // namespace
