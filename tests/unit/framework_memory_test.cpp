// The framework's memory: scratch blocks freed newest first however their
// scope is left, the allocation countdown, the private heap's
// reallocation, duplicates and heap switching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/alloc_faults.h"
#include "framework/kupdpm.h"
#include "host/base/base.h"

namespace {

// Three file-level vectors record every scratch block taken, its size and every one freed, in
// order, because the hooks are lambdas that capture nothing. The fixture empties the vectors and
// installs the hooks before each of its tests, so a test can compare the order of frees with the
// order of takes. The heap tests use no fixture and work on whichever private heap is current,
// measuring against its live-block count. The allocation countdown is shared state, so each test
// that arms it must set it back to -1.
std::vector<const void*> g_taken;
std::vector<std::size_t> g_takenBytes;
std::vector<const void*> g_freed;

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_taken.clear();
    g_takenBytes.clear();
    g_freed.clear();
    KupDpmSetTempBlockHooks(
        [](const void* p, std::size_t n) {
          g_taken.push_back(p);
          g_takenBytes.push_back(n);
        },
        [](const void* p) { g_freed.push_back(p); });
  }
  void TearDown() override {
    // Removing the hooks stops later tests in this process from growing the vectors. The countdown
    // is reset as well, in case a failed ASSERT left a test while it was armed.
    KupDpmSetTempBlockHooks(nullptr, nullptr);
    KupDpmFailAllocationsAfter(-1);
  }
};

TEST_F(MemoryTest, ScopeFreesItsBlocksNewestFirst) {
  {
    TempBlockList blocks;
    char* a = blocks.TakeAs<char>(10);
    void* b = blocks.Take(256);
    void* c = blocks.Take(0);
    ASSERT_TRUE(a && b && c);
    std::memset(a, 'x', 10);
    std::memset(b, 'y', 256);
    EXPECT_TRUE(g_freed.empty());
  }
  // The hook sees six bytes more than was asked for: 10 gives 16, 256 gives 262, and a request for
  // 0 still yields a real block of 6.
  EXPECT_EQ(g_takenBytes, (std::vector<std::size_t>{16, 262, 6}));
  EXPECT_EQ(g_freed, (std::vector<const void*>{g_taken[2], g_taken[1], g_taken[0]}));
}

int TakesTwoAndLeavesEarly(bool early) {
  TempBlockList blocks;
  // A failed take returns -1, so it cannot be mistaken for the early return's 1.
  if (!blocks.Take(8)) return -1;
  if (!blocks.Take(8)) return -1;
  if (early) return 1;
  blocks.Take(8);
  return 2;
}

TEST_F(MemoryTest, AnEarlyReturnFreesWhatWasTaken) {
  EXPECT_EQ(TakesTwoAndLeavesEarly(true), 1);
  ASSERT_EQ(g_taken.size(), 2u);
  EXPECT_EQ(g_freed, (std::vector<const void*>{g_taken[1], g_taken[0]}));
}

TEST_F(MemoryTest, AScopeThatTookNothingFreesNothing) {
  { TempBlockList blocks; }
  EXPECT_TRUE(g_freed.empty());
}

TEST_F(MemoryTest, NestedScopesKeepTheirOwnBlocks) {
  TempBlockList outer;
  void* kept = outer.Take(4);
  {
    TempBlockList inner;
    inner.Take(4);
    inner.Take(4);
  }
  // Only the inner scope has closed here; the outer list still holds its block until the test body
  // ends.
  EXPECT_EQ(g_freed.size(), 2u);
  EXPECT_EQ(std::find(g_freed.begin(), g_freed.end(), kept), g_freed.end());
  std::memset(kept, 1, 4);  // still ours
}

