// TAVZMD_OPT_ESCAPE_ALL: the receiver's ZRINIT asks for every control byte
// escaped (ESCCTL), and the sender escapes every one whatever the receiver
// asked.
#include <gtest/gtest.h>

#include "zmodem_receive_wire.h"
#include "zmodem_send_wire.h"

namespace itest {
namespace {

// The options -> the two ZRINITs, byte for byte: the first (ZF1 0x0C) and
// the one that answers ZRQINIT and ZEOF.
struct ZrinitCase {
  const char* name;
  unsigned options;
  const char* first;
  const char* answer;
};

class ZrinitFlags : public ZReceiveTest, public ::testing::WithParamInterface<ZrinitCase> {
 protected:
  void TearDown() override {
    if (TavZmdData.hWnd) win::DestroyWindow(TavZmdData.hWnd);
    TavZmdSetOptions(0);
    ZReceiveTest::TearDown();
  }
};

Bytes Wire(const std::string& digits) {
  const std::string text =
      "**\x18"
      "B" +
      digits + "\r\n\x11";
  return Bytes(text.begin(), text.end());
}

TEST_P(ZrinitFlags, BothZrinitsCarryTheOptionsFlags) {
  const ZrinitCase& c = GetParam();
  TavZmdSetOptions(c.options);
  ASSERT_EQ(TavZmdZMODEM_R(caller_, dir_.c_str(), 0, 0), 1);
  ASSERT_TRUE(ExpectPeerReceives(Wire(c.first)));
  PeerSend(zwire::Hex(ZRQINIT));
  ASSERT_TRUE(ExpectPeerReceives(Wire(c.answer)));
}

INSTANTIATE_TEST_SUITE_P(
    ByOptions, ZrinitFlags,
    ::testing::Values(ZrinitCase{"none", 0, "0100000c079fdb", "0100000007dab6"},
                      ZrinitCase{"crc32", TAVZMD_OPT_CRC32, "0100000c27bbb9", "0100000027fed4"},
                      ZrinitCase{"escape_all", TAVZMD_OPT_ESCAPE_ALL, "0100000c47d71f",
                                 "01000000479272"},
                      ZrinitCase{"both", TAVZMD_OPT_CRC32 | TAVZMD_OPT_ESCAPE_ALL, "0100000c67f37d",
                                 "0100000067b610"}),
    [](const ::testing::TestParamInfo<ZrinitCase>& info) { return info.param.name; });

class ZsEscapeAll : public ZmodemSendTest {
 protected:
  void TearDown() override {
    ZmodemSendTest::TearDown();
    TavZmdSetOptions(0);
  }
};

// A receiver that did not ask (ZF0 CANFDX | CANOVIO) still gets every
// control byte, 0x00-0x1F and 0x80-0x9F, as ZDLE and the byte XOR 0x40,
// and every other byte as it is.
TEST_F(ZsEscapeAll, EveryControlByteIsEscapedWhenOurOptionAsks) {
  TavZmdSetOptions(TAVZMD_OPT_ESCAPE_ALL);
  Bytes file(256);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<unsigned char>(i);
  Start("all.bin", file);
  Deliver(HexHeader(ZRINIT, {0, 0, 0, 0x03}));
  EXPECT_EQ(Hex(Step()), Hex(Concat({BinHeader(ZFILE, {0, 0, 5, 1}, true),
                                     Subpacket(InfoSubpacket("all.bin", 256), ZCRCW, true)})));
  Deliver(HexHeader(ZRPOS, Pos(0)));
  EXPECT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(0), true)));
  const Bytes sent = Step();
  Bytes data;
  for (unsigned b = 0; b < 256; ++b) {
    if ((b & 0x60) == 0) {
      data.insert(data.end(), {0x18, static_cast<unsigned char>(b ^ 0x40)});
    } else {
      data.push_back(static_cast<unsigned char>(b));
    }
  }
  EXPECT_EQ(Hex(Slice(sent, 0, data.size())), Hex(data));
  EXPECT_EQ(Hex(sent), Hex(Concat({Subpacket(file, ZCRCE, true), HexHeader(ZEOF, Pos(256))})));
}

TEST_F(ZsEscapeAll, WithoutTheOptionAReceiverThatDidNotAskGetsTheFixedSet) {
  const Bytes file = {0x00, 0x01, 0x0D, 0x1F, 0x80, 0x9F};
  Start("few.bin", file);
  Deliver(HexHeader(ZRINIT, {0, 0, 0, 0x03}));
  Step();
  Deliver(HexHeader(ZRPOS, Pos(0)));
  Step();
  EXPECT_EQ(Hex(Step()), Hex(Concat({Subpacket(file, ZCRCE), HexHeader(ZEOF, Pos(6))})));
}

}  // namespace
}  // namespace itest
