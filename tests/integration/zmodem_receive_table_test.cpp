// The receiver's transitions as a table: from a known point of a session,
// what a sender puts on the line, the exact answer and the state the
// receiver settles in. Each row is a fresh receive. A row that leaves the
// receiver waiting for headers is followed by a probe (by default ZRQINIT,
// answered with ZRINIT), so a row that silently stalls the receiver fails.
#include <gtest/gtest.h>

#include "support/table_row.h"
#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Bin;
using zwire::Pattern;
using zwire::Pos;
using zwire::Sub;

// Where a row starts.
enum class From {
  kFresh,       // the first ZRINIT sent, nothing received
  kOffered,     // "t.bin" of kSize offered, ZRPOS 0 sent
  kInFrame,     // inside a ZDATA frame: kAt bytes written in ZCRCG subpackets
  kFrameEnded,  // a frame ended by ZCRCE at kAt, the file still open
  kAfterZeof,   // that file ended by its ZEOF at kAt and closed, ZRINIT sent
};

constexpr long kSize = 5000;
constexpr std::uint32_t kAt = 1000;
// The sender's ZFIN and, after ours, its "OO".
const Bytes kFinOver = Concat({zwire::Hex(ZFIN), Bytes{'O', 'O'}});

struct Row {
  const char* name;
  From from;
  Bytes in;
  Bytes reply;  // all the receiver sends, exactly
  int after;    // ZR_* or kEnded
  int outcome = kAnyOutcome;
  // Sent once the row has settled, with its exact answer; none given and
  // the receiver at ZR_HEADER: ZRQINIT, answered with ZRINIT.
  Bytes probe = {};
  Bytes probeReply = {};
};

// A binary header with the common CRC-32, least significant byte first.
Bytes Bin32(unsigned char type, const Bytes& p = Pos(0)) {
  Bytes body = {type, p[0], p[1], p[2], p[3]};
  std::uint32_t reg = 0xFFFFFFFFu;
  for (unsigned char b : body) {
    reg ^= b;
    for (int i = 0; i < 8; ++i) reg = reg & 1 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  reg = ~reg;
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<unsigned char>(reg >> (8 * i)));
  return Concat({{'*', 0x18, 'C'}, zwire::Escape(body)});
}

Bytes Flipped(Bytes b, std::size_t at, unsigned char bits = 0x01) {
  b[at] ^= bits;
  return b;
}

Bytes Replaced(Bytes b, std::size_t at, unsigned char with) {
  b[at] = with;
  return b;
}

// Hex header bytes: "**", ZDLE, 'B', then the type's two digits at 4 and 5.
constexpr std::size_t kHexTypeLow = 5;
// Binary header bytes: '*', ZDLE, 'A', type, P0 at 4.
constexpr std::size_t kBinP0 = 4;

// A subpacket whose end byte was changed on the way: its CRC no longer fits.
Bytes WrongEnd(const Bytes& data, unsigned char end, unsigned char arrived) {
  return Replaced(Sub(data, end), zwire::Escape(data).size() + 1, arrived);
}

Bytes Info(const std::string& name, long size) {
  return Sub(zwire::Info(name, std::to_string(size) + " 0 100644"), ZCRCW);
}

const Bytes kZrqinit = zwire::Hex(ZRQINIT);
const Bytes kNak = zwire::Hex(ZNAK);

// No bytes: nothing sent, or nothing expected.
const Bytes kNothing;

