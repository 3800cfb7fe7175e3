// The hand-over of a ZMODEM send to XMODEM when the peer answers like an
// XMODEM receiver: the ZMODEM transfer ends (handed over), and the same file
// goes out with XMODEM in the form the receiver's start byte asks for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "session/upcalls.h"
#include "support/transfer_fixture.h"
#include "window/transfer_window.h"
#include "zmodem/zmodem_frame.h"

namespace itest {
namespace {

class FallbackTest : public TransferFixture {
 protected:
  // A ZMODEM send's window with `contents` open as its file, as the ZMODEM
  // send entry point leaves it.
  void StartZmodemSendWindow(const Bytes& contents) {
    ui_.PushPath(WriteTempFile("up.bin", contents));
    std::memset(&TavZmdData, 0, sizeof TavZmdData);
    ASSERT_EQ(TavZmdSelectSendFile(caller_, dir_.c_str()), 1);
    TavZmdData.nPrtMode = PRT_ZMODEM_S;
    ASSERT_EQ(TavZmdCreateWindow(caller_), 1);
    TavZmdData.wWork = 999;
  }

  // Hands over as the window does when the sender's step reports `byte`.
  void HandOverOn(unsigned char byte) {
    TavZmdInstallUpcalls();
    TavZmdUp().handOverToXmodem(TavZmdData.hWnd, byte);
  }

  // Plays an XMODEM receiver that opens with `start` to the end; returns
  // the data it got.
  Bytes ReceiveAll(unsigned char start, bool crc, std::size_t blocks) {
    Bytes data;
    PeerSend({start});
    for (std::size_t i = 1; i <= blocks; ++i) {
      const std::size_t length = 3 + 128 + (crc ? 2 : 1);
      EXPECT_TRUE(RunUntil([&] { return PeerReceived().size() >= length; }, 5s));
      const Bytes block = TakePeerReceived();
      if (block.size() != length) {
        ADD_FAILURE() << "block " << i << ": " << Hex(block);
        return data;
      }
      data.insert(data.end(), block.begin() + 3, block.begin() + 131);
      PeerSend({ACK});
    }
    EXPECT_TRUE(ExpectPeerReceives({EOT}));
    PeerSend({ACK});
    return data;
  }
};

struct HandOverCase {
  unsigned char byte;
  int mode;
  bool crc;
};

class HandOver : public FallbackTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOver, EndsTheZmodemSendAndSendsTheSameFileWithXmodem) {
  const HandOverCase& c = GetParam();
  Bytes contents(300);
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<unsigned char>(i * 7);
  StartZmodemSendWindow(contents);
  const win::HWND zmodemWindow = TavZmdData.hWnd;
  const std::size_t dialogs = ui_.Asked().size();
  HandOverOn(c.byte);

  // The ZMODEM transfer is over, as the caller sees it, and handed over.
  EXPECT_FALSE(win::IsWindow(zmodemWindow));
  EXPECT_EQ(FinalNotifications(), 1);
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_HANDED_OVER);
  EXPECT_EQ(r.mode, PRT_ZMODEM_S);
  // The XMODEM send runs with the same file, asked of nobody.
  ASSERT_NE(TavZmdData.hWnd, nullptr);
  EXPECT_NE(TavZmdData.hWnd, zmodemWindow);
  EXPECT_EQ(ui_.Asked().size(), dialogs);
  EXPECT_EQ(TavZmdData.nPrtMode, c.mode);
  EXPECT_EQ(TavZmdData.lFileSize, 300);
  EXPECT_STREQ(TavZmdData.szFilePath, TempPath("up.bin").c_str());
  EXPECT_EQ(TavZmdData.hOriginalWnd, caller_);
  EXPECT_EQ(win::OpenFileCount(), 1);

  Bytes got = ReceiveAll(c.byte, c.crc, 3);
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  ASSERT_EQ(got.size(), 384u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 300), contents);
  EXPECT_EQ(Bytes(got.begin() + 300, got.end()), Repeat(0x1A, 84));
  EXPECT_EQ(FinalNotifications(), 2);
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_COMPLETED);
  EXPECT_EQ(r.mode, c.mode);
  ExpectPortHandedBack();
}

INSTANTIATE_TEST_SUITE_P(Forms, HandOver,
                         ::testing::Values(HandOverCase{NAK, PRT_XMODEM_SUM_S, false},
                                           HandOverCase{'C', PRT_XMODEM_CRC_S, true}),
                         [](const ::testing::TestParamInfo<HandOverCase>& info) {
                           return info.param.crc ? "crc" : "sum";
                         });

TEST_P(HandOver, PeerAnsweringTheZmodemSendLikeAnXmodemReceiver) {
  const HandOverCase& c = GetParam();
  const Bytes contents(256, 0xA5);
  ui_.PushPath(WriteTempFile("up.bin", contents));
  ASSERT_EQ(TavZmdZMODEM_S(caller_, dir_.c_str()), 1);
  RunTicks(2);
  ASSERT_FALSE(TakePeerReceived().empty()) << "no ZRQINIT";
  // The receiver's start byte ends the ZMODEM send; it is consumed there,
  // so the receiver asks again for the XMODEM send's first block.
  PeerSend({c.byte});
  ASSERT_TRUE(RunUntil([&] { return TavZmdData.nPrtMode == c.mode; }, 1s));
  EXPECT_EQ(FinalNotifications(), 1);
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_HANDED_OVER);
  EXPECT_TRUE(TakePeerReceived().empty());
  const Bytes got = ReceiveAll(c.byte, c.crc, 2);
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  EXPECT_EQ(got, contents);
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_COMPLETED);
  EXPECT_EQ(FinalNotifications(), 2);
  ExpectPortHandedBack();
}

TEST_F(FallbackTest, HandOverOfAFileThatVanishedAsksForAnother) {
  StartZmodemSendWindow(Bytes(10, 1));
  std::remove(TempPath("up.bin").c_str());
  ui_.Push(0);  // the user cancels the open dialog
  HandOverOn('C');
  EXPECT_EQ(TavZmdData.hWnd, nullptr);
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_HANDED_OVER);
  ASSERT_FALSE(ui_.Asked().empty());
  EXPECT_EQ(ui_.Asked().back().kind, win::QuestionKind::OpenFile);
  EXPECT_EQ(ui_.Asked().back().owner, nullptr);
}

}  // namespace
}  // namespace itest
