// The 8-bit sum, CRC-16, the file CRC-32 and the byte conversions.
#include "xmodem/checksum.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/alloc_faults.h"
#include "platform/file_faults.h"
#include "support/bytes.h"

namespace {

using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Text;

// These tests hold the checksum routines to fixed values and to their own one-byte steps.
// Parameterised tables feed short byte strings to the 8-bit sum and CRC-16 and compare the bytes
// that would travel on the wire. The fixture further down writes real files, opens them through
// the platform layer and checks the file CRC-32 together with the file position it leaves behind.
// Injected read and allocation failures must be switched off again, because they are set outside
// the fixture.
Bytes Repeat(unsigned char value, int count) { return Bytes(count, value); }

struct SumCase {
  const char* name;
  Bytes block;  // data, then the sum byte
  // The exact return value expected: 1 when the last byte equals the low eight bits of the sum of
  // the bytes before it, 0 otherwise.
  int match;
};

// The digits add up to 0x1DD, so only 0xDD matches. 128 times 0x1A is 0xD00, which leaves 0x00;
// the 0x0D case offers the carried part and must fail. 128 times 0xFF is 0x7F80, which leaves
// 0x80. A lone zero byte is a valid sum of no data, while a block without even a sum byte is
// refused.
const SumCase kSumCases[] = {
    {"digits", Concat({Text("123456789"), {0xDD}}), 1},
    {"digits_wrong_sum", Concat({Text("123456789"), {0xDC}}), 0},
    {"eofs_wrap_to_zero", Concat({Repeat(0x1A, 128), {0x00}}), 1},
    {"eofs_not_unwrapped", Concat({Repeat(0x1A, 128), {0x0D}}), 0},
    {"high_bytes_wrap", Concat({Repeat(0xFF, 128), {0x80}}), 1},
    {"no_data", {0x00}, 1},
    {"nothing", {}, 0},
};

class SumTable : public testing::TestWithParam<SumCase> {};

TEST_P(SumTable, ChecksTheTrailingSum) {
  const Bytes& block = GetParam().block;
  EXPECT_EQ(TavZmdSumCheck(block.data(), static_cast<int>(block.size())), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Vectors, SumTable, testing::ValuesIn(kSumCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Crc16Case {
  const char* name;
  Bytes data;
  Bytes wire;  // the result stored little-endian: high byte of the CRC first
};

// The register starts at zero, so zero bytes leave it there, however many there are. The subpacket
// cases include the end byte in the data because the CRC covers it too.
const Crc16Case kCrc16Cases[] = {
    {"digits", Text("123456789"), {0x31, 0xC3}},
    {"nothing", {}, {0x00, 0x00}},
    {"five_zeros", Repeat(0, 5), {0x00, 0x00}},
    {"first_zrinit", {0x01, 0x00, 0x00, 0x0C, 0x07}, {0x9F, 0xDB}},
    {"zfin", {0x08, 0x00, 0x00, 0x00, 0x00}, {0x02, 0x2D}},
    {"subpacket_zcrcw", {0x01, 0x02, 0x03, 0x6B}, {0x90, 0x4A}},
    {"subpacket_zcrce_empty", {0x68}, {0xED, 0xAE}},
};

class Crc16Table : public testing::TestWithParam<Crc16Case> {};

TEST_P(Crc16Table, GoesOnTheWireHighByteFirst) {
  const Bytes& data = GetParam().data;
  const std::uint16_t crc = TavZmdCrc16(data.data(), static_cast<int>(data.size()));
  // Split by shifts rather than copied from memory, so the expected order holds whatever the byte
  // order of the machine running the test.
  const Bytes stored = {static_cast<unsigned char>(crc & 0xFF),
                        static_cast<unsigned char>(crc >> 8)};
  EXPECT_EQ(stored, GetParam().wire);
}

// The byte steps keep the CRC in its natural order, unlike the whole-buffer result: for the digits
// the register is 0x31C3, and the wire bytes 0x31, 0xC3 are joined high byte first to match.
TEST_P(Crc16Table, ByteStepsGiveTheRegister) {
  std::uint32_t reg = 0;
  for (unsigned char b : GetParam().data) reg = TavZmdCrc16Byte(b, reg);
  EXPECT_EQ(reg, static_cast<std::uint32_t>(GetParam().wire[0] << 8 | GetParam().wire[1]));
}

INSTANTIATE_TEST_SUITE_P(Vectors, Crc16Table, testing::ValuesIn(kCrc16Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Crc16, DigitsReturnExchangedBytes) {
  const Bytes digits = Text("123456789");
  EXPECT_EQ(TavZmdCrc16(digits.data(), 9), 0xC331);
}

// The whole-buffer form folds several bytes per step; it must agree with
// the one-byte steps at every length and alignment.
TEST(Crc16, BufferFormMatchesByteSteps) {
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 151 + 7);
  for (int start = 0; start < 8; ++start) {
    // Lengths 0 to 8 are each tried, then the gaps widen: 10, 12, 14, 16, 19 and so on. The bound
    // counts the start offset as well, so no run reads past the 300 bytes.
    for (int length = 0; length + start <= static_cast<int>(data.size());
         length += 1 + length / 8) {
      std::uint32_t reg = 0;
      for (int i = 0; i < length; ++i) reg = TavZmdCrc16Byte(data[start + i], reg);
      // Exchanges the two bytes of the register, since the buffer form returns them swapped:
      // 0x31C3 becomes 0xC331.
      const std::uint16_t expected = static_cast<std::uint16_t>(((reg & 0xFF) << 8) | (reg >> 8));
      ASSERT_EQ(TavZmdCrc16(data.data() + start, length), expected) << start << " " << length;
    }
  }
}

// From a zero register one step must yield the table entry for that byte. The loop only proves
// that steps and tables agree with each other; the fixed entries below tie them to the polynomials
// 0x1021 and, bit-reversed, 0xEDB88320.
TEST(CrcTables, EntriesAreTheCrcOfTheirIndex) {
  for (std::uint32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(TavZmdCrc16Byte(static_cast<unsigned char>(i), 0), kCrc16Table[i]);
    EXPECT_LT(kCrc16Table[i], 0x10000u);
    EXPECT_EQ(TavZmdCrc32Byte(static_cast<unsigned char>(i), 0), kCrc32Table[i]);
  }
  EXPECT_EQ(kCrc16Table[1], 0x1021u);
  EXPECT_EQ(kCrc16Table[128], 0x9188u);
  EXPECT_EQ(kCrc16Table[255], 0x1EF0u);
  EXPECT_EQ(kCrc32Table[1], 0x77073096u);
  EXPECT_EQ(kCrc32Table[128], 0xEDB88320u);
  EXPECT_EQ(kCrc32Table[255], 0x2D02EF8Du);
}

// The step function applies neither the all-ones start nor the final complement; both are left to
// the caller.
TEST(Crc32Byte, CommonCrc32WithItsInitAndFinalXor) {
  std::uint32_t reg = 0xFFFFFFFFu;
  for (unsigned char b : Text("123456789")) reg = TavZmdCrc32Byte(b, reg);
  EXPECT_EQ(~reg, 0xCBF43926u);
}

struct ConversionCase {
  std::uint32_t value;
  unsigned char bytes[4];
};

const ConversionCase kConversions[] = {
    {0x00000000, {0x00, 0x00, 0x00, 0x00}}, {0x00001234, {0x34, 0x12, 0x00, 0x00}},
    {0x11223344, {0x44, 0x33, 0x22, 0x11}}, {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    {0x80000001, {0x01, 0x00, 0x00, 0x80}},
};

TEST(Conversions, LeastSignificantByteFirstBothWays) {
  for (const auto& c : kConversions) {
    // Filled with a pattern that is in no case, so a byte left unwritten shows up even when zero
    // is expected.
    unsigned char bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    TavZmdLongToBytes(c.value, bytes);
    EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes(c.bytes, c.bytes + 4)) << std::hex << c.value;
    std::uint32_t value = 0x5A5A5A5A;
    TavZmdBytesToLong(&value, c.bytes);
    EXPECT_EQ(value, c.value);
  }
}

// Files in a fresh directory under /tmp, removed at the end.
class FileCrc : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tavzmd-crc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (win::HFILE f : open_) win::_lclose(f);
    std::filesystem::remove_all(dir_);
  }
  win::HFILE Open(const Bytes& content) {
    // The number of files opened so far makes each name unique within the test's directory.
    const std::string path = dir_ + "/f" + std::to_string(open_.size());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
    win::OFSTRUCT of{};
    const win::HFILE f = win::OpenFile(path.c_str(), &of, win::OF_READ);
    EXPECT_NE(f, win::HFILE_ERROR);
    // Recorded so that TearDown closes it before the directory is removed; tests must not close it
    // themselves.
    open_.push_back(f);
    return f;
  }
  // Seeking zero bytes from the current position returns the offset without moving it.
  static long Position(win::HFILE f) { return win::_llseek(f, 0, win::FILE_CURRENT); }

  std::string dir_;
  std::vector<win::HFILE> open_;
};

// The answer a ZCRC request gets: the complemented result, little-endian.
Bytes Answer(std::uint32_t result) {
  unsigned char bytes[4];
  TavZmdLongToBytes(~result, bytes);
  return Bytes(bytes, bytes + 4);
}

TEST_F(FileCrc, DigitsFile) {
  const win::HFILE f = Open(Text("123456789"));
  const std::uint32_t result = TavZmdCrc32(f);
  EXPECT_EQ(result, 0x882DFD2Du);  // register 0x2DFD2D88, bytes reversed
  // The complement of 0x882DFD2D is 0x77D202D2, sent from its lowest byte up.
  EXPECT_EQ(Answer(result), (Bytes{0xD2, 0x02, 0xD2, 0x77}));
  EXPECT_EQ(Position(f), 0);
}

TEST_F(FileCrc, EmptyFileGivesZeroAtPositionZero) {
  const win::HFILE f = Open({});
  EXPECT_EQ(TavZmdCrc32(f), 0u);
  EXPECT_EQ(Position(f), 0);
}

// The CRC covers the whole file wherever the position stood, so it must rewind before reading as
// well as after.
TEST_F(FileCrc, SameFromTheMiddleAndLeftAtTheStart) {
  const win::HFILE f = Open(Text("123456789"));
  ASSERT_EQ(win::_llseek(f, 5, win::FILE_BEGIN), 5);
  EXPECT_EQ(TavZmdCrc32(f), 0x882DFD2Du);
  EXPECT_EQ(Position(f), 0);
}

// Longer than two scratch chunks, so the register carries across reads.
TEST_F(FileCrc, SeveralChunks) {
  Bytes content(25000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>(i * 7);
  // The file CRC starts its register at zero, not at all ones as the common CRC-32 does.
  std::uint32_t reg = 0;
  for (unsigned char b : content) reg = TavZmdCrc32Byte(b, reg);
  const std::uint32_t reversed =
      (reg >> 24) | ((reg >> 8) & 0xFF00) | ((reg << 8) & 0xFF0000) | (reg << 24);
  const win::HFILE f = Open(content);
  ASSERT_EQ(win::_llseek(f, 12345, win::FILE_BEGIN), 12345);
  EXPECT_EQ(TavZmdCrc32(f), reversed);
  EXPECT_EQ(Position(f), 0);
}

// A failing read ends the pass (no endless retry) with the CRC of what was
// read, here nothing, and the file is still put back at its start.
TEST_F(FileCrc, ReadErrorEndsThePass) {
  const win::HFILE f = Open(Text("123456789"));
  // Moved off the start first, so that ending at zero proves a rewind and not merely a file that
  // was never touched.
  ASSERT_EQ(win::_llseek(f, 3, win::FILE_BEGIN), 3);
  win::SetFileFaultForTests(f, true, false);
  EXPECT_EQ(TavZmdCrc32(f), 0u);
  // Lifted before the position is checked, so the fault covers the CRC pass alone.
  win::SetFileFaultForTests(0, false, false);
  EXPECT_EQ(Position(f), 0);
}

// Without its buffer the pass returns 0, the same value an empty file gives, so the result alone
// cannot tell a caller which happened.
TEST_F(FileCrc, NoScratchMemoryReadsNothing) {
  const win::HFILE f = Open(Text("123456789"));
  KupDpmFailAllocationsAfter(0);
  const std::uint32_t result = TavZmdCrc32(f);
  // Allocation works again before any check runs; the setting would otherwise outlast this test.
  KupDpmFailAllocationsAfter(-1);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(Position(f), 0);
}

}  // namespace
