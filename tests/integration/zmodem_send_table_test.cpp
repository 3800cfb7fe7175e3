// The sender's transitions as a table: from a known point of a send, one
// header (or a few bytes) from the receiver, one engine step, and the
// exact bytes that step sends and the state it leaves. Each row is a fresh
// send of the same file.
#include <gtest/gtest.h>

#include "support/table_row.h"
#include "zmodem_send_wire.h"

namespace itest {
namespace {

// Where a row starts.
enum class From {
  kStarted,          // ZRQINIT sent, nothing received
  kOffered,          // the file offered just now
  kOfferedLongAgo,   // the file offered two seconds ago
  kStreaming,        // ZRPOS 0 answered with ZDATA; no data sent yet
  kAfterEof,         // the whole file and ZEOF sent
  kAfterZfin,        // ZFIN sent just now, for the ZRINIT after ZEOF
  kAfterZfinLongAgo  // that ZFIN two seconds ago
};

const Bytes kFile = Pattern(5000);
constexpr long kFileSize = 5000;

struct Row {
  const char* name;
  From from;
  Bytes in;
  Bytes reply;  // all the step sends, exactly
  int after;    // ZS_*
  int outcome = kAnyOutcome;
  bool ends = false;  // the window goes once the loop runs
};

// The file's CRC as the sender answers ZCRC: the reflected CRC-32 register
// from 0 without a final XOR, complemented, its high byte in P0.
P4 AnsweredCrc(const Bytes& file) {
  std::uint32_t reg = 0;
  for (unsigned char b : file) {
    reg ^= b;
    for (int i = 0; i < 8; ++i) reg = reg & 1 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  reg = ~reg;
  return {static_cast<unsigned char>(reg >> 24), static_cast<unsigned char>(reg >> 16),
          static_cast<unsigned char>(reg >> 8), static_cast<unsigned char>(reg)};
}

// Ours, to a request for n bytes: the published CRC-32 (register all ones,
// complemented at the end) of the file's first n, least significant byte
// in P0.
P4 PrefixCrc(const Bytes& file, std::size_t n) {
  std::uint32_t reg = 0xFFFFFFFF;
  for (std::size_t k = 0; k < n && k < file.size(); ++k) {
    reg ^= file[k];
    for (int i = 0; i < 8; ++i) reg = reg & 1 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  reg = ~reg;
  return {static_cast<unsigned char>(reg), static_cast<unsigned char>(reg >> 8),
          static_cast<unsigned char>(reg >> 16), static_cast<unsigned char>(reg >> 24)};
}

Bytes Subpackets(std::size_t from, std::size_t count) {
  Bytes all;
  for (std::size_t i = 0; i < count; ++i) {
    all = Concat({all, Subpacket(Slice(kFile, from + 1024 * i, 1024), ZCRCG)});
  }
  return all;
}

Bytes Flipped(Bytes b, std::size_t at) {
  b[at] ^= 0x01;
  return b;
}

const Bytes kOffer = Offer("t.bin", kFileSize);
const Bytes kOO = {'O', 'O'};
const Bytes kFirstThree = Subpackets(0, 3);

// No bytes: nothing sent, or nothing expected.
const Bytes kNothing;

const Row kRows[] = {
    // ---- ZS_IDLE after ZRQINIT -------------------------------------------
    {"zrinit", From::kStarted, Zrinit(), kOffer, ZS_IDLE},
    // ESCCTL: every control byte of the offer escaped.
    {"zrinit_escctl", From::kStarted, HexHeader(ZRINIT, {0, 0, 0, 0x63}),
     Concat({BinHeader(ZFILE, {0, 0, 5, 1}, true),
             Subpacket(InfoSubpacket("t.bin", kFileSize), ZCRCW, true)}),
     ZS_IDLE},
    {"zcrc", From::kStarted, HexHeader(ZCRC), HexHeader(ZCRC, AnsweredCrc(kFile)), ZS_IDLE},
    // A session ended before the file went is no success.
    {"zfin", From::kStarted, HexHeader(ZFIN), kOO, ZS_CLOSE, TAVZMD_REFUSED, true},
    {"damaged_header", From::kStarted, Flipped(Zrinit(), 5), HexHeader(ZNAK), ZS_IDLE},
    {"zack", From::kStarted, HexHeader(ZACK), kNothing, ZS_IDLE},
    {"noise", From::kStarted, {'o', 'k', '\r', '\n', '*', '*', 'x'}, kNothing, ZS_IDLE},
    {"five_can", From::kStarted, Repeat(CAN, 5), kNothing, ZS_IDLE, TAVZMD_NONE},
    {"six_can", From::kStarted, Repeat(CAN, 6), kNothing, ZS_IDLE, TAVZMD_PEER_CANCELLED, true},

    // ---- ZS_IDLE after the offer -----------------------------------------
    // Sent before the offer reached the receiver: not answered again.
    {"offered_zrinit_repeat", From::kOffered, Zrinit(), kNothing, ZS_IDLE},
    {"offered_zrinit_after_a_pause", From::kOfferedLongAgo, Zrinit(), kOffer, ZS_IDLE},
    {"offered_zrpos", From::kOffered, HexHeader(ZRPOS), BinHeader(ZDATA, Pos(0)), ZS_ZDATA},
    {"offered_zrpos_inside", From::kOffered, HexHeader(ZRPOS, Pos(2048)),
     BinHeader(ZDATA, Pos(2048)), ZS_ZDATA},
    // A place the file does not have is no end of it: the file fails.
    {"offered_zrpos_past_the_end", From::kOffered, HexHeader(ZRPOS, Pos(9000)),
     Concat({Repeat(CAN, 8), Repeat(BS, 10)}), ZS_CLOSE, TAVZMD_FAILED, true},
    {"offered_zcrc", From::kOffered, HexHeader(ZCRC), HexHeader(ZCRC, AnsweredCrc(kFile)), ZS_IDLE},
    // A request for the first bytes (a receiver about to resume them).
    {"offered_zcrc_prefix", From::kOffered, HexHeader(ZCRC, Pos(4)),
     HexHeader(ZCRC, PrefixCrc(kFile, 4)), ZS_IDLE},
    {"offered_zcrc_all", From::kOffered, HexHeader(ZCRC, Pos(5000)),
     HexHeader(ZCRC, PrefixCrc(kFile, 5000)), ZS_IDLE},
    {"offered_zcrc_past_the_end", From::kOffered, HexHeader(ZCRC, Pos(9000)),
     HexHeader(ZCRC, PrefixCrc(kFile, 5000)), ZS_IDLE},
    // The only file skipped: the session ends at once.
    {"offered_zskip", From::kOffered, HexHeader(ZSKIP), HexHeader(ZFIN), ZS_IDLE, TAVZMD_SKIPPED},
    {"offered_zack", From::kOffered, HexHeader(ZACK), kNothing, ZS_IDLE, TAVZMD_NONE},
    {"offered_zfin", From::kOffered, HexHeader(ZFIN), kOO, ZS_CLOSE, TAVZMD_REFUSED, true},
    {"offered_six_can", From::kOffered, Repeat(CAN, 6), kNothing, ZS_IDLE, TAVZMD_PEER_CANCELLED,
     true},

    // ---- ZS_ZDATA: acknowledgements leave the stream alone ----------------
    {"streaming", From::kStreaming, kNothing, kFirstThree, ZS_ZDATA},
    {"streaming_zack", From::kStreaming, HexHeader(ZACK, Pos(1024)), kFirstThree, ZS_ZDATA},
    {"streaming_znak", From::kStreaming, HexHeader(ZNAK), kFirstThree, ZS_ZDATA},
    {"streaming_zrinit_repeat", From::kStreaming, Zrinit(), kFirstThree, ZS_ZDATA},
    {"streaming_zrpos", From::kStreaming, HexHeader(ZRPOS, Pos(1024)), BinHeader(ZDATA, Pos(1024)),
     ZS_ZDATA},
    {"streaming_zfin", From::kStreaming, HexHeader(ZFIN), kOO, ZS_CLOSE, TAVZMD_REFUSED, true},

    // ---- ZS_IDLE after ZEOF ----------------------------------------------
    {"after_eof_zrinit", From::kAfterEof, Zrinit(), HexHeader(ZFIN), ZS_IDLE},
    {"after_eof_zrpos", From::kAfterEof, HexHeader(ZRPOS, Pos(4096)), BinHeader(ZDATA, Pos(4096)),
     ZS_ZDATA},
    {"after_eof_zack", From::kAfterEof, HexHeader(ZACK, Pos(kFileSize)), kNothing, ZS_IDLE},
    // ZEOF not yet answered with ZRINIT: the receiver never said it has the file.
    {"after_eof_zfin", From::kAfterEof, HexHeader(ZFIN), kOO, ZS_CLOSE, TAVZMD_REFUSED, true},
    // No XMODEM receiver once ZEOF went.
    {"after_eof_xmodem_start_bytes", From::kAfterEof, {'C', NAK}, kNothing, ZS_IDLE, TAVZMD_NONE},
    {"after_eof_nothing", From::kAfterEof, kNothing, kNothing, ZS_IDLE},

    // ---- ZS_IDLE after ZFIN ----------------------------------------------
    {"after_zfin_zrinit_repeat", From::kAfterZfin, Zrinit(), kNothing, ZS_IDLE},
    {"after_zfin_zrinit_after_a_pause", From::kAfterZfinLongAgo, Zrinit(), HexHeader(ZFIN),
     ZS_IDLE},
    {"after_zfin_zfin", From::kAfterZfin, HexHeader(ZFIN), kOO, ZS_CLOSE, TAVZMD_COMPLETED, true},
};

class ZsTable : public ZmodemSendTest, public ::testing::WithParamInterface<Row> {
 protected:
  void Pause() {
    RunFor(2s);
    ASSERT_EQ(Hex(TakePeerReceived()), "");
  }

  void Reach(From from) {
    if (from != From::kStarted && from != From::kOffered && from != From::kOfferedLongAgo) {
      OfferAndPosition("t.bin", kFile, 0);
      if (from == From::kStreaming) return;
      ASSERT_EQ(Hex(Step()), Hex(kFirstThree));
      ASSERT_EQ(Hex(Step()), Hex(Concat({Subpacket(Slice(kFile, 3072, 1024), ZCRCG),
                                         Subpacket(Slice(kFile, 4096, 904), ZCRCE),
                                         HexHeader(ZEOF, Pos(kFileSize))})));
      ASSERT_EQ(TavZmdData.wWork, kZsAfterEof);
      if (from == From::kAfterEof) return;
      Deliver(Zrinit());
      ASSERT_EQ(Hex(Step()), Hex(HexHeader(ZFIN)));
      if (from == From::kAfterZfinLongAgo) Pause();
      return;
    }
    Start("t.bin", kFile);
    if (from == From::kStarted) return;
    Deliver(Zrinit());
    ASSERT_EQ(Hex(Step()), Hex(kOffer));
    if (from == From::kOfferedLongAgo) Pause();
  }
};

TEST_P(ZsTable, OneStep) {
  const Row& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Reach(row.from));
  Deliver(row.in);
  EXPECT_EQ(Hex(Step()), Hex(row.reply));
  ASSERT_NO_FATAL_FAILURE(ExpectSettled(*this, row.after, row.outcome));
  if (row.ends) {
    ASSERT_TRUE(RunUntilTransferEnds(1s));
    EXPECT_EQ(Hex(TakePeerReceived()), "");
    EXPECT_EQ(Result().outcome, row.outcome);
    ExpectPortHandedBack();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ZsTable, ::testing::ValuesIn(kRows), RowName());

}  // namespace
}  // namespace itest
