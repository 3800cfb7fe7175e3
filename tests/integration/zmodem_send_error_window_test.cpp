// The ZMODEM sender after an error on a line that holds much in flight:
// what it sends is bounded until the receiver acknowledges it, a repeat of
// the request it has just answered is not answered again, subpackets
// shrink while errors repeat, and a clean run brings the full stream back.
#include <gtest/gtest.h>

#include "zmodem_send_wire.h"

namespace itest {
namespace {

class ZmodemSendAfterError : public ZmodemSendTest {
 protected:
  // The stream is running from 0; the receiver then asks for `at`.
  void StreamThenError(std::uint32_t at) {
    OfferAndPosition("w.bin", file_, 0);
    ASSERT_EQ(Hex(Step()), Hex(Concat({Subpacket(Slice(file_, 0, 1024), ZCRCG),
                                       Subpacket(Slice(file_, 1024, 1024), ZCRCG),
                                       Subpacket(Slice(file_, 2048, 1024), ZCRCG)})));
    Deliver(HexHeader(ZRPOS, Pos(at)));
  }
  // Subpackets ended ZCRCQ of `length` bytes each, from `from` to `to`.
  Bytes Acked(std::size_t from, std::size_t to, std::size_t length = 1024) const {
    Bytes out;
    for (std::size_t at = from; at < to; at += length) {
      out = Concat({out, Subpacket(Slice(file_, at, length), ZCRCQ)});
    }
    return out;
  }
  const Bytes file_ = Pattern(100000);
};

TEST_F(ZmodemSendAfterError, WhatIsInFlightAfterAnErrorWaitsForAcknowledgements) {
  StreamThenError(2048);
  EXPECT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(2048))));
  EXPECT_EQ(Hex(Step()), Hex(Acked(2048, 5120)));
  EXPECT_EQ(Hex(Step()), Hex(Acked(5120, 6144)));
  EXPECT_TRUE(Step().empty());  // four subpackets unacknowledged: the limit
  Deliver(HexHeader(ZACK, Pos(4096)));
  EXPECT_EQ(Hex(Step()), Hex(Acked(6144, 8192)));
  EXPECT_TRUE(Step().empty());
}

TEST_F(ZmodemSendAfterError, ARepeatOfTheRequestJustAnsweredIsNotAnsweredAgain) {
  StreamThenError(2048);
  Step();
  Step();
  RunFor(50ms);
  TakePeerReceived();
  Deliver(HexHeader(ZRPOS, Pos(2048)));  // sent before our restart reached the receiver
  EXPECT_TRUE(Step().empty());
  EXPECT_EQ(TavZmdCurrentResult().retries, 1u);
}

TEST_F(ZmodemSendAfterError, ARequestBehindAnAcknowledgementIsStale) {
  StreamThenError(2048);
  Step();
  Step();
  Deliver(HexHeader(ZACK, Pos(4096)));
  EXPECT_EQ(Hex(Step()), Hex(Acked(5120, 8192)));
  Deliver(HexHeader(ZRPOS, Pos(3072)));
  EXPECT_TRUE(Step().empty());
}

TEST_F(ZmodemSendAfterError, RepeatedErrorsShortenTheSubpacketsAndACleanRunRestoresThem) {
  StreamThenError(2048);
  Step();
  Step();
  RunFor(2s);
  TakePeerReceived();
  Deliver(HexHeader(ZRPOS, Pos(2048)));  // the restart itself was damaged
  EXPECT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(2048))));
  EXPECT_EQ(Hex(Step()), Hex(Acked(2048, 3584, 512)));
  RunFor(2s);
  TakePeerReceived();
  Deliver(HexHeader(ZRPOS, Pos(2560)));
  EXPECT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(2560))));
  EXPECT_EQ(Hex(Step()), Hex(Acked(2560, 3328, 256)));
  // Acknowledged as it goes, 32 KiB past the last error: the full stream.
  auto at = static_cast<std::size_t>(TavZmdData.lDoneSize);
  while (at - 2560 < 32768) {
    Deliver(HexHeader(ZACK, Pos(static_cast<std::uint32_t>(at))));
    ASSERT_FALSE(Step().empty());
    at = static_cast<std::size_t>(TavZmdData.lDoneSize);
  }
  Deliver(HexHeader(ZACK, Pos(static_cast<std::uint32_t>(at))));
  EXPECT_EQ(Hex(Step()), Hex(Concat({Subpacket(Slice(file_, at, 1024), ZCRCG),
                                     Subpacket(Slice(file_, at + 1024, 1024), ZCRCG),
                                     Subpacket(Slice(file_, at + 2048, 1024), ZCRCG)})));
}

// Without acknowledgements the stream starts again from the last one, a
// bounded number of times.
TEST_F(ZmodemSendAfterError, AReceiverThatNeverAcknowledgesIsGivenUpOn) {
  StreamThenError(2048);
  Step();
  ASSERT_TRUE(RunUntilTransferEnds(300s));
  const Bytes got = TakePeerReceived();
  const Bytes cancel = Concat({Repeat(CAN, 8), Repeat(BS, 10)});
  ASSERT_GE(got.size(), cancel.size());
  EXPECT_EQ(Hex(Slice(got, got.size() - cancel.size(), cancel.size())), Hex(cancel));
  EXPECT_EQ(Result().outcome, TAVZMD_FAILED);
}

// A line whose acknowledgements come back at once: a window that stays
// full much longer than that lost its ZACKs (or the receiver threw the data
// away), and the stream starts again from the last one without waiting long.
TEST_F(ZmodemSendAfterError, TheWaitForAcknowledgementsFollowsTheLine) {
  StreamThenError(2048);
  Step();
  ASSERT_EQ(Hex(Step()), Hex(Acked(2048, 5120)));
  Deliver(HexHeader(ZACK, Pos(5120)));
  ASSERT_EQ(Hex(Step()), Hex(Acked(5120, 8192)));
  ASSERT_EQ(Hex(Step()), Hex(Acked(8192, 9216)));
  ASSERT_TRUE(Step().empty());
  ASSERT_TRUE(ExpectPeerReceives(BinHeader(ZDATA, Pos(5120)), 200ms));
}

}  // namespace
}  // namespace itest
