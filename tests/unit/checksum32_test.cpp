// The CRC-32 register over a buffer: the sliced form must leave the register
// exactly where the one-byte steps leave it, whatever the length, alignment
// and split, since a subpacket's data and its end byte arrive in two calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "support/bytes.h"
#include "xmodem/checksum.h"
#include "xmodem/crc32_fold.h"

namespace {

using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Text;

std::uint32_t ByteFold(const unsigned char* data, int length, std::uint32_t reg) {
  for (int i = 0; i < length; ++i) reg = TavZmdCrc32Byte(data[i], reg);
  return reg;
}

Bytes Random(std::size_t size, std::mt19937* random) {
  Bytes data(size);
  for (auto& b : data) b = static_cast<unsigned char>((*random)());
  return data;
}

Bytes Wire(std::uint32_t crc) {
  return {static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
          static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
}

struct Crc32Case {
  const char* name;
  Bytes data;  // a subpacket's data and end byte, or a plain check text
  Bytes wire;  // register from all ones, complemented, least significant byte first
};

// Values of the common CRC-32, worked out apart from this code.
const Crc32Case kCrc32Cases[] = {
    {"digits", Text("123456789"), {0x26, 0x39, 0xF4, 0xCB}},
    {"fox", Text("The quick brown fox jumps over the lazy dog"), {0x39, 0xA3, 0x4F, 0x41}},
    {"subpacket_zcrcw", {0x01, 0x02, 0x03, 0x6B}, {0x04, 0x87, 0x31, 0x6B}},
    {"subpacket_zcrce_empty", {0x68}, {0xE7, 0x06, 0x6B, 0x91}},
    {"zeros_1024_zcrcw", Concat({Bytes(1024, 0), {0x6B}}), {0x3D, 0xEF, 0x5B, 0xD4}},
};

class Crc32Table : public testing::TestWithParam<Crc32Case> {};

TEST_P(Crc32Table, DataThenEndByteGoesOnTheWire) {
  const Bytes& data = GetParam().data;
  const int data_length = static_cast<int>(data.size()) - 1;
  std::uint32_t reg = TavZmdCrc32Buffer(data.data(), data_length, 0xFFFFFFFFu);
  reg = TavZmdCrc32Buffer(data.data() + data_length, 1, reg);
  EXPECT_EQ(Wire(~reg), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Crc32Table, testing::ValuesIn(kCrc32Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Crc32Buffer, CommonCheckValue) {
  const Bytes digits = Text("123456789");
  EXPECT_EQ(~TavZmdCrc32Buffer(digits.data(), 9, 0xFFFFFFFFu), 0xCBF43926u);
}

TEST(Crc32Buffer, NothingLeavesTheRegister) {
  const unsigned char byte = 0x55;
  for (std::uint32_t reg : {0u, 0xFFFFFFFFu, 0x12345678u}) {
    EXPECT_EQ(TavZmdCrc32Buffer(&byte, 0, reg), reg);
  }
}

// Every length to 200 (each tail of the sixteen-byte steps, several times),
// odd lengths around the step and the subpacket sizes, and large ones; each
// at every start address modulo sixteen and from a random register.
TEST(Crc32Buffer, MatchesByteStepsAtEveryLengthAndAlignment) {
  std::mt19937 random(7);
  const Bytes data = Random(70000, &random);
  std::vector<int> lengths;
  for (int n = 0; n <= 200; ++n) lengths.push_back(n);
  for (int n : {255, 255, 1023, 1024, 1025, 4097, 8191, 8192, 8193, 65537}) {
    lengths.push_back(n);
  }
  for (int length : lengths) {
    for (int start = 0; start < 16; ++start) {
      const std::uint32_t reg = static_cast<std::uint32_t>(random());
      const unsigned char* at = data.data() + start;
      ASSERT_EQ(TavZmdCrc32Buffer(at, length, reg), ByteFold(at, length, reg))
          << length << " from " << start;
    }
  }
}

// Fed in two pieces at any split, the register ends where one call leaves it.
TEST(Crc32Buffer, ContinuesTheRegisterAcrossSplits) {
  std::mt19937 random(11);
  const Bytes data = Random(300, &random);
  const int length = static_cast<int>(data.size());
  const std::uint32_t whole = TavZmdCrc32Buffer(data.data(), length, 0xFFFFFFFFu);
  ASSERT_EQ(whole, ByteFold(data.data(), length, 0xFFFFFFFFu));
  for (int split = 0; split <= length; ++split) {
    const std::uint32_t first = TavZmdCrc32Buffer(data.data(), split, 0xFFFFFFFFu);
    ASSERT_EQ(TavZmdCrc32Buffer(data.data() + split, length - split, first), whole) << split;
  }
}

// The folding itself, where the machine has it, on every whole number of
// blocks it takes up to a few kilobytes, from every start address modulo 16.
TEST(Crc32Fold, MatchesByteStepsWhereAvailable) {
  if (!TavZmdCrc32FoldAvailable()) GTEST_SKIP() << "no carry-less multiplication here";
  std::mt19937 random(13);
  const Bytes data = Random(9000, &random);
  for (int length = 64; length <= 8192; length += length < 512 ? 16 : 496) {
    for (int start = 0; start < 16; ++start) {
      const std::uint32_t reg = static_cast<std::uint32_t>(random());
      const unsigned char* at = data.data() + start;
      ASSERT_EQ(TavZmdCrc32Fold(at, length, reg), ByteFold(at, length, reg))
          << length << " from " << start;
    }
  }
  const Bytes zeros(64, 0);
  EXPECT_EQ(TavZmdCrc32Fold(zeros.data(), 64, 0), 0u);
}

// Longer texts, worked out apart from this code: the folding path and a tail.
TEST(Crc32Buffer, CheckValuesOfLongerTexts) {
  Bytes digits8;
  for (int i = 0; i < 8; ++i) digits8 = Concat({digits8, Text("123456789")});
  EXPECT_EQ(~TavZmdCrc32Buffer(digits8.data(), 72, 0xFFFFFFFFu), 0x8811A440u);
  Bytes counting(1024);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(~TavZmdCrc32Buffer(counting.data(), 1024, 0xFFFFFFFFu), 0xB70B4C26u);
}

}  // namespace
