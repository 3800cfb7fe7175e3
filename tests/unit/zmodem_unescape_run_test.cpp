// The subpacket reader's unescaping of a data run against the rule written
// out byte by byte: plain bytes and escaped pairs up to a ZDLE that makes no
// pair (before an end byte or another ZDLE, or the last of the input), at
// every start and length around the sixteen-byte blocks, ZDLE thick.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zmodem/zmodem_frame.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Scan {
  int used;
  Bytes out;
};

Scan Reference(const Bytes& in) {
  Scan r{0, {}};
  const int count = static_cast<int>(in.size());
  while (r.used < count) {
    const unsigned char b = in[static_cast<std::size_t>(r.used)];
    if (b != ZDLE) {
      r.out.push_back(b);
      ++r.used;
      continue;
    }
    if (r.used + 1 == count) break;
    const unsigned char x = in[static_cast<std::size_t>(r.used) + 1];
    if (x == ZDLE || (x >= ZCRCE && x <= ZCRCW)) break;
    r.out.push_back(x == ZRUB0 ? 0x7F : x == ZRUB1 ? 0xFF : static_cast<unsigned char>(x ^ 0x40));
    r.used += 2;
  }
  return r;
}

Scan Ours(const Bytes& in) {
  Bytes out(in.size() + 1, 0xEE);
  int written = -1;
  const int used = TavZmdUnescapeRun(in.data(), static_cast<int>(in.size()), out.data(), &written);
  // Nothing written past the count.
  EXPECT_EQ(out[in.size()], 0xEE);
  out.resize(static_cast<std::size_t>(written));
  return {used, out};
}

// Mostly plain bytes, ZDLE one in `zdleEvery`, and now and then an end byte
// or ZRUB0 / ZRUB1 right after it.
Bytes Wire(std::size_t n, unsigned seed, unsigned zdleEvery, bool ends) {
  std::mt19937 gen(seed);
  const unsigned char after[] = {0x50, 0x51, 0x53, 0xD0, 0x58, ZRUB0, ZRUB1, 0x4D};
  Bytes b;
  while (b.size() < n) {
    if (gen() % zdleEvery == 0) {
      b.push_back(ZDLE);
      const unsigned pick = gen() % 20;
      b.push_back(ends && pick == 0   ? static_cast<unsigned char>(ZCRCE + gen() % 4)
                  : ends && pick == 1 ? static_cast<unsigned char>(ZDLE)
                                      : after[gen() % sizeof after]);
    } else {
      unsigned char x = static_cast<unsigned char>(gen());
      if (x == ZDLE) x = 0;
      b.push_back(x);
    }
  }
  b.resize(n);
  return b;
}

TEST(UnescapeRun, MatchesTheRuleAtEveryStartAndLength) {
  for (unsigned zdleEvery : {2u, 5u, 40u}) {
    const Bytes data = Wire(400, zdleEvery, zdleEvery, true);
    for (std::size_t start = 0; start < 17; ++start) {
      for (std::size_t length = 0; length < 120; ++length) {
        const Bytes in(data.begin() + static_cast<std::ptrdiff_t>(start),
                       data.begin() + static_cast<std::ptrdiff_t>(start + length));
        const Scan want = Reference(in);
        const Scan got = Ours(in);
        ASSERT_EQ(got.used, want.used)
            << "every " << zdleEvery << " start " << start << " length " << length;
        ASSERT_EQ(got.out, want.out)
            << "every " << zdleEvery << " start " << start << " length " << length;
      }
    }
  }
}

// A ZDLE at each place of a block and the one after: the pair across the
// block's end, the unpaired ZDLE last, the end byte first in the next block.
TEST(UnescapeRun, ZdleAtEveryPlaceOfTheBlocks) {
  for (const unsigned char partner : Bytes{0x51, ZCRCG, ZDLE, ZRUB1}) {
    for (std::size_t at = 0; at < 40; ++at) {
      for (std::size_t length = at + 1; length <= 48; ++length) {
        Bytes in(length, 0x41);
        in[at] = ZDLE;
        if (at + 1 < length) in[at + 1] = partner;
        const Scan want = Reference(in);
        const Scan got = Ours(in);
        ASSERT_EQ(got.used, want.used) << "at " << at << " length " << length;
        ASSERT_EQ(got.out, want.out) << "at " << at << " length " << length;
      }
    }
  }
}

TEST(UnescapeRun, LongRunsOfRandomWireData) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    const Bytes in = Wire(9000 + seed, seed, 37, false);
    const Scan want = Reference(in);
    const Scan got = Ours(in);
    ASSERT_EQ(got.used, want.used) << seed;
    ASSERT_EQ(got.out, want.out) << seed;
  }
}

}  // namespace
