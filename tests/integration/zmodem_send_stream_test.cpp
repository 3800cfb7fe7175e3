// The ZMODEM sender's data stream, one engine step at a time: subpacket
// ends, ZEOF, progress, and the pacing by the port's send queue.
#include <gtest/gtest.h>

#include "zmodem_send_wire.h"

namespace itest {
namespace {

// One send, replayed a step at a time. The outer vector of steps has one entry for each engine
// step, the inner one a tuple for each subpacket that step must send.
struct StreamCase {
  const char* name;
  std::size_t size;
  std::uint32_t from;
  // Subpackets of each step, as (offset, length, end); the last step ends
  // with ZEOF at the file's length.
  std::vector<std::vector<std::tuple<std::size_t, std::size_t, unsigned char>>> steps;
  // Positions in the file, not bytes sent: a stream begun at 4096 in a 5000-byte file reports
  // 5000, not 904.
  std::vector<std::int64_t> progress;  // after the offer's
};

class ZmodemSendStream : public ZmodemSendTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ZmodemSendStream, SendsTheFileInSubpacketsEndedByZeof) {
  const StreamCase& c = GetParam();
  const Bytes file = Pattern(c.size);
  // The ZDATA header is already sent and taken here, so the first step below returns subpackets
  // alone.
  OfferAndPosition("f.bin", file, c.from);
  for (std::size_t s = 0; s < c.steps.size(); ++s) {
    SCOPED_TRACE("step " + std::to_string(s + 1));
    Bytes expected;
    for (const auto& [at, length, end] : c.steps[s]) {
      expected = Concat({expected, Subpacket(Slice(file, at, length), end)});
    }
    // ZEOF goes out in the same step as the ZCRCE subpacket, not in one of its own.
    const bool last = s + 1 == c.steps.size();
    if (last)
      expected = Concat({expected, HexHeader(ZEOF, Pos(static_cast<std::uint32_t>(c.size)))});
    ASSERT_EQ(Hex(Step()), Hex(expected));
    EXPECT_EQ(TavZmdData.nStateSwitch, last ? ZS_IDLE : ZS_ZDATA);
    EXPECT_EQ(TavZmdData.wWork, last ? kZsAfterEof : kZsBeforeEof);
  }
  // One value for each subpacket, after the one the offer reports.
  std::vector<std::int64_t> done = ProgressDone();
  ASSERT_FALSE(done.empty());
  done.erase(done.begin());  // the offer's
  EXPECT_EQ(done, c.progress);
  EXPECT_EQ(TavZmdData.lDoneSize, static_cast<win::DWORD>(c.size));
  EXPECT_TRUE(Step().empty());  // idle after ZEOF: nothing more
}

// A step sends at most three subpackets of up to 1024 bytes, so 5000 bytes take two steps: 3 x
// 1024, then 1024 + 904. A file of exactly 2048 bytes ends its second full subpacket with ZCRCE
// and adds no empty one, while an empty file still needs a zero-length subpacket to carry the end.
INSTANTIATE_TEST_SUITE_P(
    Files, ZmodemSendStream,
    ::testing::Values(
        StreamCase{
            "exactly_2048", 2048, 0, {{{0, 1024, ZCRCG}, {1024, 1024, ZCRCE}}}, {1024, 2048}},
        StreamCase{"empty", 0, 0, {{{0, 0, ZCRCE}}}, {0}},
        StreamCase{"five_thousand",
                   5000,
                   0,
                   {{{0, 1024, ZCRCG}, {1024, 1024, ZCRCG}, {2048, 1024, ZCRCG}},
                    {{3072, 1024, ZCRCG}, {4096, 904, ZCRCE}}},
                   {1024, 2048, 3072, 4096, 5000}},
        StreamCase{"from_4096", 5000, 4096, {{{4096, 904, ZCRCE}}}, {5000}},
        StreamCase{"one_byte", 1, 0, {{{0, 1, ZCRCE}}}, {1}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST_F(ZmodemSendTest, EscapedBytesTravelEscapedAndTheLengthStays) {
  // 0x7F and 0xFF pass unchanged. 0x0D is escaped only because 0x40 comes just before it.
  const Bytes file = {0x18, 0x10, 0x11, 0x13, 0x7F, 0xFF, 0x90, 0x40, 0x0D};
  OfferAndPosition("esc.bin", file, 0);
  const Bytes sent = Step();
  // Written out by hand so that the check does not rest on Escaped() alone.
  const Bytes escapedData = {0x18, 0x58, 0x18, 0x50, 0x18, 0x51, 0x18, 0x53, 0x7F,
                             0xFF, 0x18, 0xD0, 0x40, 0x18, 0x4D, 0x18, ZCRCE};
  EXPECT_EQ(Hex(Slice(sent, 0, escapedData.size())), Hex(escapedData));
  // ZEOF carries 9, the file's own length, though the escaped data takes 15 bytes on the wire.
  EXPECT_EQ(Hex(sent), Hex(Concat({Subpacket(file, ZCRCE), HexHeader(ZEOF, Pos(9))})));
}

TEST_F(ZmodemSendTest, AReceiverAskingForEscapedControlBytesGetsEveryOneEscaped) {
  const Bytes file = {0x00, 0x01, 0x0D, 0x1F, 0x20, 0x7F, 0x80, 0x8D, 0x9F, 0xA0, 0xFF, 0x18};
  Start("ctl.bin", file);
  // 0x63 is the 0x23 of Zrinit() plus 0x40. It has to arrive before the offer, because the offer's
  // own header and subpacket must already follow it.
  Deliver(HexHeader(ZRINIT, {0, 0, 0, 0x63}));  // ESCCTL with the usual flags
  EXPECT_EQ(Hex(Step()), Hex(Concat({BinHeader(ZFILE, {0, 0, 5, 1}, true),
                                     Subpacket(InfoSubpacket("ctl.bin", 12), ZCRCW, true)})));
  Deliver(HexHeader(ZRPOS, Pos(0)));
  EXPECT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(0), true)));
  const Bytes sent = Step();
  // Eight of the twelve bytes have both 0x60 bits clear and double to 16. With the four plain ones
  // and the two-byte end that makes 22.
  EXPECT_EQ(Hex(Slice(sent, 0, 22)),
            Hex({0x18, 0x40, 0x18, 0x41, 0x18, 0x4D, 0x18, 0x5F, 0x20, 0x7F, 0x18,
                 0xC0, 0x18, 0xCD, 0x18, 0xDF, 0xA0, 0xFF, 0x18, 0x58, 0x18, ZCRCE}));
  // The ZEOF header needs no escaping, as its fields travel as hex digits.
  EXPECT_EQ(Hex(sent), Hex(Concat({Subpacket(file, ZCRCE, true), HexHeader(ZEOF, Pos(12))})));
}

TEST_F(ZmodemSendTest, AStreamTheLineTakesAtOnceDoesNotWaitForTicks) {
  const Bytes file = Pattern(60000);
  OfferAndPosition("fast.bin", file, 0);
  const win::Nanos start = Now();
  // 60000 bytes are 59 subpackets, or 20 steps of three, so a sender that made one step per tick
  // would miss the limit below.
  ASSERT_TRUE(RunUntil([] { return TavZmdData.wWork == kZsAfterEof; }, 1s));
  EXPECT_LT(Now() - start, 10ms);  // less than one tick
  EXPECT_EQ(TavZmdData.lDoneSize, 60000);
}

// Fills the line until more than `limit` bytes wait unsent in our port.
void Clog(std::size_t limit) {
  const Bytes filler(4096, 0x55);
  // The 64 rounds, 262144 bytes at most, keep the loop finite if the queue never passes the limit,
  // so the caller must check that it did.
  for (int i = 0; i < 64 && host::Port::Current()->SendQueued() <= limit; ++i) {
    tavhpt::SendBytes(filler.data(), static_cast<win::DWORD>(filler.size()));
  }
}

TEST_F(ZmodemSendTest, NothingIsAddedWhileMoreThan3072BytesWaitUnsent) {
  const Bytes file = Pattern(5000);
  OfferAndPosition("q.bin", file, 0);
  Clog(kZsSendQueueLimit);
  const std::size_t clogged = port_->SendQueued();
  ASSERT_GT(clogged, kZsSendQueueLimit);
  Step();
  EXPECT_EQ(port_->SendQueued(), clogged);
  EXPECT_EQ(TavZmdData.lDoneSize, 0);
  // The stream is only held back: state and position stay as they were, and a later step can
  // resume.
  EXPECT_EQ(TavZmdData.nStateSwitch, ZS_ZDATA);

  // Once the line has taken the filler, the next step goes on from the start.
  while (port_->SendQueued() > 0) TakePeerReceived(), win::Loop::Get().Pump();
  // Drops filler that the last pump may have brought to the peer, so that the next step returns
  // only its own bytes.
  TakePeerReceived();
  EXPECT_EQ(Hex(Step()), Hex(Concat({Subpacket(Slice(file, 0, 1024), ZCRCG),
                                     Subpacket(Slice(file, 1024, 1024), ZCRCG),
                                     Subpacket(Slice(file, 2048, 1024), ZCRCG)})));
}

// A receiver that announces a buffer size in its ZRINIT, or cannot overlap
// its disk and line (no CANOVIO), gets a window at a time: the subpacket
// that fills it ends ZCRCW, and nothing more goes until its ZACK.
struct WindowCase {
  const char* name;
  unsigned buffer;     // ZRINIT's P0, P1
  unsigned char zf0;   // its ZF0
  std::size_t window;  // what the sender must keep to
};

class ZmodemSendWindow : public ZmodemSendTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ZmodemSendWindow, SendsAWindowAndWaitsForItsZack) {
  const WindowCase& c = GetParam();
  const std::size_t size = 5000;
  const Bytes file = Pattern(size);
  Start("w.bin", file);
  Deliver(HexHeader(ZRINIT, {static_cast<unsigned char>(c.buffer & 0xFF),
                             static_cast<unsigned char>(c.buffer >> 8), 0, c.zf0}));
  ASSERT_EQ(Hex(Step()), Hex(Offer("w.bin", static_cast<long>(size))));
  Deliver(HexHeader(ZRPOS, Pos(0)));
  ASSERT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(0))));
  for (std::size_t from = 0; from < size; from += c.window) {
    SCOPED_TRACE("window from " + std::to_string(from));
    const std::size_t end = std::min(size, from + c.window);
    Bytes expected;
    for (std::size_t at = from; at < end; at += kZsSubpacketData) {
      const std::size_t length = std::min<std::size_t>(kZsSubpacketData, end - at);
      const unsigned char kind = at + length == size ? ZCRCE : at + length == end ? ZCRCW : ZCRCG;
      expected = Concat({expected, Subpacket(Slice(file, at, length), kind)});
    }
    if (end == size) expected = Concat({expected, HexHeader(ZEOF, Pos(size))});
    Bytes sent;
    for (int step = 0; step < 4; ++step) sent = Concat({sent, Step()});
    ASSERT_EQ(Hex(sent), Hex(expected));
    if (end < size) Deliver(HexHeader(ZACK, Pos(static_cast<std::uint32_t>(end))));
  }
  EXPECT_EQ(TavZmdData.wWork, kZsAfterEof);
}

