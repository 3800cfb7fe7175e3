// The ZMODEM sender after an error on a line that holds much in flight:
// what it sends is bounded until the receiver acknowledges it, a repeat of
// the request it has just answered is not answered again, subpackets
// shrink while errors repeat, and a clean run brings the full stream back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// A restart waits behind what was in flight at the error. Once a restart
// was answered slowly, a later one is given as long before the stream
// starts again, however soon the ZACKs came in between.
TEST_F(ZmodemSendAfterError, ARestartWaitsAsLongAsTheSlowestRestartTookToBeAnswered) {
  StreamThenError(2048);
  ASSERT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(2048))));
  Step();
  RunFor(800ms);  // the line carries what was in flight before the restart
  TakePeerReceived();
  // Answered at once from now on (short of a clean run): the line's usual
  // answer time falls to a third.
  for (int i = 0; i < 9; ++i) {
    Deliver(HexHeader(ZACK, Pos(static_cast<std::uint32_t>(TavZmdData.lDoneSize))));
    ASSERT_FALSE(Step().empty());
  }
  const auto at = static_cast<std::uint32_t>(TavZmdData.lDoneSize);
  Deliver(HexHeader(ZRPOS, Pos(at)));
  ASSERT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(at))));
  ASSERT_FALSE(Step().empty());
  RunFor(1200ms);
  const Bytes meanwhile = TakePeerReceived();  // the window's last subpacket
  const Bytes again = BinHeader(ZDATA, Pos(at));
  EXPECT_EQ(std::search(meanwhile.begin(), meanwhile.end(), again.begin(), again.end()),
            meanwhile.end());
  EXPECT_TRUE(ExpectPeerReceives(again, 1s));
}

// The stream after an error on a line that carries 11,520 bytes a second
// (115200 bits/s) and holds 16 KiB: a receiver that acknowledges each
// ZCRCQ as it arrives keeps the line as busy as the full stream did, so
// the window stays past the clean run; one whose ZACKs come a second
// late holds the window back, and the full stream returns.
struct PaceCase {
  const char* name;
  win::Nanos ackDelay;
  unsigned char endAfterCleanRun;  // how the subpackets end then
};

class ZmodemSendWindowPace : public ZmodemSendTest, public ::testing::WithParamInterface<PaceCase> {
 protected:
  // The subpacket ends (ZDLE and the end byte) in `wire` from `from` on.
  static std::vector<unsigned char> Ends(const Bytes& wire, std::size_t from) {
    std::vector<unsigned char> ends;
    for (std::size_t i = from; i + 1 < wire.size(); ++i) {
      if (wire[i] == 0x18 && wire[i + 1] >= ZCRCE && wire[i + 1] <= ZCRCW) {
        ends.push_back(wire[i + 1]);
      }
    }
    return ends;
  }
};

TEST_P(ZmodemSendWindowPace, TheWindowStaysWhereItKeepsTheLinesPace) {
  const PaceCase& c = GetParam();
  const Bytes file = Pattern(400000);
  constexpr std::size_t kLineRate = 11520;
  SetPeerReadRate(kLineRate);
  OfferAndPosition("w.bin", file, 0);
  RunFor(6s);  // the full stream shows the line's rate
  Bytes wire = TakePeerReceived();
  const auto at = static_cast<std::uint32_t>(Ends(wire, 0).size() * 1024);
  Deliver(HexHeader(ZRPOS, Pos(at)));  // the subpacket after those was damaged
  wire.clear();
  const Bytes restart = BinHeader(ZDATA, Pos(at));
  std::size_t restartAt = std::string::npos;
  std::size_t acked = 0;                     // subpackets acknowledged
  std::vector<win::Nanos> due;               // when each arrived one's ZACK is sent
  constexpr std::size_t kPastCleanRun = 40;  // subpackets: beyond the 32 KiB of a clean run
  ASSERT_TRUE(RunUntil(
      [&] {
        const Bytes got = TakePeerReceived();
        wire.insert(wire.end(), got.begin(), got.end());
        if (restartAt == std::string::npos) {
          const auto found = std::search(wire.begin(), wire.end(), restart.begin(), restart.end());
          if (found == wire.end()) return false;
          restartAt = static_cast<std::size_t>(found - wire.begin()) + restart.size();
        }
        const std::size_t arrived = Ends(wire, restartAt).size();
        while (due.size() < arrived) due.push_back(Now() + c.ackDelay);
        while (acked < due.size() && due[acked] <= Now() && acked < kPastCleanRun) {
          ++acked;
          PeerSend(HexHeader(ZACK, Pos(static_cast<std::uint32_t>(at + acked * 1024))));
        }
        return arrived >= kPastCleanRun + 8;
      },
      120s));
  const std::vector<unsigned char> ends = Ends(wire, restartAt);
  EXPECT_EQ(ends[0], ZCRCQ);
  EXPECT_EQ(ends[kPastCleanRun + 6], c.endAfterCleanRun);
}

INSTANTIATE_TEST_SUITE_P(Receivers, ZmodemSendWindowPace,
                         ::testing::Values(PaceCase{"acknowledging_at_once", 0ms, ZCRCQ},
                                           PaceCase{"acknowledging_a_second_late", 1s, ZCRCG}),
                         [](const ::testing::TestParamInfo<PaceCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace itest
