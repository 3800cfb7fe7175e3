// XMODEM send against a scripted receiver: start bytes that were sent before
// the receiver could have seen block 1 are no answers, so they draw nothing.
#include <gtest/gtest.h>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "support/xmodem_wire.h"

namespace itest {
namespace {

class XmodemSendStaleStart : public TransferFixture {
 protected:
  const Bytes file_ = Data(300, 3, 11);
  Bytes Block(unsigned n, bool crc) {
    return XmodemBlock(n, Slice(file_, (n - 1) * 128, 128), crc);
  }
  // Nothing more goes out, then an ACK draws exactly block 2.
  void ExpectSilenceThenBlock2(bool crc) {
    RunFor(2s);
    EXPECT_TRUE(PeerReceived().empty()) << Hex(PeerReceived());
    PeerSend({ACK});
    ASSERT_TRUE(ExpectPeerReceives(Block(2, crc)));
    RunFor(1s);
    EXPECT_TRUE(PeerReceived().empty()) << Hex(PeerReceived());
  }
};

TEST_F(XmodemSendStaleStart, StartBytesWaitingBehindTheOpeningDrawNothing) {
  // The receiver asked several times before the sender was there; the last
  // start byte gives the form it expects now.
  const struct {
    const XmodemEntry* entry;
    Bytes waiting;
    bool crc;
  } cases[] = {
      {&XsCrc(), {'C', 'C', 'C'}, true},
      {&XsSum(), {NAK, NAK, NAK}, false},
      {&Xs1K(), {NAK, NAK}, false},
      {&XsCrc(), {'C', 'C', NAK}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry->name) + " " + Hex(c.waiting));
    TearDown();
    SetUp();
    ASSERT_EQ(StartXmodem(*c.entry, "out.bin", file_), 1);
    RunTicks(2);
    PeerSend(c.waiting);
    ASSERT_TRUE(ExpectPeerReceives(Block(1, c.crc)));
    ExpectSilenceThenBlock2(c.crc);
  }
}

TEST_F(XmodemSendStaleStart, AStartByteCrossingBlockOneDrawsNothing) {
  ASSERT_EQ(StartXmodem(XsCrc(), "out.bin", file_), 1);
  RunTicks(2);
  PeerSend({'C'});
  ASSERT_TRUE(ExpectPeerReceives(Block(1, true)));
  // Sent before block 1 reached the receiver.
  RunFor(200ms);
  PeerSend({'C'});
  ExpectSilenceThenBlock2(true);
}

}  // namespace
}  // namespace itest
