// The XMODEM sender's transitions as a table: from a known point of a send,
// one reply byte from the receiver, and the exact bytes that follow and
// where the sender settles. Each row is a fresh send of a 300-byte file.
#include <gtest/gtest.h>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/table_row.h"
#include "support/transfer_fixture.h"
#include "support/xmodem_wire.h"

namespace itest {
namespace {

const Bytes kFile = Data(300, 3, 13);

Bytes Slice(std::size_t from, std::size_t count) {
  return Bytes(kFile.begin() + static_cast<long>(from),
               kFile.begin() + static_cast<long>(std::min(kFile.size(), from + count)));
}

// Where a row starts.
enum class From {
  kStarted,   // nothing sent: the receiver has not spoken
  kFirstOut,  // block 1 sent for the entry's start byte
  kLastOut,   // the last block (3, or 1 of 1K) sent and not yet acknowledged
  kEotSent,   // the last block acknowledged, EOT sent
};

// The sender's states (xmodem_send.cpp), and the window gone.
constexpr int kRunning = 0;
constexpr int kEotSent = 2;

struct Row {
  const char* name;
  const XmodemEntry* entry;
  From from;
  Bytes in;
  Bytes reply;  // all the sender sends, exactly
  int after;    // kRunning, kEotSent or kEnded
  int outcome = kAnyOutcome;
};

Bytes Crc128(unsigned n) { return XmodemBlock(n, Slice((n - 1) * 128, 128), true); }
Bytes Sum128(unsigned n) { return XmodemBlock(n, Slice((n - 1) * 128, 128), false); }
const Bytes kOneK = XmodemBlock(1, kFile, true, true);

// No bytes: nothing sent, or nothing expected.
const Bytes kNothing;

const Row kRows[] = {
    // ---- the opening ------------------------------------------------------
    {"crc_opened_with_c", &XsCrc(), From::kStarted, {'C'}, Crc128(1), kRunning},
    {"crc_opened_with_nak", &XsCrc(), From::kStarted, {NAK}, Sum128(1), kRunning},
    {"sum_opened_with_nak", &XsSum(), From::kStarted, {NAK}, Sum128(1), kRunning},
    {"onek_opened_with_c", &Xs1K(), From::kStarted, {'C'}, kOneK, kRunning},
    {"onek_opened_with_nak", &Xs1K(), From::kStarted, {NAK}, Sum128(1), kRunning},
    {"started_noise", &XsCrc(), From::kStarted, {'x'}, kNothing, kRunning},
    {"started_can", &XsCrc(), From::kStarted, {CAN}, kNothing, kEnded, TAVZMD_PEER_CANCELLED},

    // ---- a block out ------------------------------------------------------
    {"first_ack", &XsCrc(), From::kFirstOut, {ACK}, Crc128(2), kRunning},
    {"first_nak", &XsCrc(), From::kFirstOut, {NAK}, Crc128(1), kRunning},
    // The opening again right behind block 1 crossed it on the line; the
    // same after the receiver's own time-out asks for block 1 again (the
    // stale-start tests).
    {"first_c_again", &XsCrc(), From::kFirstOut, {'C'}, kNothing, kRunning},
    {"sum_first_ack", &XsSum(), From::kFirstOut, {ACK}, Sum128(2), kRunning},
    {"first_noise", &XsCrc(), From::kFirstOut, {'x'}, kNothing, kRunning},
    // One CAN is enough.
    {"sum_first_can", &XsSum(), From::kFirstOut, {CAN}, kNothing, kEnded, TAVZMD_PEER_CANCELLED},
    {"last_ack", &XsCrc(), From::kLastOut, {ACK}, {EOT}, kEotSent},
    {"last_nak", &XsCrc(), From::kLastOut, {NAK}, Crc128(3), kRunning},
    {"onek_last_ack", &Xs1K(), From::kLastOut, {ACK}, {EOT}, kEotSent},
    {"onek_last_nak", &Xs1K(), From::kLastOut, {NAK}, kOneK, kRunning},

    // ---- EOT out ----------------------------------------------------------
    {"eot_ack", &XsCrc(), From::kEotSent, {ACK}, kNothing, kEnded, TAVZMD_COMPLETED},
    {"eot_nak", &XsCrc(), From::kEotSent, {NAK}, {EOT}, kEotSent},
    {"eot_can", &XsCrc(), From::kEotSent, {CAN}, kNothing, kEnded, TAVZMD_PEER_CANCELLED},
    {"eot_noise", &XsCrc(), From::kEotSent, {'x'}, kNothing, kEotSent},
};

class XsTable : public TransferFixture, public ::testing::WithParamInterface<Row> {
 protected:
  void Reach(const XmodemEntry& entry, From from) {
    ASSERT_EQ(StartXmodem(entry, "out.bin", kFile), 1);
    RunTicks(2);
    ASSERT_EQ(Hex(TakePeerReceived()), "");
    if (from == From::kStarted) return;
    const bool large = &entry == &Xs1K();
    const bool crc = &entry != &XsSum();
    PeerSend({entry.startByte});
    ASSERT_TRUE(ExpectPeerReceives(large ? kOneK : crc ? Crc128(1) : Sum128(1)));
    if (from == From::kFirstOut) return;
    for (unsigned n = 2; !large && n <= 3; ++n) {
      PeerSend({ACK});
      ASSERT_TRUE(ExpectPeerReceives(crc ? Crc128(n) : Sum128(n)));
    }
    if (from == From::kLastOut) return;
    PeerSend({ACK});
    ASSERT_TRUE(ExpectPeerReceives({EOT}));
  }
};

TEST_P(XsTable, AnswersAndSettles) {
  const Row& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Reach(*row.entry, row.from));
  PeerSend(row.in);
  RunTicks(20);
  EXPECT_EQ(Hex(TakePeerReceived()), Hex(row.reply));
  ExpectSettled(*this, row.after, row.outcome);
}

INSTANTIATE_TEST_SUITE_P(Rows, XsTable, ::testing::ValuesIn(kRows), RowName());

}  // namespace
}  // namespace itest
