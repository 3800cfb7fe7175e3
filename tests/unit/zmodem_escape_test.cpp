// The ZDLE escape rule: escaping, undoing, and the two working together.
#include <gtest/gtest.h>

#include <vector>

#include "framework/alloc_faults.h"
#include "zmodem/zmodem_frame.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct EscapeCase {
  const char* name;
  Bytes plain;
  Bytes escaped;
};

// An escaped byte becomes ZDLE (0x18) and the byte with bit 0x40 flipped: 0x91 gives 0x18 0xD1. CR
// depends on the plain byte before it, with the high bit of either ignored, so in 40 0D 0D the
// first CR is escaped and the second, which follows a CR, is not.
const EscapeCase kEscapeCases[] = {
    {"dle_between_letters", {0x41, 0x10, 0x42}, {0x41, 0x18, 0x50, 0x42}},
    {"zdle_itself", {0x18}, {0x18, 0x58}},
    {"xon_xoff", {0x11, 0x13}, {0x18, 0x51, 0x18, 0x53}},
    {"high_bit_twins", {0x90, 0x91, 0x93}, {0x18, 0xD0, 0x18, 0xD1, 0x18, 0xD3}},
    {"rubout_passes", {0x7F}, {0x7F}},
    {"ff_passes", {0xFF}, {0xFF}},
    {"other_controls_pass", {0x00, 0x03, 0x0A, 0x1B, 0x8A}, {0x00, 0x03, 0x0A, 0x1B, 0x8A}},
    {"cr_after_at", {0x40, 0x0D}, {0x40, 0x18, 0x4D}},
    {"high_cr_after_high_at", {0xC0, 0x8D}, {0xC0, 0x18, 0xCD}},
    {"high_cr_after_at", {0x40, 0x8D}, {0x40, 0x18, 0xCD}},
    {"cr_alone_passes", {0x0D}, {0x0D}},
    {"cr_after_letter_passes", {0x41, 0x0D}, {0x41, 0x0D}},
    {"at_last_passes", {0x41, 0x40}, {0x41, 0x40}},
    {"second_cr_passes", {0x40, 0x0D, 0x0D}, {0x40, 0x18, 0x4D, 0x0D}},
    {"at_at_cr", {0x40, 0x40, 0x0D}, {0x40, 0x40, 0x18, 0x4D}},
    {"empty", {}, {}},
};

class EscapeTable : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, EscapesInPlace) {
  Bytes buffer = GetParam().plain;
  // Escaping can double the data, and the room must be there before the call as it works in place.
  // The extra byte keeps the buffer from being empty in the "empty" case.
  buffer.resize(2 * buffer.size() + 1);
  const int n = TavZmdEscape(buffer.data(), static_cast<int>(GetParam().plain.size()));
  ASSERT_EQ(n, static_cast<int>(GetParam().escaped.size()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), GetParam().escaped);
}

TEST_P(EscapeTable, EscapeCodeModeOneEscapes) {
  Bytes buffer = GetParam().plain;
  buffer.resize(2 * buffer.size() + 1);
  const int n = TavZmdEscapeCode(1, buffer.data(), static_cast<int>(GetParam().plain.size()));
  ASSERT_EQ(n, static_cast<int>(GetParam().escaped.size()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), GetParam().escaped);
}

