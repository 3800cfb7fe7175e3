// The base library: map look-up, class records, heaps, module strings, the
// message-box brackets, the modal loop's end message and the default
// receive directory.
#include "host/base/base.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/loop.h"

namespace {

// Each test calls the kupdll functions directly and checks what comes back by address, string or
// count. The look-up cases share one fixed message table whose handlers are instances of this
// template: every N gives a function with its own address, which tells the test which row matched,
// and the tests compare these addresses without calling the handlers. Heaps and the open-box count
// outlive a single test, so the tests compare against a count taken at their start and not against
// a fixed number.
template <int N>
win::LRESULT Handler(KupDpmMsg*, void*) {
  return N;
}

// The first two rows share a message and differ only in the selector, so a look-up that ignored
// wParam would return Handler<1> for 0x0D as well. The all-zero row ends the table; the 0x200 row
// after it shows whether the scan stops there.
const KupDpmMsgEntry kMap[] = {
    {0x111, KupDpmWParam(0x0C), Handler<1>, 0},
    {0x111, KupDpmWParam(0x0D), Handler<2>, 0},
    {0x113, KUPDPM_ANY_WPARAM, Handler<3>, 0},
    {0x502, KupDpmWParam(0), Handler<4>, 0},
    {0, 0, nullptr, 0},
    {0x200, KUPDPM_ANY_WPARAM, Handler<5>, 0},  // past the end: never found
};

// Heaps live as long as the process, as the framework's own does.
win::HHEAP TestHeap(int which) {
  // Both heaps are created together on the first call, and later calls return the same handles.
  // The index is not checked, so it must be 0 or 1.
  static win::HHEAP heaps[2] = {kupdll::CreateHeap(0, 0), kupdll::CreateHeap(0, 0x10005)};
  return heaps[which];
}

struct LookupCase {
  win::UINT uMsg;
  win::WPARAM wParam;
  KupDpmHandler expected;
};

class FindHandlerTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FindHandlerTest, MatchesMessageAndSelector) {
  KupDpmClass* cls =
      kupdll::CreateClassRecord(kMap, "BaseTestClass", nullptr, nullptr, TestHeap(0));
  ASSERT_NE(cls, nullptr);
  // EXPECT rather than ASSERT, so a mismatch still reaches the release below and leaves no record
  // behind in the shared heap.
  EXPECT_EQ(kupdll::FindHandler(GetParam().uMsg, GetParam().wParam, 0, cls), GetParam().expected);
  kupdll::FreeClassRecord(cls);
}

// 0x5000C has 0x000C in its low 16 bits and still expects Handler<1>, so the high word takes no
// part in the match. 0x0E has a row for its message but none for its selector, while 0x112 has no
// row at all.
INSTANTIATE_TEST_SUITE_P(
    Selectors, FindHandlerTest,
    ::testing::Values(LookupCase{0x111, 0x0C, Handler<1>}, LookupCase{0x111, 0x0D, Handler<2>},
                      LookupCase{0x111, 0x0E, nullptr}, LookupCase{0x111, 0x5000C, Handler<1>},
                      LookupCase{0x113, 0, Handler<3>}, LookupCase{0x113, 0xFFFFFFFF, Handler<3>},
                      LookupCase{0x502, 0, Handler<4>}, LookupCase{0x502, 1, nullptr},
                      LookupCase{0x200, 0, nullptr}, LookupCase{0x112, 0x0C, nullptr}));

TEST(BaseTest, NoClassRecordFindsNothing) {
  // A pointer with every bit set is not null but cannot be read, so the look-up has to reject it
  // by value before touching the record.
  const auto* mark = reinterpret_cast<const KupDpmClass*>(~std::uintptr_t{0});
  EXPECT_EQ(kupdll::FindHandler(0x113, 0, 0, nullptr), nullptr);
  EXPECT_EQ(kupdll::FindHandler(0x113, 0, 0, mark), nullptr);
}

TEST(BaseTest, ClassRecordKeepsWhatItWasGiven) {
  win::HHEAP heap = TestHeap(0);
  const std::size_t live = kupdll::HeapLiveBlocks(heap);
  KupDpmClass* cls = kupdll::CreateClassRecord(kMap, "Name", nullptr, win::DefWindowProcA, heap);
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(cls->szClassName, "Name");
  EXPECT_EQ(cls->lpfnDefault, win::DefWindowProcA);
  EXPECT_EQ(cls->lpfnHook, nullptr);
  EXPECT_EQ(cls->lpCreateParam, nullptr);
  EXPECT_EQ(cls->lpMap, kMap);
  // The record takes exactly one block, from the heap passed in, and freeing it brings the count
  // back.
  EXPECT_EQ(kupdll::HeapLiveBlocks(heap), live + 1);
  kupdll::FreeClassRecord(cls);
  EXPECT_EQ(kupdll::HeapLiveBlocks(heap), live);
}

