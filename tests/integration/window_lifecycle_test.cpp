// The transfer window's life: taking the port over, routing notifications,
// and handing everything back at every end.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "window/transfer_window.h"

namespace itest {
namespace {

using WindowTest = TransferFixture;

// Compares the record byte for byte, so a single field left set after a transfer makes this false.
// The static object starts as zeros throughout, padding included.
bool RecordIsZero() {
  static const TAVZMD_DATA zero{};
  return std::memcmp(&zero, &TavZmdData, sizeof zero) == 0;
}

TEST_F(WindowTest, CreationTakesThePortOver) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[1]), 1);
  const tavhpt::DCB* dcb = tavhpt::GetSettings();
  EXPECT_FALSE(dcb->Flags & tavhpt::DCB_fNull) << "NUL bytes would be dropped";
  EXPECT_EQ(dcb->EvtChar, 0);
  // The port now has EvtChar 0, so the caller's 0x7E survives only in this saved copy. The cast
  // matches the field's unsigned type.
  EXPECT_EQ(TavZmdData.cSavedPortFlag, static_cast<win::BYTE>(kCallerEvtChar));
  EXPECT_EQ(TavZmdData.hOriginalWnd, caller_);
  EXPECT_NE(TavZmdData.hProgress, nullptr);
  EXPECT_TRUE(win::IsWindow(TavZmdData.hWnd));
  EXPECT_EQ(win::GetParent(TavZmdData.hWnd), caller_);
  // The port now notifies the transfer window.
  EXPECT_EQ(tavhpt::SetNotifyWindow(TavZmdData.hWnd, 0), TavZmdData.hWnd);
  // NUL bytes reach the engine: a block of zeros (CRC 0000) is accepted.
  ASSERT_TRUE(ExpectPeerReceives({'C'}));
  // On the wire this is 01 01 FE, 128 zeros and a CRC of 00 00. If the port dropped NULs, 130 of
  // the 133 bytes would go missing and no ACK would come.
  PeerSend(XmodemBlock(1, Bytes(128, 0), true));
  ASSERT_TRUE(ExpectPeerReceives({ACK}));
}

// The call still answers 1 for a running transfer. That nothing was created shows in the unchanged
// handle and in the progress sink, which records no further event.
TEST_F(WindowTest, SecondCreateWhileRunningCreatesNothing) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[0]), 1);
  const win::HWND w = TavZmdData.hWnd;
  const std::size_t opens = progress_.events.size();
  EXPECT_EQ(TavZmdCreateWindow(caller_), 1);
  EXPECT_EQ(TavZmdData.hWnd, w);
  EXPECT_EQ(progress_.events.size(), opens);
}

TEST_F(WindowTest, RefusedProgressDisplayLeavesThePortAsItWas) {
  for (const XmodemEntry& e : kXmodemEntries) {
    SCOPED_TRACE(e.name);
    progress_.refuseOpen = true;
    // All six starts share one fixture and its notification list, so each pass checks the increase
    // and not the total.
    const int finalsBefore = FinalNotifications();
    EXPECT_EQ(StartXmodem(e), 0);
    EXPECT_TRUE(RecordIsZero());
    ExpectPortHandedBack();
    EXPECT_EQ(win::OpenFileCount(), 0);
    // The window's destruction ran as at any end.
    EXPECT_EQ(FinalNotifications(), finalsBefore + 1);
    // A receive's start byte goes out all the same; a send says nothing.
    RunTicks(2);
    // Taking the bytes also empties the peer's buffer, so a start byte from one entry cannot be
    // counted for the next.
    if (e.sends) {
      EXPECT_TRUE(TakePeerReceived().empty());
    } else {
      EXPECT_EQ(TakePeerReceived(), Bytes{e.startByte});
    }
  }
}

// The ways a transfer ends, each applied to every XMODEM mode.
struct EndPath {
  // Becomes part of the test's name and is also compared in the test body: renaming "parent
  // destroyed" would change which checks run.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture and get the fixture as an
  // argument.
  void (*end)(TransferFixture& f);
  int outcome;
};