INSTANTIATE_TEST_SUITE_P(Receivers, ZmodemSendWindow,
                         ::testing::Values(WindowCase{"buffer_1024_no_overlap", 1024, 0x21, 1024},
                                           WindowCase{"buffer_2048", 2048, 0x23, 2048},
                                           WindowCase{"buffer_1500", 1500, 0x23, 1500},
                                           WindowCase{"buffer_512", 512, 0x23, 512},
                                           WindowCase{"no_buffer_no_overlap", 0, 0x21, 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window whose ZACK does not come is sent again from its start.
TEST_F(ZmodemSendTest, AWindowWithoutItsZackIsSentAgain) {
  const Bytes file = Pattern(3000);
  Start("w.bin", file);
  Deliver(HexHeader(ZRINIT, {0x00, 0x04, 0, 0x21}));
  ASSERT_EQ(Hex(Step()), Hex(Offer("w.bin", 3000)));
  Deliver(HexHeader(ZRPOS, Pos(0)));
  ASSERT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(0))));
  const Bytes window = Subpacket(Slice(file, 0, 1024), ZCRCW);
  ASSERT_EQ(Hex(Step()), Hex(window));
  RunFor(9s);
  EXPECT_EQ(Hex(TakePeerReceived()), "");
  ASSERT_TRUE(ExpectPeerReceives(Concat({BinHeader(ZDATA, Pos(0)), window}), 2s));
  EXPECT_EQ(TavZmdCurrentResult().retries, 1u);
}

}  // namespace
}  // namespace itest
