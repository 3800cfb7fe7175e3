// Our XMODEM sender against our XMODEM receiver, the receiver in a second
// process: the fixture's two-endpoint mode end to end.
#include <gtest/gtest.h>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"

namespace itest {
namespace {

using PeerProcessTest = TransferFixture;

// One side: answers its dialog with `path`, starts, runs to the end and
// gives the outcome.
int RunSide(TransferFixture& f, int (*start)(win::HWND, const char*, int),
            const std::string& path) {
  f.ui_.PushPath(path);
  if (!start(f.caller_, f.dir_.c_str(), 0)) return 100;
  if (!f.RunUntilTransferEnds(600s)) return 101;
  f.RunFor(100ms);  // the last ACK leaves before the side ends
  return TavZmdGetResult(nullptr);
}

TEST_F(PeerProcessTest, FileGoesFromOneProcessToTheOther) {
  Bytes contents(5000);
  for (std::size_t i = 0; i < contents.size(); ++i)
    contents[i] = static_cast<unsigned char>(i % 251);
  const std::string source = WriteTempFile("source.bin", contents);
  const std::string target = TempPath("target.bin");
  int senderResult = -1;
  const int receiverResult =
      RunPeerProcess([&] { return RunSide(*this, TavZmdXR_1K, target); },
                     [&] { return RunSide(*this, TavZmdXS_1K, source); }, &senderResult);
  EXPECT_EQ(receiverResult, TAVZMD_COMPLETED);
  EXPECT_EQ(senderResult, TAVZMD_COMPLETED);
  const Bytes got = ReadFile(target);
  ASSERT_EQ(got.size(), 5120u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 5000), contents);
  EXPECT_EQ(Bytes(got.begin() + 5000, got.end()), Repeat(0x1A, 120));
}

}  // namespace
}  // namespace itest
