// Headers on the wire: the hex and binary forms, and sending the last
// header again.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/alloc_faults.h"
#include "host/port/port.h"
#include "support/bytes.h"
#include "support/memory_port.h"
#include "zmodem/zmodem_frame.h"

namespace {

using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Text;

// A hex header on the wire: lead-in, the fourteen digits, CR LF, XON or not.
Bytes Hex(const char* digits, bool xon) {
  // The fourteen digits are two for the type, eight for P0..P3 and four for the CRC:
  // "0100000c079fdb" is type 01, bytes 00 00 0c 07, CRC 9fdb. With XON the header is 4 + 14 + 2 +
  // 1 = 21 bytes, without it 20. The digits are copied as given, so a table entry in upper case
  // would not match.
  return Concat(
      {{0x2A, 0x2A, 0x18, 0x42}, Text(digits), {0x0D, 0x0A}, xon ? Bytes{0x11} : Bytes{}});
}

// Our port on the in-memory line, keeping NULs as a transfer does.
class Line : public testing::Test {
 protected:
  void SetUp() override { line_.KeepNuls(); }
  // The peer's bytes, all in our receive queue.
  void Feed(const Bytes& bytes) {
    const std::size_t target = line_.port().ReceiveQueued() + bytes.size();
    line_.PeerSends(bytes);
    ASSERT_EQ(line_.port().ReceiveQueued(), target);
  }
  // Everything we have sent since last asked.
  Bytes PeerGets() { return line_.PeerReceives(); }

  testsupport::MemoryPort line_;
};

struct HeaderCase {
  const char* name;
  unsigned char form;
  unsigned char type;
  std::optional<Bytes> fields;  // P0..P3, or none for four zero bytes
  Bytes wire;
};

// The first two rows differ only in passing a null pointer or four zero bytes, and must give the
// same wire. In the binary ZDATA row P0 is 0x11, which goes out as ZDLE and 0x11 ^ 0x40 = 0x51, so
// that header takes eleven bytes where the ZFILE one takes ten.
const HeaderCase kHeaderCases[] = {
    {"zrqinit", ZHEX, ZRQINIT, std::nullopt, Hex("00000000000000", true)},
    {"zrqinit_zero_bytes", ZHEX, ZRQINIT, Bytes{0, 0, 0, 0}, Hex("00000000000000", true)},
    {"first_zrinit", ZHEX, ZRINIT, Bytes{0x00, 0x00, 0x0C, 0x07}, Hex("0100000c079fdb", true)},
    {"answering_zrinit", ZHEX, ZRINIT, Bytes{0x00, 0x00, 0x00, 0x07}, Hex("0100000007dab6", true)},
    {"zfin_without_xon", ZHEX, ZFIN, std::nullopt, Hex("0800000000022d", false)},
    {"zack_without_xon", ZHEX, ZACK, Bytes{0x34, 0x12, 0x00, 0x00}, Hex("033412000025c9", false)},
    {"znak", ZHEX, ZNAK, std::nullopt, Hex("0600000000cd85", true)},
    {"zrpos", ZHEX, ZRPOS, Bytes{0x00, 0x04, 0x00, 0x00}, Hex("090004000074bc", true)},
    {"binary_zdata_escapes_p0",
     ZBIN,
     ZDATA,
     Bytes{0x11, 0x00, 0x00, 0x00},
     {0x2A, 0x18, 0x41, 0x0A, 0x18, 0x51, 0x00, 0x00, 0x00, 0x2B, 0xBD}},
    {"binary_zfile",
     ZBIN,
     ZFILE,
     Bytes{0x00, 0x00, 0x05, 0x01},
     {0x2A, 0x18, 0x41, 0x04, 0x00, 0x00, 0x05, 0x01, 0x66, 0xD2}},
};

class HeaderTable : public Line, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTable, GoesOutAsOneBlock) {
  const HeaderCase& c = GetParam();
  // For a row without fields this vector is empty, and data() of an empty vector need not be null,
  // so the call below chooses nullptr itself.
  Bytes fields = c.fields.value_or(Bytes{});
  EXPECT_EQ(TavZmdSendHeader(c.form, c.type, c.fields ? fields.data() : nullptr), 1);
  EXPECT_EQ(PeerGets(), c.wire);
}

