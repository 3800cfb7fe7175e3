// Windows: creation and its refusal, destruction order, what dies with a
// window, synchronous sends, classes, properties and module resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loop.h"
#include "platform/win.h"

namespace {

using namespace win;

// One call of the window procedure: which window and which message. Parameters are left out, so
// two lists compare equal when order and targets match; the defaulted operator== is what lets
// EXPECT_EQ compare whole vectors.
struct Event {
  HWND hwnd;
  UINT msg;
  bool operator==(const Event&) const = default;
};
std::vector<Event> g_events;
// What Proc answers to WM_CREATE; -1 refuses the window.
LRESULT g_createResult = 0;
// What Proc answers to WM_NCCREATE; zero refuses the window before WM_CREATE is sent.
LRESULT g_ncCreateResult = TRUE;
void* g_createParam = nullptr;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Recorded before the message is handled, so messages sent from inside a handler come after the
  // one that caused them.
  g_events.push_back({h, m});
  switch (m) {
    case WM_NCCREATE:
      return g_ncCreateResult;
    case WM_CREATE:
      g_createParam = reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams;
      return g_createResult;
    case WM_USER:  // destroys itself, then goes on using its handle
      DestroyWindow(h);
      // The handle is dead by now. The post must be refused without harm, and the result 2 tells
      // the sender that the window is gone.
      PostMessageA(h, WM_USER + 1, 0, 0);
      return IsWindow(h) ? 1 : 2;
    case WM_USER + 5:
      return static_cast<LRESULT>(w + 1);
    default:
      return DefWindowProcA(h, m, w, l);
  }
}

int g_fatalCode = 0;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "WindowTestClass";
    RegisterClassA(&wc);  // once per process; later tries are refused
    // This is the real check, as it holds both after the first registration and after a later,
    // refused one.
    ASSERT_TRUE(GetClassInfoA(nullptr, "WindowTestClass", &wc));
    Loop::Get().Reset();
    Loop::Get().SetClock(&clock_);
    previousHook_ = SetFatalExitHook([](int code) { g_fatalCode = code; });
    g_fatalCode = 0;
    g_events.clear();
    g_createResult = 0;
    g_ncCreateResult = TRUE;
  }
  // Windows are not destroyed here, so a test has to destroy the ones it made.
  void TearDown() override {
    Loop::Get().Reset();
    SetFatalExitHook(previousHook_);
  }
  // Creates a window of the test class without a module. The parameter travels through
  // CREATESTRUCTA to g_createParam.
  static HWND Make(HWND parent = nullptr, DWORD style = WS_POPUP, void* param = nullptr) {
    return CreateWindowExA(0, "WindowTestClass", "title", style, 0, 0, 0, 0, parent, nullptr,
                           nullptr, param);
  }

  VirtualClock clock_;
  FatalExitHook previousHook_ = nullptr;
};

TEST_F(WindowTest, CreationSendsNcCreateThenCreateWithItsParameter) {
  int param = 0;
  HWND h = Make(nullptr, WS_POPUP, &param);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(g_events, (std::vector<Event>{{h, WM_NCCREATE}, {h, WM_CREATE}}));
  EXPECT_EQ(g_createParam, &param);
  EXPECT_TRUE(IsWindow(h));
  DestroyWindow(h);
}

struct RefusalCase {
  const char* name;
  LRESULT ncCreate;
  LRESULT create;
  std::vector<UINT> messages;
};

class WindowRefusalTest : public WindowTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WindowRefusalTest, RefusedCreationDestroysTheWindowAndReturnsZero) {
  g_ncCreateResult = GetParam().ncCreate;
  g_createResult = GetParam().create;
  EXPECT_EQ(Make(), nullptr);
  std::vector<UINT> got;
  for (const Event& e : g_events) got.push_back(e.msg);
  EXPECT_EQ(got, GetParam().messages);
  // Make returned null, so the handle has to come from the first recorded event.
  EXPECT_FALSE(IsWindow(g_events.front().hwnd));
}