const Row kRows[] = {
    // ---- ZR_HEADER, before any file -------------------------------------
    {"zrqinit", From::kFresh, kZrqinit, zwire::kZrinitAnswer, ZR_HEADER},
    // A command announced in P2 (the old form) or ZF0 (the published one)
    // is neither awaited nor run; a header right behind it is read as usual.
    {"zrqinit_command_in_p2", From::kFresh, zwire::Hex(ZRQINIT, {0, 0, ZCOMMAND, 0}),
     zwire::kZrinitAnswer, ZR_HEADER},
    {"zrqinit_command_in_zf0", From::kFresh, zwire::Hex(ZRQINIT, {0, 0, 0, ZCOMMAND}),
     zwire::kZrinitAnswer, ZR_HEADER, kAnyOutcome, zwire::Hex(ZCRC), zwire::Hex(ZSKIP)},
    {"zrqinit_binary", From::kFresh, Bin(ZRQINIT), zwire::kZrinitAnswer, ZR_HEADER},
    {"zrqinit_binary32", From::kFresh, Bin32(ZRQINIT), zwire::kZrinitAnswer, ZR_HEADER},
    // ESCCTL asked for, the attention string empty: acknowledged with zero bytes.
    {"zsinit", From::kFresh, Concat({Bin(ZSINIT, {0, 0, 0, 0x40}), Sub({0}, ZCRCW)}),
     zwire::Hex(ZACK), ZR_HEADER, kAnyOutcome, zwire::Offer("after.bin", 1),
     zwire::Hex(ZRPOS, Pos(0))},
    {"zsinit_damaged_subpacket", From::kFresh,
     Concat({Bin(ZSINIT, {0, 0, 0, 0x40}), Flipped(Sub(zwire::Text("attn"), ZCRCW), 0)}), kNak,
     ZR_HEADER},
    {"zfile", From::kFresh, zwire::Offer("t.bin", 10), zwire::Hex(ZRPOS, Pos(0)), ZR_HEADER},
    {"zfile_damaged_information", From::kFresh,
     Concat({Bin(ZFILE), Flipped(Info("bad.bin", 5), 1, 0x20)}), kNothing, ZR_HEADER},
    {"zfin", From::kFresh, kFinOver, zwire::Hex(ZFIN), kEnded, TAVZMD_COMPLETED},
    {"znak_repeats_the_first_zrinit", From::kFresh, kNak, zwire::kFirstZrinit, ZR_HEADER},
    {"zcrc", From::kFresh, zwire::Hex(ZCRC, Pos(0x12345678)), zwire::Hex(ZSKIP), ZR_HEADER},
    // Types a receiver has no answer for.
    {"ignored_zrpos", From::kFresh, zwire::Hex(ZRPOS, Pos(0x300)), kNothing, ZR_HEADER},
    {"ignored_zack", From::kFresh, zwire::Hex(ZACK, Pos(0x300)), kNothing, ZR_HEADER},
    {"ignored_zrinit", From::kFresh, zwire::Hex(ZRINIT, Pos(0x300)), kNothing, ZR_HEADER},
    {"ignored_zskip", From::kFresh, zwire::Hex(ZSKIP, Pos(0x300)), kNothing, ZR_HEADER},
    {"ignored_zabort", From::kFresh, zwire::Hex(ZABORT, Pos(0x300)), kNothing, ZR_HEADER},
    // A command is refused at once: the cancel sequence, not silence.
    {"refused_zcommand", From::kFresh, zwire::Hex(ZCOMMAND, Pos(0x300)),
     Concat({Repeat(CAN, 8), Repeat(0x08, 10)}), kEnded, TAVZMD_REFUSED},
    // Damaged headers are answered with ZNAK, and reading goes on.
    {"hex_bad_crc", From::kFresh, Flipped(kZrqinit, kHexTypeLow), kNak, ZR_HEADER},
    {"hex_bad_digit", From::kFresh, Replaced(kZrqinit, 7, 'x'), kNak, ZR_HEADER},
    {"binary_bad_crc", From::kFresh, Flipped(Bin(ZRQINIT), kBinP0), kNak, ZR_HEADER},
    {"binary32_bad_crc", From::kFresh, Flipped(Bin32(ZRQINIT), kBinP0), kNak, ZR_HEADER},
    {"damaged_then_good", From::kFresh, Concat({Flipped(kZrqinit, kHexTypeLow), kZrqinit}),
     Concat({kNak, zwire::kZrinitAnswer}), ZR_HEADER},
    {"noise", From::kFresh, zwire::Text("login: \r\n** not a header\r\n"), kNothing, ZR_HEADER},
    // Six CAN in a row are the peer's cancel; five are not.
    {"five_can", From::kFresh, Repeat(CAN, 5), kNothing, ZR_HEADER},
    {"six_can", From::kFresh, Repeat(CAN, 6), kNothing, kEnded, TAVZMD_PEER_CANCELLED},

    // ---- ZR_HEADER, a file offered and ZRPOS 0 sent ---------------------
    {"offered_znak_repeats_the_zrpos", From::kOffered, kNak, zwire::Hex(ZRPOS, Pos(0)), ZR_HEADER},
    {"offered_zfile_again", From::kOffered, zwire::Offer("t.bin", kSize), zwire::Hex(ZRPOS, Pos(0)),
     ZR_HEADER},
    {"offered_zdata_zcrcw", From::kOffered, Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(10), ZCRCW)}),
     zwire::Hex(ZACK, Pos(10)), ZR_HEADER},
    {"offered_zdata_zcrcg", From::kOffered, Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(10), ZCRCG)}),
     kNothing, ZR_ZDATA, kAnyOutcome, Sub({}, ZCRCW), zwire::Hex(ZACK, Pos(10))},
    {"offered_zdata_elsewhere", From::kOffered,
     Concat({Bin(ZDATA, Pos(500)), Sub(Pattern(10), ZCRCW)}), zwire::Hex(ZRPOS, Pos(0)), ZR_HEADER},
    {"offered_zeof_elsewhere", From::kOffered, zwire::Hex(ZEOF, Pos(10)), zwire::Hex(ZRPOS, Pos(0)),
     ZR_HEADER},
    // A file left open was never ended by its ZEOF: the sender gave up on it.
    {"offered_zfin", From::kOffered, kFinOver, zwire::Hex(ZFIN), kEnded, TAVZMD_PEER_CANCELLED},

    // ---- ZR_ZDATA, inside a frame at kAt --------------------------------
    {"frame_zcrcg", From::kInFrame, Sub(Pattern(100), ZCRCG), kNothing, ZR_ZDATA, kAnyOutcome,
     Sub({}, ZCRCW), zwire::Hex(ZACK, Pos(kAt + 100))},
    {"frame_zcrcq", From::kInFrame, Sub(Pattern(100), ZCRCQ), zwire::Hex(ZACK, Pos(kAt + 100)),
     ZR_ZDATA, kAnyOutcome, Sub({}, ZCRCW), zwire::Hex(ZACK, Pos(kAt + 100))},
    {"frame_zcrcw", From::kInFrame, Sub(Pattern(100), ZCRCW), zwire::Hex(ZACK, Pos(kAt + 100)),
     ZR_HEADER},
    {"frame_zcrce", From::kInFrame, Sub(Pattern(100), ZCRCE), kNothing, ZR_HEADER, kAnyOutcome,
     zwire::Hex(ZEOF, Pos(kAt + 100)), zwire::kZrinitAnswer},
    {"frame_empty_zcrce", From::kInFrame, Sub({}, ZCRCE), kNothing, ZR_HEADER, kAnyOutcome,
     zwire::Hex(ZEOF, Pos(kAt)), zwire::kZrinitAnswer},
    {"frame_damaged", From::kInFrame, Flipped(Sub(Pattern(100), ZCRCG), 10),
     zwire::Hex(ZRPOS, Pos(kAt)), ZR_HEADER},
    {"frame_damaged_end", From::kInFrame, WrongEnd(Pattern(100), ZCRCW, ZCRCG),
     zwire::Hex(ZRPOS, Pos(kAt)), ZR_HEADER},
    {"frame_too_long", From::kInFrame, Sub(Pattern(kMaxSubpacketData + 1), ZCRCW),
     zwire::Hex(ZRPOS, Pos(kAt)), ZR_HEADER},
    {"frame_longest", From::kInFrame, Sub(Pattern(kMaxSubpacketData), ZCRCW),
     zwire::Hex(ZACK, Pos(kAt + kMaxSubpacketData)), ZR_HEADER},

    // ---- ZR_HEADER, a frame ended at kAt, the file open -----------------
    {"ended_zdata_here", From::kFrameEnded,
     Concat({Bin(ZDATA, Pos(kAt)), Sub(Pattern(100), ZCRCW)}), zwire::Hex(ZACK, Pos(kAt + 100)),
     ZR_HEADER},
    {"ended_zdata_elsewhere", From::kFrameEnded,
     Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(100), ZCRCW)}), zwire::Hex(ZRPOS, Pos(kAt)),
     ZR_HEADER},
    {"ended_zeof_here", From::kFrameEnded, zwire::Hex(ZEOF, Pos(kAt)), zwire::kZrinitAnswer,
     ZR_HEADER},
    {"ended_zeof_elsewhere", From::kFrameEnded, zwire::Hex(ZEOF, Pos(kSize)),
     zwire::Hex(ZRPOS, Pos(kAt)), ZR_HEADER},
    {"ended_zfin", From::kFrameEnded, kFinOver, zwire::Hex(ZFIN), kEnded, TAVZMD_PEER_CANCELLED},

    // ---- ZR_HEADER, after the file's ZEOF -------------------------------
    // The sender's ZEOF again: the ZRINIT that answered it was lost.
    {"after_zeof_zeof_again", From::kAfterZeof, zwire::Hex(ZEOF, Pos(kAt)), zwire::kZrinitAnswer,
     ZR_HEADER},
    {"after_zeof_next_file", From::kAfterZeof, zwire::Offer("u.bin", 10), zwire::Hex(ZRPOS, Pos(0)),
     ZR_HEADER},
    // The file ended at kAt, short of the kSize offered: not received.
    {"after_zeof_zfin", From::kAfterZeof, kFinOver, zwire::Hex(ZFIN), kEnded, TAVZMD_FAILED},
};

