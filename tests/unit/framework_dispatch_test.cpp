// Message dispatch of framework windows: map matching, handler results
// against the default procedure, the creation parameter, the class hook,
// the record's life and a message object that cannot be allocated.
#include <gtest/gtest.h>

#include <vector>

#include "framework/alloc_faults.h"
#include "framework/framework_internal.h"
#include "framework/kupdpm.h"
#include "platform/loop.h"
#include "platform/ui.h"
#include "resources/resources.h"

namespace {

// Sends messages straight to framework windows and checks who handled them and what the sender got
// back. Each mapped handler notes its call and returns 100 plus its number, so one send shows
// which entry matched and whether its result came through; the hook keeps a separate list and
// returns 55. Creating a window already dispatches WM_CREATE, so tests that count calls either
// clear the lists after creation or include that entry. The two shared window classes are
// registered on first use and kept for later tests.
struct Call {
  int handler;
  win::UINT uMsg;
  win::WPARAM wParam;
  void* param;
};
std::vector<Call> g_calls;
std::vector<win::UINT> g_hookCalls;

// One function for each N, so every map entry has a handler that can be told apart by its number
// and by its result.
template <int N>
win::LRESULT Record(KupDpmMsg* msg, void* param) {
  g_calls.push_back({N, msg->uMsg, msg->wParam, param});
  return 100 + N;
}

// Does not pass the message on. Its 55 differs from every handler result and from the 0 expected
// when nothing matches.
win::LRESULT Hook(win::HWND, win::UINT uMsg, win::WPARAM, win::LPARAM) {
  g_hookCalls.push_back(uMsg);
  return 55;
}

constexpr win::UINT kAppMsg = win::WM_USER + 7;
constexpr win::UINT kTwoMsg = win::WM_USER + 8;
constexpr win::UINT kHookMsg = win::WM_USER + 9;

// kTwoMsg stands twice with different selectors, so the search must go on past an entry whose
// message fits but whose wParam does not. The all-zero entry ends the map.
const KupDpmMsgEntry kMap[] = {
    {win::WM_CREATE, KUPDPM_ANY_WPARAM, Record<1>, 0}, {kAppMsg, KupDpmWParam(12), Record<2>, 0},
    {kTwoMsg, KupDpmWParam(1), Record<3>, 0},          {kTwoMsg, KupDpmWParam(2), Record<4>, 0},
    {win::WM_CLOSE, KUPDPM_ANY_WPARAM, Record<5>, 0},  {0, 0, nullptr, 0},
};

win::HINSTANCE Module() {
  if (!KupDpmGetInstance()) KupDpmInit(win::RegisterModule("TAVZMD32", &TavZmdResources()));
  return KupDpmGetInstance();
}

KupDpmClass* MapClass() {
  // A static initialised once: the class name stays registered, so later tests have to share this
  // record.
  static KupDpmClass* cls = [] {
    Module();
    win::WNDCLASSA wc{};
    wc.lpszClassName = "DispatchTestWindow";
    return KupDpmRegisterClass(kMap, &wc);
  }();
  return cls;
}

KupDpmClass* HookedClass() {
  static KupDpmClass* cls = [] {
    Module();
    win::WNDCLASSA wc{};
    wc.lpszClassName = "DispatchTestHooked";
    wc.lpfnWndProc = Hook;
    return KupDpmRegisterClass(kMap, &wc);
  }();
  return cls;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::Loop::Get().Reset();
    win::Loop::Get().SetClock(&clock_);
    win::SetUi(&ui_);
    g_calls.clear();
    g_hookCalls.clear();
    // These calls also set up the framework instance on first use, before any window is made.
    ASSERT_NE(MapClass(), nullptr);
    ASSERT_NE(HookedClass(), nullptr);
  }
  void TearDown() override {
    // Comes first, so that a test that stopped with the fault still on cannot spoil the
    // destruction of its windows.
    KupDpmFailAllocationsAfter(-1);
    for (win::HWND w : windows_) {
      if (win::IsWindow(w)) win::DestroyWindow(w);
    }
    win::SetUi(nullptr);
  }
  win::HWND Make(KupDpmClass* cls, void* param = nullptr) {
    win::HWND w = KupDpmCreateWindow(cls, "", win::WS_POPUP, nullptr, nullptr, param);
    windows_.push_back(w);
    return w;
  }

