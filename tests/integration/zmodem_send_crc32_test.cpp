// The sender with TAVZMD_OPT_CRC32: ZBIN32 headers and CRC-32 subpackets
// for a receiver whose ZRINIT offers CANFC32, CRC-16 for any other; and
// with every control byte escaped as well when the receiver asks for it.
#include <gtest/gtest.h>

#include "zmodem_send_wire.h"

namespace itest {
namespace {

// The CRC-32 of ZBIN32 frames, bit by bit: init and final complement,
// reflected polynomial 0xEDB88320.
unsigned Crc32(const Bytes& data) {
  std::uint32_t reg = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    reg ^= b;
    for (int i = 0; i < 8; ++i) reg = reg & 1 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return ~reg;
}

Bytes Lsb(std::uint32_t v) {
  const P4 p = Pos(v);
  return {p[0], p[1], p[2], p[3]};
}

Bytes Bin32Header(unsigned char type, P4 p = {}, bool all = false) {
  const Bytes body{type, p[0], p[1], p[2], p[3]};
  return Concat({{0x2A, 0x18, 'C'}, Escaped(Concat({body, Lsb(Crc32(body))}), all)});
}

Bytes Subpacket32(const Bytes& data, unsigned char end, bool all = false) {
  Bytes covered = data;
  covered.push_back(end);
  return Concat({Escaped(data, all), {0x18, end}, Escaped(Lsb(Crc32(covered)), all)});
}

class ZsCrc32 : public ZmodemSendTest {
 protected:
  void TearDown() override {
    ZmodemSendTest::TearDown();
    TavZmdSetOptions(0);
  }
};

// Receiver ZF0 -> the frames that follow, by the options set here.
struct FramingCase {
  const char* name;
  unsigned options;
  unsigned char zf0;
  bool crc32;
  bool all;
};

class ZsFraming : public ZsCrc32, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(ZsFraming, OfferDataAndEofGoInTheFramingAgreed) {
  const FramingCase& c = GetParam();
  TavZmdSetOptions(c.options);
  const Bytes file = {0x00, 0x01, 0x0D, 0x1F, 0x20, 0x7F, 0x80, 0x8D, 0x9F, 0xA0, 0xFF, 0x18};
  Start("f.bin", file);
  Deliver(HexHeader(ZRINIT, {0, 0, 0, c.zf0}));
  const Bytes info = InfoSubpacket("f.bin", 12);
  const P4 zfileFlags = {0, 0, 5, 1};
  EXPECT_EQ(
      Hex(Step()),
      Hex(c.crc32 ? Concat({Bin32Header(ZFILE, zfileFlags, c.all), Subpacket32(info, ZCRCW, c.all)})
                  : Concat({BinHeader(ZFILE, zfileFlags, c.all), Subpacket(info, ZCRCW, c.all)})));
  Deliver(HexHeader(ZRPOS, Pos(0)));
  EXPECT_EQ(Hex(Step()),
            Hex(c.crc32 ? Bin32Header(ZDATA, Pos(0), c.all) : BinHeader(ZDATA, Pos(0), c.all)));
  EXPECT_EQ(Hex(Step()),
            Hex(Concat({c.crc32 ? Subpacket32(file, ZCRCE, c.all) : Subpacket(file, ZCRCE, c.all),
                        HexHeader(ZEOF, Pos(12))})));
}

INSTANTIATE_TEST_SUITE_P(
    ByOptionsAndZrinit, ZsFraming,
    ::testing::Values(FramingCase{"off_receiver_crc32", 0, 0x23, false, false},
                      FramingCase{"on_receiver_crc32", TAVZMD_OPT_CRC32, 0x23, true, false},
                      FramingCase{"on_receiver_crc16", TAVZMD_OPT_CRC32, 0x03, false, false},
                      FramingCase{"on_receiver_escctl", TAVZMD_OPT_CRC32, 0x63, true, true}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

// ZDATA at 0 as ZBIN32, byte for byte: CRC-32 0x8c92efbc of 0a 00 00 00 00.
TEST_F(ZsCrc32, Zbin32HeaderIsTheTypePositionAndCrc32LowByteFirst) {
  TavZmdSetOptions(TAVZMD_OPT_CRC32);
  Start("h.bin", Pattern(10));
  Deliver(Zrinit());
  Step();
  Deliver(HexHeader(ZRPOS, Pos(0)));
  EXPECT_EQ(Hex(Step()),
            Hex({0x2A, 0x18, 0x43, 0x0A, 0x00, 0x00, 0x00, 0x00, 0xBC, 0xEF, 0x92, 0x8C}));
}

}  // namespace
}  // namespace itest