class ZrTable : public ZReceiveTest, public ::testing::WithParamInterface<Row> {
 protected:
  void Reach(From from) {
    Start();
    if (from == From::kFresh) return;
    OfferAndExpect("t.bin", kSize);
    if (from == From::kOffered) return;
    const bool ends = from != From::kInFrame;
    PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Pattern(kAt / 2), ZCRCG),
                     Sub(Pattern(kAt / 2, 2), ends ? ZCRCE : ZCRCG)}));
    ASSERT_TRUE(RunUntil([] { return TavZmdData.lDoneSize == static_cast<win::DWORD>(kAt); }, 5s));
    RunTicks(2);
    ASSERT_EQ(TavZmdData.nStateSwitch, ends ? ZR_HEADER : ZR_ZDATA);
    ASSERT_EQ(Hex(TakePeerReceived()), "");
    if (from != From::kAfterZeof) return;
    PeerSend(zwire::Hex(ZEOF, Pos(kAt)));
    ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
    ASSERT_EQ(TavZmdData.hFile, 0);
  }
};

TEST_P(ZrTable, AnswersAndSettles) {
  const Row& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Reach(row.from));
  PeerSend(row.in);
  RunTicks(30);
  EXPECT_EQ(Hex(TakePeerReceived()), Hex(row.reply));
  ASSERT_NO_FATAL_FAILURE(ExpectSettled(*this, row.after, row.outcome, /*checkPort=*/false));
  if (row.after == kEnded) return;
  Bytes probe = row.probe;
  Bytes probeReply = row.probeReply;
  if (probe.empty()) {
    if (row.after != ZR_HEADER) return;
    probe = kZrqinit;
    probeReply = zwire::kZrinitAnswer;
  }
  PeerSend(probe);
  RunTicks(30);
  EXPECT_EQ(Hex(TakePeerReceived()), Hex(probeReply)) << "the answer to the probe";
}

