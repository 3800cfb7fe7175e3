// The ZMODEM receive entry point: the receive directory, the first ZRINIT
// and its time-out, and the auto-start check with its dummy message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

// Messages posted to the window that started the receive, other than the
// port's data notifications.
std::vector<std::pair<win::UINT, win::WPARAM>> posted;

// Data notifications are left out because their number depends on how the bytes arrive, which
// would make comparisons with an exact list of posts unreliable.
win::LRESULT RecordingProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg != tavhpt::MSG_DATA) posted.emplace_back(msg, wp);
  return win::DefWindowProcA(hwnd, msg, wp, lp);
}

class ZrEntry : public ZReceiveTest {
 protected:
  // The list is cleared after the window is made, so that messages from its creation are not
  // counted as posts of the receiver.
  void SetUp() override {
    ZReceiveTest::SetUp();
    parent_ = testsupport::MakeCallerWindow("ZrEntryParent", RecordingProc);
    posted.clear();
  }
  // The receive window goes before the parent it was started from, and both go before the base
  // fixture takes down the rest.
  void TearDown() override {
    if (TavZmdData.hWnd) win::DestroyWindow(TavZmdData.hWnd);
    win::DestroyWindow(parent_);
    ZReceiveTest::TearDown();
  }
  // Waits until the bytes are in the port's queue, because the auto-start check looks at what is
  // there at the moment of the call.
  void Queue(const Bytes& bytes) {
    PeerSend(bytes);
    ASSERT_TRUE(RunUntil([&] { return port_->ReceiveQueued() >= bytes.size(); }, 1s));
  }
  win::HWND parent_ = nullptr;
};

std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

// First in this file: no test has set the dummy message yet.
TEST_F(ZrEntry, DummyMessageIsZeroUntilItIsSet) {
  // The check takes the 'x' as no header form and posts it as wParam; the message number is still
  // 0.
  Queue({'x', 'y', 'z'});
  EXPECT_EQ(TavZmdZMODEM_R(parent_, dir_.c_str(), 0, 1), 0);
  RunTicks(2);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], std::make_pair(win::UINT{0}, win::WPARAM{'x'}));
  EXPECT_EQ(TvaZmdSetDumMes(0x0500), 0x0500u);
  EXPECT_EQ(TvaZmdSetDumMes(0), 0u);
}

// The field left is the count of bytes still queued after the call, which shows how far the check
// read.
struct AutoCase {
  const char* label;
  Bytes waiting;
  int started;
  int posts;  // -1: nothing posted, else the wParam of the dummy message
  std::size_t left;
};

// Fewer than three bytes are left alone. After 'B' two digits are read, after 'A' or 'C' one, so
// {'A', '0', 'x'} starts and leaves 1. A wrong digit is posted, '1' as 0x31; CAN is taken but not
// posted.
const AutoCase kAutoCases[] = {
    {"two_bytes", {'B', '0'}, 0, -1, 2},
    {"hex", {'B', '0', '0'}, 1, -1, 0},
    {"binary", {'A', '0', 'x'}, 1, -1, 1},
    {"binary32", {'C', '0', '3'}, 1, -1, 1},
    {"hex_other_type", {'B', '0', '1'}, 0, 0x31, 0},
    {"binary_other_type", {'A', '1', '0'}, 0, 0x31, 1},
    {"cancel", {CAN, 'B', '0'}, 0, -1, 2},
    {"other", {'x', 'B', '0'}, 0, 0x78, 2},
};

