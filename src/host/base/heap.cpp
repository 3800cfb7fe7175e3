// The base library's private heaps over the C library's malloc. Each block
// carries a header with its heap and its size, so that a block can be
// checked against its heap and its size told (ordinal 18).
#include <cstdlib>
#include <new>

#include "host/base/base.h"

namespace kupdll {
namespace {

struct Heap {
  win::DWORD flags;
  std::size_t live;
};

// 16 bytes keep the caller's part aligned as malloc's own blocks are.
struct alignas(16) BlockHeader {
  Heap* heap;
  std::size_t size;
};

BlockHeader* HeaderOf(const void* block) {
  return const_cast<BlockHeader*>(static_cast<const BlockHeader*>(block) - 1);
}

}  // namespace

// base library, ordinal 2
win::HHEAP CreateHeap(win::DWORD /*options*/, win::DWORD flags) {
  void* memory = std::malloc(sizeof(Heap));
  if (!memory) return nullptr;
  return new (memory) Heap{flags & 0xFFFF, 0};
}

// base library, ordinal 4
void* HeapAllocate(win::HHEAP heap, std::size_t size) {
  if (!heap || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  void* memory = std::malloc(sizeof(BlockHeader) + size);
  if (!memory) return nullptr;
  Heap* owner = static_cast<Heap*>(heap);
  BlockHeader* header = new (memory) BlockHeader{owner, size};
  ++owner->live;
  return header + 1;
}

// base library, ordinal 5
int HeapRelease(win::HHEAP heap, void* block) {
  if (!heap || !block) return 0;
  BlockHeader* header = HeaderOf(block);
  if (header->heap != heap) return 0;
  --header->heap->live;
  std::free(header);
  return 1;
}

// base library, ordinal 18
std::size_t HeapBlockSize(win::HHEAP heap, const void* block) {
  if (!heap || !block) return 0;
  const BlockHeader* header = HeaderOf(block);
  return header->heap == heap ? header->size : 0;
}

std::size_t HeapLiveBlocks(win::HHEAP heap) { return heap ? static_cast<Heap*>(heap)->live : 0; }

}  // namespace kupdll