TEST_F(MemoryTest, CountdownFailsTakesAndHeapAllocations) {
  // Scratch takes and heap allocations draw on one count: the first take and the KupDpmAlloc use
  // up the 2, then everything fails until -1 switches the countdown off.
  KupDpmFailAllocationsAfter(2);
  TempBlockList blocks;
  EXPECT_NE(blocks.Take(4), nullptr);
  void* heapBlock = KupDpmAlloc(4);
  EXPECT_NE(heapBlock, nullptr);
  EXPECT_EQ(blocks.Take(4), nullptr);
  EXPECT_EQ(KupDpmAlloc(4), nullptr);
  EXPECT_EQ(KupDpmStrDup("abc"), nullptr);
  KupDpmFailAllocationsAfter(-1);
  EXPECT_NE(blocks.Take(4), nullptr);
  KupDpmFree(heapBlock);
}

TEST(HeapTest, ReallocKeepsTheSmallerPartAndZeroFrees) {
  const std::size_t live = kupdll::HeapLiveBlocks(KupDpmGetHeap());
  auto* block = static_cast<unsigned char*>(KupDpmAlloc(100));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; ++i) block[i] = static_cast<unsigned char>(i);
  auto* smaller = static_cast<unsigned char*>(KupDpmRealloc(block, 10));
  ASSERT_NE(smaller, nullptr);
  EXPECT_EQ(kupdll::HeapBlockSize(KupDpmGetHeap(), smaller), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(smaller[i], i);
  auto* larger = static_cast<unsigned char*>(KupDpmRealloc(smaller, 300));
  ASSERT_NE(larger, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(larger[i], i);
  EXPECT_EQ(kupdll::HeapLiveBlocks(KupDpmGetHeap()), live + 1);
  // Null is the success result for size 0: the block is gone, so larger must not be used or freed
  // again.
  EXPECT_EQ(KupDpmRealloc(larger, 0), nullptr);
  EXPECT_EQ(kupdll::HeapLiveBlocks(KupDpmGetHeap()), live);
}

TEST(HeapTest, ReallocOfNoneAllocates) {
  void* block = KupDpmRealloc(nullptr, 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(kupdll::HeapBlockSize(KupDpmGetHeap(), block), 8u);
  KupDpmFree(block);
}

TEST(HeapTest, ReallocFailingKeepsTheOldBlock) {
  auto* block = static_cast<char*>(KupDpmAlloc(4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abc", 4);
  // A count of 0 fails the very next allocation. The caller still owns the old block afterwards
  // and has to free it.
  KupDpmFailAllocationsAfter(0);
  EXPECT_EQ(KupDpmRealloc(block, 400), nullptr);
  KupDpmFailAllocationsAfter(-1);
  EXPECT_STREQ(block, "abc");
  KupDpmFree(block);
}

TEST(HeapTest, CallocZeroesAndStrDupExLeavesRoom) {
  auto* zeroed = static_cast<unsigned char*>(KupDpmCalloc(16, 4));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0);
  KupDpmFree(zeroed);
  char* copy = KupDpmStrDupEx("name", 5);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "name");
  // Four characters, the terminator and 5 spare bytes make 10; "name.txt" needs 9 of them.
  EXPECT_EQ(kupdll::HeapBlockSize(KupDpmGetHeap(), copy), 10u);
  std::strcat(copy, ".txt");
  EXPECT_STREQ(copy, "name.txt");
  KupDpmFree(copy);
  EXPECT_EQ(KupDpmStrDup(nullptr), nullptr);
}

TEST(HeapTest, CreateHeapSwitchesAndReturnsThePrevious) {
  const win::HHEAP first = KupDpmGetHeap();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(KupDpmCreateHeap(0xFFFF), first);
  static const win::HHEAP second = KupDpmGetHeap();  // kept: heaps are never destroyed
  EXPECT_NE(second, first);
  void* block = KupDpmAlloc(8);
  EXPECT_EQ(kupdll::HeapLiveBlocks(second), 1u);
  // KupDpmFree takes no heap argument, so the block is returned while the heap it came from is
  // still the current one.
  KupDpmFree(block);
  EXPECT_EQ(KupDpmSetHeap(first), second);
  EXPECT_EQ(KupDpmGetHeap(), first);
}

}  // namespace