TEST_P(HeaderTable, SentAgainUnchangedWithItsBytes) {
  const HeaderCase& c = GetParam();
  Bytes fields = c.fields.value_or(Bytes{});
  ASSERT_EQ(TavZmdSendHeader(c.form, c.type, c.fields ? fields.data() : nullptr), 1);
  // Drops the first copy, so that the comparison below sees only the repeated one.
  PeerGets();
  // The filler shows that the four bytes are written back even when the header was sent with a
  // null pointer: they must come out as zeros.
  unsigned char area[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // With ZRESEND the type argument has no effect on the wire, and the array is filled with the
  // remembered bytes instead of being read.
  EXPECT_EQ(TavZmdSendHeader(ZRESEND, ZSKIP, area), 1);
  EXPECT_EQ(PeerGets(), c.wire);
  EXPECT_EQ(Bytes(area, area + 4), c.fields.value_or(Bytes{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Vectors, HeaderTable, testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MakeHexHeader, TurnsAnImageIntoLowerCaseDigits) {
  // The ten-byte binary image is expanded in place: its seven bytes from index 3 become the
  // fourteen digits at 4 to 17, so the buffer needs room for all 21.
  unsigned char buffer[21] = {0x2A, 0x18, 0x41, 0x01, 0x00, 0x00, 0x0C, 0x07, 0x9F, 0xDB};
  EXPECT_EQ(TavZmdMakeHexHeader(buffer), 1);
  EXPECT_EQ(Bytes(buffer, buffer + 21), Hex("0100000c079fdb", true));
}

TEST(MakeHexHeader, ZackAndZfinEndAtLineFeed) {
  for (unsigned char type : {ZACK, ZFIN}) {
    unsigned char buffer[21];
    std::memset(buffer, 0x77, sizeof buffer);
    // The same CRC bytes serve both types, since the function only converts what the image holds
    // and computes no CRC.
    const unsigned char image[10] = {0x2A, 0x18, 0x41, type, 0, 0, 0, 0, 0xAB, 0xCD};
    std::memcpy(buffer, image, sizeof image);
    TavZmdMakeHexHeader(buffer);
    EXPECT_EQ(buffer[18], 0x0D);
    EXPECT_EQ(buffer[19], 0x0A);
    EXPECT_EQ(buffer[20], 0x77) << "nothing written past the line feed";
    // The CRC digits start at 4 + 2 + 8 = 14.
    EXPECT_EQ(Bytes(buffer + 14, buffer + 18), Text("abcd"));
  }
}

// The null header must replace the remembered 34 12 00 00, or the repeat would bring back the old
// position.
TEST_F(Line, ResendAfterBytesThenNullRepeatsZeros) {
  unsigned char pos[4] = {0x34, 0x12, 0x00, 0x00};
  ASSERT_EQ(TavZmdSendHeader(ZHEX, ZRPOS, pos), 1);
  ASSERT_EQ(TavZmdSendHeader(ZHEX, ZFIN, nullptr), 1);
  PeerGets();
  unsigned char area[4] = {1, 2, 3, 4};
  ASSERT_EQ(TavZmdSendHeader(ZRESEND, 0, area), 1);
  EXPECT_EQ(PeerGets(), Hex("0800000000022d", false));
  EXPECT_EQ(Bytes(area, area + 4), (Bytes{0, 0, 0, 0}));
}

TEST_F(Line, ResendTwiceStaysTheSame) {
  unsigned char pos[4] = {0x00, 0x04, 0x00, 0x00};
  ASSERT_EQ(TavZmdSendHeader(ZHEX, ZRPOS, pos), 1);
  unsigned char area[4];
  ASSERT_EQ(TavZmdSendHeader(ZRESEND, 0, area), 1);
  ASSERT_EQ(TavZmdSendHeader(ZRESEND, 0, area), 1);
  // One copy from the first send and one from each repeat, as a repeat leaves the remembered
  // header as it was.
  const Bytes one = Hex("090004000074bc", true);
  EXPECT_EQ(PeerGets(), Concat({one, one, one}));
}

TEST_F(Line, NoMemoryForTheLastHeaderSendsNothing) {
  // A header with null bytes frees the block, so the next one must allocate.
  ASSERT_EQ(TavZmdSendHeader(ZHEX, ZFIN, nullptr), 1);
  PeerGets();
  KupDpmFailAllocationsAfter(0);
  const int result = TavZmdSendHeader(ZHEX, ZRQINIT, nullptr);
  // Put back before the checks, so that they and later tests run without forced failures.
  KupDpmFailAllocationsAfter(-1);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(PeerGets().empty());
}

TEST(SendHeaderWithoutPort, StillReportsHandedOver) {
  // The port's answer is not examined: a dead line is found by time-outs.
  host::Port::SetCurrent(nullptr);
  // So 1 means the header was built and passed on, not that it reached the line; 0 is the answer
  // when memory runs out.
  EXPECT_EQ(TavZmdSendHeader(ZHEX, ZRQINIT, nullptr), 1);
}

}  // namespace