TEST(BaseTest, HeapBlocksKnowTheirSizeAndTheirHeap) {
  win::HHEAP one = TestHeap(0);
  win::HHEAP two = TestHeap(1);
  const std::size_t live = kupdll::HeapLiveBlocks(one);
  void* block = kupdll::HeapAllocate(one, 77);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(kupdll::HeapBlockSize(one, block), 77u);
  EXPECT_EQ(kupdll::HeapBlockSize(two, block), 0u);
  EXPECT_EQ(kupdll::HeapRelease(two, block), 0);  // not its block
  // Still one more than at the start: the refused release through the other heap must leave the
  // block allocated.
  EXPECT_EQ(kupdll::HeapLiveBlocks(one), live + 1);
  EXPECT_EQ(kupdll::HeapRelease(one, block), 1);
  EXPECT_EQ(kupdll::HeapLiveBlocks(one), live);
  EXPECT_EQ(kupdll::HeapRelease(one, nullptr), 0);
  EXPECT_EQ(kupdll::HeapAllocate(nullptr, 4), nullptr);
}

TEST(BaseTest, ModuleStringsAreEmptyWhenMissing) {
  // Static storage keeps both tables valid after the test returns, as the module is not
  // unregistered here.
  static const win::StringEntry kStrings[] = {{7, "seven"}};
  static const win::ModuleResources kRes{kStrings, 1, nullptr, 0, 0, nullptr};
  const win::HINSTANCE module = win::RegisterModule("BASETEST", &kRes);
  EXPECT_STREQ(kupdll::ModuleString(7, module), "seven");
  EXPECT_STREQ(kupdll::ModuleString(8, module), "");
  // Id 7 exists in the module registered above, so an empty result here shows that strings are
  // looked up per module.
  EXPECT_STREQ(kupdll::ModuleString(7, kupdll::BaseModule()), "");
  EXPECT_STREQ(kupdll::ModuleString(7, nullptr), "");
}

TEST(BaseTest, BaseModuleIsItsOwnAndStaysTheSame) {
  const win::HINSTANCE module = kupdll::BaseModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(kupdll::BaseModule(), module);
  EXPECT_NE(win::GetModuleResources(module), nullptr);
}

TEST(BaseTest, BracketsCountOpenBoxes) {
  const int before = kupdll::OpenMessageBoxes();
  kupdll::BeginMessageBox();
  kupdll::BeginMessageBox();
  EXPECT_EQ(kupdll::OpenMessageBoxes(), before + 2);
  kupdll::EndMessageBox();
  kupdll::EndMessageBox();
  EXPECT_EQ(kupdll::OpenMessageBoxes(), before);
}

TEST(BaseTest, ModalEndIsAThreadMessageWithTheResult) {
  win::VirtualClock clock;
  win::Loop::Get().Reset();
  win::Loop::Get().SetClock(&clock);
  kupdll::PostModalEnd(42);
  win::MSG msg{};
  ASSERT_NE(win::GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, kupdll::ModalEndMessage());
  EXPECT_EQ(msg.wParam, 42u);
  EXPECT_GE(kupdll::ModalEndMessage(), 0x8000u);  // clear of the library's own messages
}

TEST(BaseTest, DefaultReceiveDirectoryIsTheWorkingDirectory) {
  char expected[PATH_MAX];
  // A null result would leave the buffer without a usable path, so the test stops before
  // comparing.
  ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
  EXPECT_STREQ(kupdll::DefaultReceiveDir(), expected);
}

TEST(BaseTest, ThereIsAlwaysAnApplicationRecord) {
  ASSERT_NE(kupdll::GetAppRecord(), nullptr);
  EXPECT_EQ(kupdll::GetAppRecord(), kupdll::GetAppRecord());
}

TEST(BaseTest, NoFrameWindowsAreAskedFor) {
  EXPECT_NE(kupdll::ShownWithoutFrame(nullptr, nullptr), 0);
}

}  // namespace