// Rows are picked by index, so a new one runs only when the second Range of the instantiation
// grows with the table. The posted messages take effect once the loop runs, while DestroyWindow
// acts within the call.
const EndPath kEndPaths[] = {
    {"close", [](TransferFixture&) { win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0); },
     TAVZMD_ABORTED},
    {"cancel", [](TransferFixture&) { win::PostMessageA(TavZmdData.hWnd, kCancelMsg, 0, 0); },
     TAVZMD_CANCELLED},
    {"carrier",
     [](TransferFixture&) { win::PostMessageA(TavZmdData.hWnd, tavhpt::MSG_CARRIER, 0, 0); },
     TAVZMD_CARRIER_LOST},
    {"line gone", [](TransferFixture& f) { f.ClosePeer(); }, TAVZMD_CARRIER_LOST},
    {"parent destroyed",
     [](TransferFixture&) { win::DestroyWindow(win::GetParent(TavZmdData.hWnd)); }, TAVZMD_ABORTED},
};

// The parameter is a pair of indexes: first into kXmodemEntries, then into kEndPaths.
class EveryEnd : public TransferFixture,
                 public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(EveryEnd, HandsEverythingBackAndTellsTheCallerOnce) {
  const XmodemEntry& e = kXmodemEntries[std::get<0>(GetParam())];
  const EndPath& path = kEndPaths[std::get<1>(GetParam())];
  ASSERT_EQ(StartXmodem(e), 1);
  RunTicks(3);
  PeerSend({0x11, 0x22});  // in the port's queue when the transfer ends, unless read
  RunTicks(1);
  const bool parentGoes = std::strcmp(path.name, "parent destroyed") == 0;
  path.end(*this);
  ASSERT_TRUE(RunUntilTransferEnds(30s));
  // Runs on past the end so that a second final notification or a late write to the record would
  // still be caught below.
  RunTicks(5);
  EXPECT_TRUE(RecordIsZero());
  EXPECT_EQ(win::OpenFileCount(), 0);
  EXPECT_EQ(FinalNotifications(), 1);
  // A destroyed caller window cannot get the port back, so this check applies to the other four
  // ends. The single final notification is expected in all five.
  if (!parentGoes) ExpectPortHandedBack();
  ASSERT_FALSE(progress_.events.empty());
  EXPECT_EQ(progress_.events.back().kind, host::RecordingProgressSink::Event::Close);
  TavZmdResult r{};
  // The call fills r before the failure text is built, so the message shows the outcome really
  // recorded.
  EXPECT_EQ(TavZmdGetResult(&r), path.outcome) << TavZmdOutcomeText(r.outcome);
  EXPECT_EQ(r.mode, e.mode);
  EXPECT_STREQ(r.lastFile, TempPath("file.bin").c_str());
  // The handle's window is gone, so the fixture must not go on using it.
  if (parentGoes) caller_ = nullptr;
}

// Range leaves out its upper bound: 0 to 5 for the entries and 0 to 4 for the ends, 30 cases in
// all.
INSTANTIATE_TEST_SUITE_P(ModesAndEnds, EveryEnd,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Range(0, 5)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           std::string name =
                               std::string(kXmodemEntries[std::get<0>(info.param)].name) + "_" +
                               kEndPaths[std::get<1>(info.param)].name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "line gone" becomes "line_gone".
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

TEST_F(WindowTest, FinalNotificationCarriesTheBytesStillWaiting) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[3]), 1);
  RunTicks(2);
  TakePeerReceived();
  win::SendMessageA(TavZmdData.hWnd, kCancelMsg, 0, 0);  // drops what waits, sends CAN
  PeerSend({1, 2, 3, 4, 5});
  // Let the bytes land in the port's queue without a tick consuming them.
  RunUntil([&] { return port_->ReceiveQueued() == 5; }, 1s);
  // Sent, not posted: the window closes inside this call, before a tick could take any of the five
  // bytes. They must show up as lParam 5.
  win::SendMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  ASSERT_FALSE(CallerNotifications().empty());
  EXPECT_EQ(CallerNotifications().back().wParam, 0u);
  EXPECT_EQ(CallerNotifications().back().lParam, 5);
}

