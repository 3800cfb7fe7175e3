// What the peer said before it hung up is still its word: an engine that
// takes one reply byte per notification gets the final ACK even when the
// line's end is seen before that notification is handled.
#include <gtest/gtest.h>

#include "platform/loop.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"

namespace itest {
namespace {

using CarrierDrain = TransferFixture;

TEST_F(CarrierDrain, TheLastAckBeforeTheHangUpCompletesTheSend) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[4], "empty.bin", {}), 1);
  PeerSend({'C'});
  ASSERT_TRUE(ExpectPeerReceives({EOT}));
  // A stray byte and the ACK arrive together, and the line goes at once.
  PeerSend({'x', ACK});
  win::Loop::Get().Pump();
  ClosePeer();
  ASSERT_TRUE(RunUntilTransferEnds());
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
}

}  // namespace
}  // namespace itest