  win::VirtualClock clock_;
  win::ScriptedUi ui_;
  std::vector<win::HWND> windows_;
};

struct MatchCase {
  win::UINT uMsg;
  win::WPARAM wParam;
  int handler;  // 0: none matches
};

class MapMatchTest : public DispatchTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MapMatchTest, SelectsTheEntryOfMessageAndWParam) {
  const MatchCase c = GetParam();
  win::HWND w = Make(MapClass());
  ASSERT_NE(w, nullptr);
  // Drops the WM_CREATE call noted while the window was being made.
  g_calls.clear();
  const win::LRESULT result = win::SendMessageA(w, c.uMsg, c.wParam, 0);
  if (c.handler == 0) {
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(result, 0);
  } else {
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].handler, c.handler);
    EXPECT_EQ(g_calls[0].uMsg, c.uMsg);
    EXPECT_EQ(g_calls[0].wParam, c.wParam);
    EXPECT_EQ(result, 100 + c.handler);
  }
}

// A selector is compared with the low word only: 0x1000C has the low word 0x000C, which is 12, and
// still finds handler 2. WM_CLOSE takes any wParam, while 3 fits neither entry of kTwoMsg.
INSTANTIATE_TEST_SUITE_P(
    Selectors, MapMatchTest,
    ::testing::Values(MatchCase{kAppMsg, 12, 2}, MatchCase{kAppMsg, 13, 0},
                      MatchCase{kAppMsg, 0, 0}, MatchCase{kAppMsg, 0x1000C, 2},  // low word 12
                      MatchCase{kTwoMsg, 1, 3}, MatchCase{kTwoMsg, 2, 4}, MatchCase{kTwoMsg, 3, 0},
                      MatchCase{win::WM_CLOSE, 0xFFFF, 5}, MatchCase{win::WM_CLOSE, 0, 5}));

TEST_F(DispatchTest, HandledMessageSkipsTheDefaultProcedure) {
  win::HWND w = Make(MapClass());
  // The default procedure would destroy the window on WM_CLOSE.
  EXPECT_EQ(win::SendMessageA(w, win::WM_CLOSE, 0, 0), 105);
  EXPECT_TRUE(win::IsWindow(w));
}

TEST_F(DispatchTest, UnmappedMessageGoesToTheDefaultProcedure) {
  // Nothing but the end entry, so no message can match.
  static const KupDpmMsgEntry kEmpty[] = {{0, 0, nullptr, 0}};
  win::WNDCLASSA wc{};
  wc.lpszClassName = "DispatchTestEmptyMap";
  KupDpmClass* cls = KupDpmRegisterClass(kEmpty, &wc);
  ASSERT_NE(cls, nullptr);
  win::HWND w = Make(cls);
  ASSERT_TRUE(win::IsWindow(w));
  win::SendMessageA(w, win::WM_CLOSE, 0, 0);
  EXPECT_FALSE(win::IsWindow(w));
  // Unregistered only once its one window is gone. The class belongs to this test alone.
  EXPECT_TRUE(KupDpmUnregisterClass(cls));
}

TEST_F(DispatchTest, CreationParameterReachesEveryHandlerAndIsTakenOnce) {
  int param = 0;
  win::HWND w = Make(MapClass(), &param);
  ASSERT_NE(w, nullptr);
  // The class record carries the parameter only while the window is being created. It must be
  // empty afterwards, or the next window of the class would pick it up.
  EXPECT_EQ(MapClass()->lpCreateParam, nullptr);
  win::SendMessageA(w, kAppMsg, 12, 0);
  win::SendMessageA(w, kTwoMsg, 2, 0);
  ASSERT_EQ(g_calls.size(), 3u);  // WM_CREATE and the two
  EXPECT_EQ(g_calls[0].uMsg, win::WM_CREATE);
  for (const Call& c : g_calls) EXPECT_EQ(c.param, &param);

  // A second window made without a parameter does not inherit the first one's.
  g_calls.clear();
  win::HWND other = Make(MapClass());
  win::SendMessageA(other, kAppMsg, 12, 0);
  // WM_CREATE and kAppMsg, both without a parameter.
  ASSERT_EQ(g_calls.size(), 2u);
  for (const Call& c : g_calls) EXPECT_EQ(c.param, nullptr);
}