TEST_F(WindowTest, NotificationsForModesWithoutAnEngineChangeNothing) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[4]), 1);
  // The sender takes one byte per step: some of these are still waiting.
  PeerSend(Bytes(10, 0x00));
  ASSERT_TRUE(RunUntil([&] { return port_->ReceiveQueued() > 1; }, 1s));
  // Nothing below runs the loop, so this count can change only if the window's own handling of a
  // message reads a byte.
  const std::size_t waiting = port_->ReceiveQueued();
  TAVZMD_DATA before;
  // memcpy carries the padding over as well, which the memcmp checks below depend on.
  std::memcpy(&before, &TavZmdData, sizeof before);
  for (win::WPARAM mode :
       {win::WPARAM{0}, win::WPARAM{20}, win::WPARAM{23}, win::WPARAM{PRT_DUMMY}}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(win::SendMessageA(TavZmdData.hWnd, tavhpt::MSG_DATA, mode, 1), 0);
    EXPECT_EQ(std::memcmp(&before, &TavZmdData, sizeof before), 0);
    EXPECT_EQ(port_->ReceiveQueued(), waiting) << "a byte was read";
  }
  // Answering 0 to WM_QUERYOPEN refuses to open the window from its icon.
  EXPECT_EQ(win::SendMessageA(TavZmdData.hWnd, win::WM_QUERYOPEN, 0, 0), 0);
  EXPECT_EQ(std::memcmp(&before, &TavZmdData, sizeof before), 0);
  EXPECT_TRUE(PeerReceived().empty());
}

TEST_F(WindowTest, TickWithNothingWaitingStillNotifies) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[4]), 1);
  RunTicks(2);
  // Drop whatever is queued, then hand the window one tick by hand.
  win::MSG m{};
  // Messages are removed without being dispatched, so the engine sees none of them. The limit of
  // 100 keeps the test from hanging if new ones keep arriving.
  for (int i = 0; i < 100 && win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE); ++i) {
  }
  ASSERT_EQ(port_->ReceiveQueued(), 0u);
  EXPECT_EQ(win::SendMessageA(TavZmdData.hWnd, tavhpt::MSG_TICK, kTickId, 0), 0);
  bool found = false;
  // The tick posts its notification instead of handling it in the call, so it has to be looked for
  // in the queue, where other messages may come first.
  for (int i = 0; i < 10 && !found; ++i) {
    if (!win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE)) continue;
    found = m.hwnd == TavZmdData.hWnd && m.message == tavhpt::MSG_DATA &&
            m.wParam == static_cast<win::WPARAM>(PRT_XMODEM_CRC_S) && m.lParam == 0;
  }
  EXPECT_TRUE(found) << "no data notification with lParam 0 was posted";
}

TEST_F(WindowTest, SwitchPortRefusesOtherRequests) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[1]), 1);
  // Copied by value, since a kept pointer could end up comparing the settings with themselves.
  const tavhpt::DCB before = *tavhpt::GetSettings();
  EXPECT_EQ(TavZmdSwitchPort(0), 0);
  EXPECT_EQ(TavZmdSwitchPort(3), 0);
  EXPECT_EQ(std::memcmp(&before, tavhpt::GetSettings(), sizeof before), 0);
}

TEST_F(WindowTest, ResultRecordOutlivesTheSessionRecordAndTheNextStart) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[1], "first.bin"), 1);
  win::SendMessageA(TavZmdData.hWnd, tavhpt::MSG_CARRIER, 0, 0);
  ASSERT_TRUE(RunUntilTransferEnds());
  // The second transfer is still running when the result is read, so the mode and file below must
  // be those of the first, not of second.bin.
  ASSERT_EQ(StartXmodem(kXmodemEntries[2], "second.bin"), 1);
  TavZmdResult r{};
  EXPECT_EQ(TavZmdGetResult(&r), TAVZMD_CARRIER_LOST);
  EXPECT_EQ(r.mode, PRT_XMODEM_CRC_R);
  EXPECT_STREQ(r.lastFile, TempPath("first.bin").c_str());
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_CARRIER_LOST);
}

TEST_F(WindowTest, FirstRecordedReasonWins) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[4]), 1);
  win::SendMessageA(TavZmdData.hWnd, kCancelMsg, 0, 0);
  // The loop has not run since the cancel, so the window still exists and gets a second reason to
  // end, which must not replace the first.
  win::SendMessageA(TavZmdData.hWnd, tavhpt::MSG_CARRIER, 0, 0);
  ASSERT_TRUE(RunUntilTransferEnds());
  EXPECT_EQ(TavZmdGetResult(nullptr), TAVZMD_CANCELLED);
}

TEST_F(WindowTest, OutcomeTextsAreDistinct) {
  std::set<std::string> texts;
  for (int o = TAVZMD_NONE; o <= TAVZMD_ABORTED; ++o) texts.insert(TavZmdOutcomeText(o));
  // The set drops duplicates, so two outcomes sharing a text would make it smaller. The sum relies
  // on the codes running from 0 without gaps.
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(TAVZMD_ABORTED + 1));
  EXPECT_STREQ(TavZmdOutcomeText(TAVZMD_HANDED_OVER), "handed over to XMODEM");
}

}  // namespace
}  // namespace itest
