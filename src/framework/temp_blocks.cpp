// Scratch blocks bound to a scope. Each block is size + 6 bytes from the C
// library: a 4-byte link to the block taken before it, the caller's bytes,
// and 2 spare bytes. A 64-bit address does not fit in the link, so the link
// is an index into the table of live scratch blocks below.
#include <cstdlib>
#include <cstring>

#include "framework/alloc_faults.h"
#include "framework/framework_internal.h"

namespace {

constexpr std::size_t kLinkBytes = 4;
constexpr std::size_t kOverhead = 6;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Live scratch blocks of all scopes. A function takes a few blocks and the
// library's calls nest only a few levels deep, so some tens are live at
// most; 1024 leaves wide room. A full table fails the take like memory does.
constexpr std::uint32_t kTableSize = 1024;
unsigned char* table[kTableSize];
std::uint32_t freeSlots[kTableSize];
std::uint32_t freeCount = 0;
std::uint32_t usedTop = 0;  // slots at and above this were never used

KupDpmTakeHook takeHook = nullptr;
KupDpmFreeHook freeHook = nullptr;

std::uint32_t AcquireSlot() {
  if (freeCount > 0) return freeSlots[--freeCount];
  return usedTop < kTableSize ? usedTop++ : kNone;
}

}  // namespace

void KupDpmSetTempBlockHooks(KupDpmTakeHook onTake, KupDpmFreeHook onFree) {
  takeHook = onTake;
  freeHook = onFree;
}

void* TempBlockList::Take(std::size_t size) {
  if (size > SIZE_MAX - kOverhead || !KupDpmAllocationAllowed()) return nullptr;
  const std::uint32_t slot = AcquireSlot();
  if (slot == kNone) return nullptr;
  unsigned char* block = static_cast<unsigned char*>(std::malloc(size + kOverhead));
  if (!block) {
    freeSlots[freeCount++] = slot;
    return nullptr;
  }
  std::memcpy(block, &newest_, kLinkBytes);
  table[slot] = block;
  newest_ = slot;
  if (takeHook) takeHook(block + kLinkBytes, size + kOverhead);
  return block + kLinkBytes;
}

TempBlockList::~TempBlockList() {
  while (newest_ != kNone) {
    unsigned char* block = table[newest_];
    std::uint32_t previous;
    std::memcpy(&previous, block, kLinkBytes);
    if (freeHook) freeHook(block + kLinkBytes);
    std::free(block);
    table[newest_] = nullptr;
    freeSlots[freeCount++] = newest_;
    newest_ = previous;
  }
}