TEST_P(EscapeTable, UnescapeGivesThePlainBytesBack) {
  Bytes buffer = GetParam().escaped;
  const int n = TavZmdUnescape(buffer.data(), static_cast<int>(buffer.size()));
  ASSERT_EQ(n, static_cast<int>(GetParam().plain.size()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Vectors, EscapeTable, testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnescapeCase {
  const char* name;
  Bytes escaped;
  Bytes plain;
};

// ZDLE before 0x6C and 0x6D stands for 0x7F and 0xFF; in the other pairs bit 0x40 is flipped, so
// 0x41 gives 0x01 and a second ZDLE gives 0x58. A ZDLE with nothing after it is dropped, so 41 18
// leaves one byte.
const UnescapeCase kUnescapeCases[] = {
    {"zrub0", {0x18, 0x6C}, {0x7F}},
    {"zrub1", {0x18, 0x6D}, {0xFF}},
    {"dle", {0x18, 0x50}, {0x10}},
    {"zdle", {0x18, 0x58}, {0x18}},
    {"escaped_letter", {0x18, 0x41}, {0x01}},
    {"zdle_zdle", {0x18, 0x18}, {0x58}},
    {"plain_bytes", {0x01, 0x7F, 0xFF}, {0x01, 0x7F, 0xFF}},
    {"lone_zdle_at_end_dropped", {0x41, 0x18}, {0x41}},
};

class UnescapeTable : public testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeTable, Undoes) {
  Bytes buffer = GetParam().escaped;
  const int n = TavZmdEscapeCode(0, buffer.data(), static_cast<int>(buffer.size()));
  ASSERT_EQ(n, static_cast<int>(GetParam().plain.size()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Vectors, UnescapeTable, testing::ValuesIn(kUnescapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every pair of byte values survives the trip, and the escaped form never
// carries a bare flow-control byte.
TEST(EscapeRoundTrip, EveryBytePair) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const Bytes plain = {static_cast<unsigned char>(a), static_cast<unsigned char>(b)};
      unsigned char buffer[4] = {plain[0], plain[1]};
      const int n = TavZmdEscape(buffer, 2);
      ASSERT_GE(n, 2);
      for (int i = 0; i < n; ++i) {
        // A byte after ZDLE is the changed half of an escape and is skipped. ZDLE itself goes out
        // as 0x18 0x58, so a 0x18 in the output is a prefix and never data. The mask lets one
        // comparison cover a byte and its high-bit twin.
        const bool escapedByte = i > 0 && buffer[i - 1] == ZDLE;
        if (!escapedByte) {
          ASSERT_NE(buffer[i] & 0x7F, 0x11) << a << " " << b;
          ASSERT_NE(buffer[i] & 0x7F, 0x13) << a << " " << b;
        }
      }
      const int back = TavZmdUnescape(buffer, n);
      ASSERT_EQ(Bytes(buffer, buffer + back), plain) << a << " " << b;
    }
  }
}

TEST(EscapeInto, MatchesTheInPlaceForm) {
  Bytes plain;
  // The i >> 3 term shifts the second 256 bytes against the first: i = 0 gives 0 and i = 256 gives
  // 32, so the sequence does not just repeat.
  for (int i = 0; i < 512; ++i) plain.push_back(static_cast<unsigned char>(i * 37 + (i >> 3)));
  Bytes inPlace = plain;
  inPlace.resize(2 * plain.size());
  const int n = TavZmdEscape(inPlace.data(), static_cast<int>(plain.size()));
  Bytes out(2 * plain.size());
  ASSERT_EQ(TavZmdEscapeInto(plain.data(), static_cast<int>(plain.size()), out.data()), n);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + n), Bytes(inPlace.begin(), inPlace.begin() + n));
  // Source and destination are the same buffer here; that works since unescaping never lengthens
  // the data.
  EXPECT_EQ(TavZmdUnescapeInto(out.data(), n, out.data()), static_cast<int>(plain.size()));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + plain.size()), plain);
}

TEST(EscapeMemory, NoScratchLeavesTheInputAsItWas) {
  unsigned char bytes[8] = {0x41, 0x18, 0x42, 0x18, 0x58};
  const Bytes before(bytes, bytes + 8);
  // Allocations fail from here until the call with -1, which ends the failures before the checks
  // run. Both inputs hold a ZDLE, so a success would have changed the bytes: 41 18 42 would grow
  // to four, and 18 58 shrink to one.
  KupDpmFailAllocationsAfter(0);
  const int escaped = TavZmdEscape(bytes, 3);
  const int unescaped = TavZmdUnescape(bytes + 3, 2);
  KupDpmFailAllocationsAfter(-1);
  EXPECT_EQ(escaped, -1);
  EXPECT_EQ(unescaped, -1);
  EXPECT_EQ(Bytes(bytes, bytes + 8), before);
}

}  // namespace