INSTANTIATE_TEST_SUITE_P(Rows, ZrTable, ::testing::ValuesIn(kRows), RowName());

}  // namespace
}  // namespace itest

namespace itest {
namespace {

// The sender's "OO" after our ZFIN belongs to the transfer: it is taken
// before the window goes, and what follows it is left on the line for its
// next reader (a shell that ran the receive must not get "OO" as typed
// input). A sender that never says it is not waited for long.
TEST_F(ZReceiveTest, TheSendersOverAndOutIsTakenAndWhatFollowsIsLeft) {
  Start();
  PeerSend(zwire::Hex(ZFIN));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZFIN)));
  RunTicks(5);
  ASSERT_NE(TavZmdData.hWnd, nullptr) << "the transfer ended before the sender's OO";
  PeerSend({'O', 'O', 'l', 's', '\r'});
  ASSERT_TRUE(RunUntilTransferEnds(2s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
  const unsigned char* data = nullptr;
  const win::DWORD waiting = tavhpt::PeekBytes(&data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), waiting), "ls\r");
}

TEST_F(ZReceiveTest, ASenderThatSaysNoOverAndOutIsNotWaitedForLong) {
  Start();
  PeerSend(zwire::Hex(ZFIN));
  const win::Nanos finAt = Now();
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
  EXPECT_LT(Now() - finAt, 1s);
}

}  // namespace
}  // namespace itest
