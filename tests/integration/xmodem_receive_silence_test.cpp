// The XMODEM receiver's time-outs count silence: a block that takes longer
// than 10 s on a slow line still arrives, and a block that stops short draws
// its NAK after one second of silence, not ten.
#include <gtest/gtest.h>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "support/xmodem_wire.h"

namespace itest {
namespace {

struct Form {
  const XmodemEntry* entry;
  bool crc;
  bool large;
};
const Form kForms[] = {{&XrSum(), false, false}, {&XrCrc(), true, false}, {&Xr1K(), true, true}};

class XmodemReceiveSilence : public TransferFixture {
 protected:
  // Starts the receive and lets block 1 arrive whole.
  void StartWithBlockOne(const Form& f) {
    ui_.PushPath(TempPath("in.bin"));
    ASSERT_EQ(f.entry->start(caller_, dir_.c_str(), 0), 1);
    ASSERT_TRUE(ExpectPeerReceives({f.entry->startByte}));
    PeerSend(XmodemBlock(1, Data(1024, 1, 5), f.crc, f.large));
    ASSERT_TRUE(ExpectPeerReceives({ACK}));
  }
  void Finish() {
    PeerSend({EOT});
    ASSERT_TRUE(ExpectPeerReceives({NAK}));
    PeerSend({EOT});
    ASSERT_TRUE(ExpectPeerReceives({ACK}));
    ASSERT_TRUE(RunUntilTransferEnds());
  }
  Bytes Expected(const Form& f, int blocks) {
    const std::size_t size = f.large ? 1024 : 128;
    Bytes all;
    for (int n = 1; n <= blocks; ++n) {
      Bytes d = Data(1024, static_cast<unsigned char>(n), 5);
      d.resize(size);
      all.insert(all.end(), d.begin(), d.end());
    }
    return all;
  }
};

TEST_F(XmodemReceiveSilence, ABlockSlowerThanTheTimeOutStillArrives) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.entry->name);
    TearDown();
    SetUp();
    StartWithBlockOne(f);
    // 80 bytes a second for a 1K block, 10 for a short one: 13 s either way,
    // never a second without a byte.
    const Bytes block2 = XmodemBlock(2, Data(1024, 2, 5), f.crc, f.large);
    const std::size_t step = f.large ? 10 : 1;
    const auto pause = f.large ? 125ms : 100ms;
    for (std::size_t at = 0; at < block2.size(); at += step) {
      PeerSend(Bytes(block2.begin() + static_cast<long>(at),
                     block2.begin() + static_cast<long>(std::min(block2.size(), at + step))));
      RunFor(pause);
      if (at + step >= block2.size()) break;
      ASSERT_TRUE(PeerReceived().empty()) << "at " << at << ": " << Hex(PeerReceived());
    }
    ASSERT_TRUE(ExpectPeerReceives({ACK}));
    Finish();
    EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
    EXPECT_EQ(ReadFile(TempPath("in.bin")), Expected(f, 2));
  }
}

TEST_F(XmodemReceiveSilence, ABlockThatStopsShortDrawsNakAfterOneSecond) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.entry->name);
    TearDown();
    SetUp();
    StartWithBlockOne(f);
    const Bytes block2 = XmodemBlock(2, Data(1024, 2, 5), f.crc, f.large);
    Bytes shortBlock = block2;
    shortBlock.erase(shortBlock.begin() + 60);  // one byte lost on the line
    PeerSend(shortBlock);
    RunTicks(2);
    const win::Nanos sent = Now();
    ASSERT_TRUE(ExpectPeerReceives({NAK}, 2s));
    EXPECT_GE(Now() - sent, 900ms);
    PeerSend(block2);
    ASSERT_TRUE(ExpectPeerReceives({ACK}));
    Finish();
    EXPECT_EQ(ReadFile(TempPath("in.bin")), Expected(f, 2));
  }
}

// A line that held block 2 back for 20 s: our two silence NAKs reached the
// sender, which answered each with a copy, and the block and its copies
// then arrive together. One ACK answers them all; an ACK for each copy
// would run ahead of the sender's later blocks and answer its EOT for it.
// A copy after a NAK of ours that follows the block (our ACK lost) is
// answered as before.
TEST_F(XmodemReceiveSilence, CopiesAnsweringNaksThatCrossedTheBlockDrawNoAck) {
  const Form& f = kForms[2];
  StartWithBlockOne(f);
  ASSERT_TRUE(ExpectPeerReceives({NAK}, 11s));
  ASSERT_TRUE(ExpectPeerReceives({NAK}, 11s));
  const Bytes two = XmodemBlock(2, Data(1024, 2, 5), f.crc, f.large);
  PeerSend(Concat({two, two, two}));
  RunFor(2s);
  EXPECT_EQ(Hex(TakePeerReceived()), Hex({ACK}));
  ASSERT_TRUE(ExpectPeerReceives({NAK}, 11s));
  PeerSend(two);
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  PeerSend(XmodemBlock(3, Data(1024, 3, 5), f.crc, f.large));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
  Finish();
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
  EXPECT_EQ(ReadFile(TempPath("in.bin")), Expected(f, 3));
}

TEST_F(XmodemReceiveSilence, GarbageBetweenBlocksIsNoSignOfLife) {
  StartWithBlockOne(kForms[1]);
  // A byte that starts nothing every half second: the ten time-outs still
  // run, 10 s apart, and end the transfer.
  const win::Nanos start = Now();
  int naks = 0;
  ui_.Push(win::IDOK);
  while (TavZmdData.hWnd && Now() - start < 120s) {
    PeerSend({'x'});
    RunFor(500ms);
    for (unsigned char b : TakePeerReceived()) naks += b == NAK;
  }
  EXPECT_EQ(naks, 9);
  EXPECT_LT(Now() - start, 101s);
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_TIMED_OUT);
}

}  // namespace
}  // namespace itest