// A refused window still gets WM_DESTROY and WM_NCDESTROY. When WM_NCCREATE is refused, WM_CREATE
// is missing from the list; the 0 given for it there would have been an acceptance.
INSTANTIATE_TEST_SUITE_P(
    Refusals, WindowRefusalTest,
    ::testing::Values(
        RefusalCase{"CreateMinusOne", TRUE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        RefusalCase{"NcCreateZero", FALSE, 0, {WM_NCCREATE, WM_DESTROY, WM_NCDESTROY}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  HWND parent = Make();
  HWND child1 = Make(parent, WS_CHILD);
  HWND grandchild = Make(child1, WS_CHILD);
  HWND child2 = Make(parent, WS_CHILD);
  // Drops the creation messages, so the list below starts with the destruction.
  g_events.clear();
  EXPECT_TRUE(DestroyWindow(parent));
  // WM_DESTROY goes down the tree, each window before its children: parent, child1, grandchild,
  // child2. WM_NCDESTROY goes out from the leaves, so a parent gets its own after all its
  // descendants have theirs.
  EXPECT_EQ(g_events, (std::vector<Event>{{parent, WM_DESTROY},
                                          {child1, WM_DESTROY},
                                          {grandchild, WM_DESTROY},
                                          {child2, WM_DESTROY},
                                          {grandchild, WM_NCDESTROY},
                                          {child1, WM_NCDESTROY},
                                          {child2, WM_NCDESTROY},
                                          {parent, WM_NCDESTROY}}));
  for (HWND h : {parent, child1, grandchild, child2}) EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(WindowTest, TimersPropertiesAndPostedMessagesDieWithTheWindow) {
  HWND h = Make();
  int data = 0;
  ASSERT_TRUE(SetPropA(h, "_Test_", &data));
  SetTimer(h, 1, 100, nullptr);
  PostMessageA(h, WM_USER + 7, 0, 0);
  DestroyWindow(h);
  EXPECT_EQ(GetPropA(h, "_Test_"), nullptr);
  EXPECT_FALSE(KillTimer(h, 1));
  EXPECT_FALSE(PostMessageA(h, WM_USER + 7, 0, 0));
  MSG m{};
  // A surviving timer or posted message would be returned here; instead the loop has nothing to
  // wait for and reports a deadlock with code 3.
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));  // nothing left at all
  EXPECT_EQ(g_fatalCode, 3);
}

TEST_F(WindowTest, PropertiesAreKeptPerNameUntilRemoved) {
  HWND h = Make();
  int a = 0, b = 0;
  SetPropA(h, "A", &a);
  SetPropA(h, "B", &b);
  // Setting a name again replaces its value, so "A" now holds &b, and "B" keeps its own entry.
  SetPropA(h, "A", &b);
  EXPECT_EQ(GetPropA(h, "A"), &b);
  // Removing gives back the stored pointer; a second removal finds nothing and gives null.
  EXPECT_EQ(RemovePropA(h, "B"), &b);
  EXPECT_EQ(GetPropA(h, "B"), nullptr);
  EXPECT_EQ(RemovePropA(h, "B"), nullptr);
  EXPECT_FALSE(SetPropA(nullptr, "A", &a));
  DestroyWindow(h);
}

TEST_F(WindowTest, SendCallsTheProcedureAtOnce) {
  HWND h = Make();
  PostMessageA(h, WM_USER + 9, 0, 0);
  g_events.clear();
  // The result is the procedure's own: 41 + 1 = 42. A send to a null window gives 0 instead.
  EXPECT_EQ(SendMessageA(h, WM_USER + 5, 41, 0), 42);
  EXPECT_EQ(g_events, (std::vector<Event>{{h, WM_USER + 5}}));  // the posted one still waits
  EXPECT_EQ(SendMessageA(nullptr, WM_USER + 5, 41, 0), 0);
  DestroyWindow(h);
}

TEST_F(WindowTest, DestroyInsideItsOwnHandlerIsSafe) {
  HWND h = Make();
  // Proc destroys the window while this send is still running, so the send has to finish and pass
  // on the 2 after its target is gone.
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 2);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, DispatchToADeadWindowDoesNothing) {
  HWND h = Make();
  // Built by hand, as if the message had been taken from the queue before the window was
  // destroyed.
  MSG m{h, WM_USER + 5, 1, 0, 0, {0, 0}};
  DestroyWindow(h);
  g_events.clear();
  EXPECT_EQ(DispatchMessageA(&m), 0);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(WindowTest, CloseByDefaultDestroys) {
  HWND h = Make();
  SendMessageA(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, ParentEnableAndInstance) {
  HINSTANCE inst = RegisterModule("window-test", nullptr);
  HWND parent = CreateWindowExA(0, "WindowTestClass", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  HWND child = Make(parent, WS_CHILD);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetParent(parent), nullptr);
  // EnableWindow returns whether the window was disabled before, not whether the call worked:
  // false on this first call, true on the second.
  EXPECT_FALSE(EnableWindow(parent, FALSE));
  EXPECT_FALSE(IsWindowEnabled(parent));
  EXPECT_TRUE(EnableWindow(parent, TRUE));
  EXPECT_EQ(GetWindowLongPtrA(parent, GWL_HINSTANCE), 0);
  DestroyWindow(parent);
  // The child goes with its parent, without a call of its own.
  EXPECT_FALSE(IsWindow(child));
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = inst;
  wc.lpszClassName = "WindowTestOwn";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND own = CreateWindowExA(0, "windowtestown", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst,
                             nullptr);
  ASSERT_NE(own, nullptr);  // class names ignore case
  EXPECT_EQ(GetWindowLongPtrA(own, GWL_HINSTANCE), reinterpret_cast<std::intptr_t>(inst));
  // Refused while own exists; the same call succeeds once that window is destroyed.
  EXPECT_FALSE(UnregisterClassA("WindowTestOwn", inst));  // a window still uses it
  DestroyWindow(own);
  EXPECT_TRUE(UnregisterClassA("WindowTestOwn", inst));
}

TEST_F(WindowTest, ClassesRegisterOncePerModule) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "WindowTestClass";
  // SetUp has already registered this name without a module, so a second try returns 0 and the
  // first registration stays.
  EXPECT_EQ(RegisterClassA(&wc), 0);
  WNDCLASSA info{};
  ASSERT_TRUE(GetClassInfoA(nullptr, "WindowTestClass", &info));
  EXPECT_EQ(info.lpfnWndProc, Proc);
  EXPECT_FALSE(GetClassInfoA(nullptr, "NoSuchClass", &info));
  EXPECT_EQ(
      CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
      nullptr);
}

// In UTF-8 each of these characters takes 3 bytes, so a string here is 6 bytes long.
const StringEntry kStrings[] = {{201, "受信"}, {202, "送信"}};
const ModuleResources kResources{kStrings, 2, nullptr, 0, 0, nullptr};

TEST_F(WindowTest, StringsComeFromTheirModule) {
  HINSTANCE a = RegisterModule("a", &kResources);
  HINSTANCE b = RegisterModule("b", nullptr);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  // The module hands back the very table it was given, so the table has to live as long as the
  // module is used.
  EXPECT_EQ(GetModuleResources(a), &kResources);
  char buf[64];
  EXPECT_EQ(LoadStringA(a, 202, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "送信");
  // A buffer of 4 holds 3 bytes and the NUL, which is exactly the first character.
  EXPECT_EQ(LoadStringA(a, 201, buf, 4), 3);  // cut to the buffer
  EXPECT_STREQ(buf, "\xE5\x8F\x97");
  // An unknown id returns 0 and also empties the buffer, which still held the previous string.
  EXPECT_EQ(LoadStringA(a, 999, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // Id 201 exists in module a, but b was registered without resources, so the lookup does not
  // cross modules.
  EXPECT_EQ(LoadStringA(b, 201, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(WindowTest, IconsAndCursorsAreDistinctHandlesPerName) {
  HICON app = LoadIconA(nullptr, IDI_APPLICATION);
  EXPECT_NE(app, nullptr);
  // Loading the same name again gives the same handle; another name, or a cursor instead of an
  // icon, gives a different one.
  EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION), app);
  EXPECT_NE(LoadIconA(nullptr, "other"), app);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), app);
}

}  // namespace
