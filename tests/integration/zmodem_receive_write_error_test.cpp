// A file that cannot be written: the transfer ends at once as a file error
// with the cancel sequence, so the sender learns it, and what reached the
// disk before stays there to be resumed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/file_faults.h"
#include "support/file_size_limit.h"
#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Bin;
using zwire::Pattern;
using zwire::Pos;
using zwire::Sub;

const Bytes kCancelSequence = Concat({Repeat(CAN, 8), Repeat(0x08, 10)});

class ZrWriteError : public ZReceiveTest {
 protected:
  void TearDown() override {
    win::SetFileFaultForTests(0, false, false);
    ZReceiveTest::TearDown();
  }
};

TEST_F(ZrWriteError, FailedWriteEndsTheTransferWithTheCancelSequence) {
  const Bytes file = Pattern(3000);
  Start();
  OfferAndExpect("w.bin", 3000);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(Bytes(file.begin(), file.begin() + 1000), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, Pos(1000))));
  win::SetFileFaultForTests(TavZmdData.hFile, false, true);
  PeerSend(Concat({Bin(ZDATA, Pos(1000)), Sub(Bytes(file.begin() + 1000, file.end()), 'h')}));
  ASSERT_TRUE(ExpectPeerReceives(kCancelSequence));
  ASSERT_TRUE(RunUntilTransferEnds(2s));
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_FILE_ERROR);
  EXPECT_EQ(ReadFile(PartPath("w.bin")), Bytes(file.begin(), file.begin() + 1000));
  EXPECT_FALSE(std::filesystem::exists(TempPath("w.bin")));
}

// A real failure of the system, here the file size limit of the process,
// hit when the write-behind buffer goes to the file: the outcome names the
// system's reason.
TEST_F(ZrWriteError, FailedFlushGivesTheSystemsReason) {
  const FileSizeLimit limit(1000);
  ASSERT_TRUE(limit.set());

  Start();
  OfferAndExpect("big.bin", 100 * 1024);
  Bytes frame = Bin(ZDATA, Pos(0));
  for (int i = 0; i < 100; ++i) frame = Concat({frame, Sub(Pattern(1024, i), 'i')});
  PeerSend(frame);
  ASSERT_TRUE(RunUntilTransferEnds(10s));
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_FILE_ERROR);
  EXPECT_EQ(r.error, EFBIG);
}

}  // namespace
}  // namespace itest