class ZrAutoCheck : public ZrEntry, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(ZrAutoCheck, LooksAtTheFormAndTheFirstTypeDigit) {
  const AutoCase& c = GetParam();
  constexpr win::UINT kDummy = 0x0500;
  TvaZmdSetDumMes(kDummy);
  Queue(c.waiting);
  EXPECT_EQ(TavZmdZMODEM_R(parent_, dir_.c_str(), 3, 1), c.started);
  EXPECT_EQ(port_->ReceiveQueued(), c.left);
  EXPECT_EQ(TavZmdData.hWnd != nullptr, c.started == 1);
  if (c.started) {
    EXPECT_EQ(TavZmdData.nZOption, 3);
    EXPECT_TRUE(ExpectPeerReceives(zwire::kFirstZrinit));
  } else {
    EXPECT_EQ(TavZmdData.nPrtMode, 0) << "the record is not touched";
  }
  RunTicks(2);
  std::vector<std::pair<win::UINT, win::WPARAM>> expected;
  if (c.posts >= 0) expected.emplace_back(kDummy, static_cast<win::WPARAM>(c.posts));
  EXPECT_EQ(posted, expected);
  // The dummy message outlives the transfer, so it is put back to 0 for the tests that follow.
  TvaZmdSetDumMes(0);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ZrAutoCheck, ::testing::ValuesIn(kAutoCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ZrEntry, NoCheckUnlessAskedForWithOne) {
  // 2 stands for a nonzero value other than 1: it must not switch the check on either.
  for (int fAutoChk : {0, 2}) {
    SCOPED_TRACE(fAutoChk);
    Queue({'x', 'y', 'z'});
    ASSERT_EQ(TavZmdZMODEM_R(parent_, dir_.c_str(), 0, fAutoChk), 1);
    // Not checked, and not the sender's answer either: what waited before
    // our ZRINIT is an earlier session's, dropped.
    EXPECT_EQ(port_->ReceiveQueued(), 0u);
    // A second start is refused while a receive runs, so this one is ended and its ZRINIT taken
    // from the line before the next round.
    win::DestroyWindow(TavZmdData.hWnd);
    TakePeerReceived();
    RunTicks(2);
  }
  EXPECT_TRUE(posted.empty());
}

TEST_F(ZrEntry, FirstZrinitGoesOutAsThePublishedHexHeader) {
  ASSERT_EQ(TavZmdZMODEM_R(parent_, dir_.c_str(), 0, 0), 1);
  const std::string wire =
      "**\x18"
      "B0100000c079fdb\r\n\x11";
  EXPECT_TRUE(ExpectPeerReceives(Bytes(wire.begin(), wire.end())));
  EXPECT_EQ(TavZmdData.nPrtMode, PRT_ZMODEM_R);
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
}

// Start has already taken the first ZRINIT. Silence for 9.9 seconds and a repeat within the next
// 0.2 place the resend at about ten seconds.
TEST_F(ZrEntry, SilentSenderGetsTheZrinitAgainAfterTenSeconds) {
  Start();
  RunFor(9900ms);
  EXPECT_EQ(Hex(TakePeerReceived()), "");
  EXPECT_TRUE(ExpectPeerReceives(zwire::kFirstZrinit, 200ms));
}

// The refused call brings another directory and option, so an untouched szDir and nZOption show
// that it returned before writing to the shared record.
TEST_F(ZrEntry, SecondStartIsRefusedAndChangesNothing) {
  Start(2);
  EXPECT_EQ(TavZmdZMODEM_R(parent_, "/elsewhere", 4, 0), 0);
  EXPECT_EQ(TavZmdData.nZOption, 2);
  EXPECT_EQ(std::string(TavZmdData.szDir), dir_ + "/");
  ExpectSilence(2);
}

struct DirCase {
  const char* label;
  const char* given;
  std::string settled;  // "" + cwd marker handled below
};

// An empty settled value stands for the current directory, known only at run time. Just '/' counts
// as a separator: "/dl/" gets no second one, while "C:\\DL" is an ordinary name and becomes
// "C:\\DL/".
const DirCase kDirCases[] = {
    {"plain", "/dl", "/dl/"},
    {"ending_in_separator", "/dl/", "/dl/"},
    {"root", "/", "/"},
    {"colon_is_not_special", "a:", "a:/"},
    {"backslash_is_not_special", "C:\\DL", "C:\\DL/"},
    {"relative", "in", "in/"},
    {"empty", "", ""},
    {"null", nullptr, ""},
};

class ZrSettleDir : public ::testing::TestWithParam<DirCase> {};

// No transfer is started: the function fills the global record directly, so the test clears it
// before the call and again afterwards for later tests.
TEST_P(ZrSettleDir, EndsTheDirectoryWithASeparator) {
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  TavZmdSettleDir(GetParam().given);
  const std::string expected = GetParam().settled.empty() ? Cwd() + "/" : GetParam().settled;
  EXPECT_EQ(std::string(TavZmdData.szDir), expected);
  EXPECT_EQ(std::string(TavZmdData.szWorkPath), expected);
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZrSettleDir, ::testing::ValuesIn(kDirCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The 400 characters are cut to 254 so that the separator still fits, giving 255 in all; a cut
// without it would join file names onto the directory's own name.
TEST(ZrSettleDirBounds, TooLongADirectoryIsCutNotOverrun) {
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  const std::string longDir(400, 'd');
  TavZmdSettleDir(longDir.c_str());
  const std::string settled = TavZmdData.szDir;
  EXPECT_EQ(settled.size(), 255u);
  EXPECT_EQ(settled.back(), '/');
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
}

}  // namespace
}  // namespace itest
