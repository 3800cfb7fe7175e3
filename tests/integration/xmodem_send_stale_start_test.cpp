// XMODEM send against a scripted receiver: start bytes that were sent before
// the receiver could have seen block 1 are no answers, so they draw nothing.
#include <gtest/gtest.h>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"

namespace itest {
namespace {

Bytes Data(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 11 + 3);
  return b;
}

class XmodemSendStaleStart : public TransferFixture {
 protected:
  const Bytes file_ = Data(300);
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
      {&kXmodemEntries[4], {'C', 'C', 'C'}, true},
      {&kXmodemEntries[3], {NAK, NAK, NAK}, false},
      {&kXmodemEntries[5], {NAK, NAK}, false},
      {&kXmodemEntries[4], {'C', 'C', NAK}, false},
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
  ASSERT_EQ(StartXmodem(kXmodemEntries[4], "out.bin", file_), 1);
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
