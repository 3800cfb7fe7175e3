// A frame end that lost its ZDLE runs two subpackets together, and with the
// 16-bit CRC, which starts from zero, the pair still checks: the first one's
// end byte and CRC would be written into the file as data. The receiver
// must take such a run for damage and ask for the data again.
#include <gtest/gtest.h>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Bin;
using zwire::Pattern;
using zwire::Pos;
using zwire::Sub;
using ZrMerged = ZReceiveTest;

// Sub() without the ZDLE before its end byte.
Bytes SubWithoutFrameEndZdle(const Bytes& data, unsigned char end) {
  Bytes wire = Sub(data, end);
  const std::size_t zdleAt = zwire::Escape(data).size();
  EXPECT_EQ(wire[zdleAt], 0x18);
  wire.erase(wire.begin() + static_cast<std::ptrdiff_t>(zdleAt));
  return wire;
}

TEST_F(ZrMerged, SubpacketsRunTogetherAreAskedForAgain) {
  const Bytes file = Pattern(4096);
  Start();
  OfferAndExpect("m.bin", 4096);
  PeerSend(Bin(ZDATA, Pos(0)));
  ASSERT_TRUE(RunUntilState(ZR_ZDATA));
  PeerSend(Sub(Slice(file, 0, 1024), 'i'));
  ASSERT_TRUE(RunUntil([] { return TavZmdData.lDoneSize == 1024; }, 5s));
  PeerSend(Concat(
      {SubWithoutFrameEndZdle(Slice(file, 1024, 1024), 'i'), Sub(Slice(file, 2048, 1024), 'i')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(1024))));
  EXPECT_EQ(TavZmdData.lDoneSize, 1024);
  // The sender goes on from there and the file arrives whole.
  PeerSend(Concat({Bin(ZDATA, Pos(1024)), Sub(Slice(file, 1024, 1024), 'i'),
                   Sub(Slice(file, 2048, 1024), 'i'), Sub(Slice(file, 3072, 1024), 'h')}));
  ASSERT_TRUE(RunUntil([] { return TavZmdData.lDoneSize == 4096; }, 5s));
  PeerSend(zwire::Hex(ZEOF, Pos(4096)));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("m.bin")), file);
}

// Data that holds an end byte followed by the CRC of what precedes it looks
// the same; sent again to the same place, it is taken.
TEST_F(ZrMerged, DataThatOnlyLooksRunTogetherIsTakenWhenSentAgain) {
  Bytes first = Pattern(1000);
  first.push_back('i');
  const std::uint16_t reg = zwire::Crc16(first);
  const Bytes data =
      Concat({first,
              {static_cast<unsigned char>(reg >> 8), static_cast<unsigned char>(reg & 0xFF)},
              Pattern(1045)});
  Start();
  OfferAndExpect("l.bin", static_cast<long>(data.size()));
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(data, 'h')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(data, 'h')}));
  ASSERT_TRUE(RunUntil([&] { return TavZmdData.lDoneSize == static_cast<long>(data.size()); }, 5s));
  PeerSend(zwire::Hex(ZEOF, Pos(static_cast<std::uint32_t>(data.size()))));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("l.bin")), data);
}

}  // namespace
}  // namespace itest
