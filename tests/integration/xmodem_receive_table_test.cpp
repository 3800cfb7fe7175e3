// The XMODEM receiver's transitions as a table: from a known point of a
// receive, what the sender puts on the line, and the exact answer and where
// the receiver settles once the line has been quiet long enough for every
// answer (a refused block waits a second). Each row is a fresh receive.
#include <gtest/gtest.h>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/table_row.h"
#include "support/transfer_fixture.h"
#include "support/xmodem_wire.h"

namespace itest {
namespace {

// Where a row starts.
enum class From {
  kStarted,     // the start byte sent, nothing received
  kAfterFirst,  // block 1 received and acknowledged
  kAfterEot,    // then one EOT, answered with NAK
};

// The receiver waiting for a block (xmodem_receive.cpp), and the window gone.
constexpr int kBlockStart = 0;

struct Row {
  const char* name;
  const XmodemEntry* entry;
  From from;
  Bytes in;
  Bytes reply;  // all the receiver sends, exactly
  int after;    // kBlockStart or kEnded
  int outcome = kAnyOutcome;
};

Bytes Crc(unsigned n) { return XmodemBlock(n, Data(128, static_cast<unsigned char>(n)), true); }
Bytes Sum(unsigned n) { return XmodemBlock(n, Data(128, static_cast<unsigned char>(n)), false); }
Bytes OneK(unsigned n) {
  return XmodemBlock(n, Data(1024, static_cast<unsigned char>(n)), true, true);
}

Bytes Flipped(Bytes b, std::size_t at) {
  b[at] ^= 0x01;
  return b;
}

// Block bytes: start, number, complement, data from 3.
constexpr std::size_t kComplement = 2;
constexpr std::size_t kData = 3;

// No bytes: nothing sent, or nothing expected.
const Bytes kNothing;

const Row kRows[] = {
    // ---- the first block ------------------------------------------------
    {"crc_block", &XrCrc(), From::kStarted, Crc(1), {ACK}, kBlockStart},
    {"sum_block", &XrSum(), From::kStarted, Sum(1), {ACK}, kBlockStart},
    {"onek_block", &Xr1K(), From::kStarted, OneK(1), {ACK}, kBlockStart},
    // The sender picks the block size; a 1K block always carries a CRC.
    {"onek_mode_small_block", &Xr1K(), From::kStarted, Crc(1), {ACK}, kBlockStart},
    {"sum_mode_1k_block", &XrSum(), From::kStarted, OneK(1), {ACK}, kBlockStart},
    {"crc_bad_crc", &XrCrc(), From::kStarted, Flipped(Crc(1), kData + 47), {NAK}, kBlockStart},
    {"sum_bad_sum", &XrSum(), From::kStarted, Flipped(Sum(1), kData + 47), {NAK}, kBlockStart},
    {"onek_bad_crc", &Xr1K(), From::kStarted, Flipped(OneK(1), kData + 700), {NAK}, kBlockStart},
    {"crc_bad_complement",
     &XrCrc(),
     From::kStarted,
     Flipped(Crc(1), kComplement),
     {NAK},
     kBlockStart},
    {"crc_skipped_number", &XrCrc(), From::kStarted, Crc(2), {NAK}, kBlockStart},
    {"crc_noise", &XrCrc(), From::kStarted, {'x', 'y'}, kNothing, kBlockStart},
    // An EOT before any block: the file is empty, or the EOT was noise.
    {"crc_eot", &XrCrc(), From::kStarted, {EOT}, {NAK}, kBlockStart},

    // ---- after block 1 --------------------------------------------------
    {"next_block", &XrCrc(), From::kAfterFirst, Crc(2), {ACK}, kBlockStart},
    // Its ACK was lost: acknowledged again, not written again.
    {"same_block_again", &XrCrc(), From::kAfterFirst, Crc(1), {ACK}, kBlockStart},
    {"block_after_next", &XrCrc(), From::kAfterFirst, Crc(3), {NAK}, kBlockStart},
    {"sum_next_block", &XrSum(), From::kAfterFirst, Sum(2), {ACK}, kBlockStart},
    {"eot", &XrCrc(), From::kAfterFirst, {EOT}, {NAK}, kBlockStart},
    // Arriving together, the two are one end: no NAK between them.
    {"can_can", &XrCrc(), From::kAfterFirst, {CAN, CAN}, {ACK}, kEnded, TAVZMD_PEER_CANCELLED},
    {"eot_can", &XrCrc(), From::kAfterFirst, {EOT, CAN}, {ACK}, kEnded, TAVZMD_PEER_CANCELLED},

    // ---- after the first EOT ----------------------------------------------
    {"second_eot", &XrCrc(), From::kAfterEot, {EOT}, {ACK}, kEnded, TAVZMD_COMPLETED},
    {"sum_second_eot", &XrSum(), From::kAfterEot, {EOT}, {ACK}, kEnded, TAVZMD_COMPLETED},
    // The first EOT was noise: the sender goes on with the next block.
    {"block_after_eot", &XrCrc(), From::kAfterEot, Crc(2), {ACK}, kBlockStart},
};

class XrTable : public TransferFixture, public ::testing::WithParamInterface<Row> {
 protected:
  void Reach(const XmodemEntry& entry, From from) {
    ui_.PushPath(TempPath("in.bin"));
    ASSERT_EQ(entry.start(caller_, dir_.c_str(), 0), 1);
    ASSERT_TRUE(ExpectPeerReceives({entry.startByte}));
    if (from == From::kStarted) return;
    PeerSend(&entry == &XrSum() ? Sum(1) : Crc(1));
    ASSERT_TRUE(ExpectPeerReceives({ACK}));
    if (from == From::kAfterFirst) return;
    PeerSend({EOT});
    ASSERT_TRUE(ExpectPeerReceives({NAK}));
  }
};

TEST_P(XrTable, AnswersAndSettles) {
  const Row& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Reach(*row.entry, row.from));
  PeerSend(row.in);
  RunFor(2s);
  EXPECT_EQ(Hex(TakePeerReceived()), Hex(row.reply));
  ExpectSettled(*this, row.after, row.outcome);
}

INSTANTIATE_TEST_SUITE_P(Rows, XrTable, ::testing::ValuesIn(kRows), RowName());

}  // namespace
}  // namespace itest