TEST_F(DispatchTest, HookRunsFirstAndAHandlersResultReplacesItsResult) {
  win::HWND w = Make(HookedClass());
  g_hookCalls.clear();
  g_calls.clear();
  // Both ran, yet the sender gets the handler's 102 and not the hook's 55.
  EXPECT_EQ(win::SendMessageA(w, kAppMsg, 12, 0), 102);
  EXPECT_EQ(g_hookCalls, std::vector<win::UINT>{kAppMsg});
  EXPECT_EQ(g_calls.size(), 1u);
  // No handler: the hook's result stands and the default procedure is not called.
  EXPECT_EQ(win::SendMessageA(w, kHookMsg, 0, 0), 55);
}

TEST_F(DispatchTest, NcDestroyRemovesTheRecordAndItsProperty) {
  const win::HHEAP heap = KupDpmGetHeap();
  // Counted as a difference, because other records may already be living on this heap.
  const std::size_t before = kupdll::HeapLiveBlocks(heap);
  win::HWND w = Make(MapClass());
  ASSERT_NE(win::GetPropA(w, "_KupDpm_"), nullptr);
  ASSERT_NE(KupDpmAllocExtra(w, 40), nullptr);
  EXPECT_EQ(kupdll::HeapLiveBlocks(heap), before + 2);  // record and extra block
  // Sent by hand so that the cleanup can be seen apart from the real destruction. TearDown later
  // destroys the window with its record already gone.
  win::SendMessageA(w, win::WM_NCDESTROY, 0, 0);        // the window itself stays
  EXPECT_TRUE(win::IsWindow(w));
  EXPECT_EQ(win::GetPropA(w, "_KupDpm_"), nullptr);
  EXPECT_EQ(kupdll::HeapLiveBlocks(heap), before);
}

TEST_F(DispatchTest, DestroyingAWindowFreesEverythingOnThePrivateHeap) {
  const std::size_t before = kupdll::HeapLiveBlocks(KupDpmGetHeap());
  win::HWND w = Make(MapClass());
  win::SendMessageA(w, kAppMsg, 12, 0);
  // The extra block is not freed by the test; destroying the window has to release it along with
  // the record.
  KupDpmAllocExtra(w, 16);
  win::DestroyWindow(w);
  EXPECT_FALSE(win::IsWindow(w));
  EXPECT_EQ(kupdll::HeapLiveBlocks(KupDpmGetHeap()), before);
}

TEST_F(DispatchTest, NoMemoryForTheMessageObjectReturnsZeroWithoutTheHandler) {
  win::HWND w = Make(MapClass());
  g_calls.clear();
  // The very next allocation fails, which is the one for the message object. WM_CLOSE suits the
  // check because either path would leave a trace: the handler notes a call, the default procedure
  // destroys the window.
  KupDpmFailAllocationsAfter(0);
  EXPECT_EQ(win::SendMessageA(w, win::WM_CLOSE, 0, 0), 0);
  KupDpmFailAllocationsAfter(-1);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(win::IsWindow(w));  // nor the default procedure
}

TEST_F(DispatchTest, RegisteringAnExistingNameKeepsTheFirstProcedure) {
  win::WNDCLASSA wc{};
  wc.lpszClassName = "DispatchTestWindow";
  // SetUp has registered this name already. The call still yields a record of its own, while the
  // class keeps the procedure it had.
  KupDpmClass* again = KupDpmRegisterClass(kMap, &wc);
  ASSERT_NE(again, nullptr);
  win::WNDCLASSA info{};
  ASSERT_TRUE(win::GetClassInfoA(Module(), "DispatchTestWindow", &info));
  EXPECT_EQ(info.lpfnWndProc, KupDpmWindowProc);
  // Frees just the second record; the class itself is still in use through MapClass.
  kupdll::FreeClassRecord(again);
}

TEST_F(DispatchTest, NothingIsRegisteredWithoutAMapOrDescription) {
  win::WNDCLASSA wc{};
  wc.lpszClassName = "DispatchTestNoMap";
  EXPECT_EQ(KupDpmRegisterClass(nullptr, &wc), nullptr);
  EXPECT_EQ(KupDpmRegisterClass(kMap, nullptr), nullptr);
  // A successful lookup here would mean that one of the refused calls had registered the name all
  // the same.
  EXPECT_FALSE(win::GetClassInfoA(Module(), "DispatchTestNoMap", &wc));
}

}  // namespace
