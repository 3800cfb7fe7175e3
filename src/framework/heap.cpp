// The framework's private heap: one heap of the base library, made on first
// need; message objects, per-window records, class records and string
// duplicates come from it.
#include <cstring>

#include "framework/framework_internal.h"

namespace {

// Allocation and release both use whichever heap is current, so a block must be freed while the
// heap it came from is installed.
win::HHEAP heap = nullptr;

// 0xFFFF asks for the default flags, which are 0.
win::DWORD HeapFlags(win::DWORD flags) {
  // Only the low 16 bits count: 0x10002 gives 2, and 0x1FFFF gives 0xFFFF and so 0.
  flags &= 0xFFFF;
  return flags == 0xFFFF ? 0 : flags;
}

}  // namespace

win::HHEAP KupDpmCreateHeap(win::DWORD flags) {
  win::HHEAP made = kupdll::CreateHeap(0, HeapFlags(flags));
  // On failure the current heap stays. Null is also the result when there was no heap before.
  if (!made) return nullptr;
  win::HHEAP previous = heap;
  heap = made;
  return previous;
}

win::HHEAP KupDpmGetHeap() {
  if (!heap) heap = kupdll::CreateHeap(0, 0);
  return heap;
}

win::HHEAP KupDpmSetHeap(win::HHEAP newHeap) {
  win::HHEAP previous = heap;
  // After a null here, the next KupDpmGetHeap makes a new heap.
  heap = newHeap;
  return previous;
}

void* KupDpmAlloc(std::size_t size) {
  win::HHEAP h = KupDpmGetHeap();
  if (!h || !KupDpmAllocationAllowed()) return nullptr;
  return kupdll::HeapAllocate(h, size);
}

void* KupDpmCalloc(std::size_t count, std::size_t size) {
  // Dividing avoids a product that wraps round to a small block.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = KupDpmAlloc(count * size);
  if (block) std::memset(block, 0, count * size);
  return block;
}

void* KupDpmRealloc(void* block, std::size_t size) {
  if (size == 0) {
    KupDpmFree(block);
    return nullptr;
  }
  void* fresh = KupDpmAlloc(size);
  // If no new block can be had, the old one remains valid and still belongs to the caller.
  if (!fresh || !block) return fresh;
  const std::size_t old = kupdll::HeapBlockSize(KupDpmGetHeap(), block);
  // Shrinking from 10 bytes to 4 copies 4; growing from 4 to 10 copies 4 and leaves 6 unset.
  std::memcpy(fresh, block, old < size ? old : size);
  if (!kupdll::HeapRelease(KupDpmGetHeap(), block)) {
    kupdll::HeapRelease(KupDpmGetHeap(), fresh);
    return nullptr;
  }
  return fresh;
}

void KupDpmFree(void* block) {
  win::HHEAP h = KupDpmGetHeap();
  if (h) kupdll::HeapRelease(h, block);
}

char* KupDpmStrDupEx(const char* text, std::size_t extra) {
  if (!text) return nullptr;
  const std::size_t length = std::strlen(text);
  // The extra bytes follow the terminator, unset: "abc" with 5 extra takes 9 bytes, 4 of them
  // copied.
  char* copy = static_cast<char*>(KupDpmAlloc(length + 1 + extra));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

char* KupDpmStrDup(const char* text) { return KupDpmStrDupEx(text, 0); }
