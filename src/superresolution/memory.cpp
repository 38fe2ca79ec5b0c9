// Allocation with a test hook for failures and a count of what is held.
#include "superresolution/memory.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/HugePages.h"

namespace tessal {
namespace superresolution {
namespace {

long allocationsBeforeFailure = -1; // -1: no failure planned
size_t heldBytes = 0;
size_t peakBytes = 0;

bool PlannedFailure() {
  if (allocationsBeforeFailure < 0) return false;
  return allocationsBeforeFailure-- == 0;
}

void* Held(void* block) {
  if (block != nullptr) {
    heldBytes += malloc_usable_size(block);
    if (heldBytes > peakBytes) peakBytes = heldBytes;
  }
  return block;
}

// Blocks this large are mappings of their own in the system allocator.
constexpr size_t kLargeBlock = size_t{4} << 20;
// Fresh large blocks are taken in whole steps of this, so that the planes
// of one size with different borders share one size and can take each
// other's blocks; the pages past a request are never touched.
constexpr size_t kBlockStep = size_t{4} << 20;
constexpr int kKeptBlocks = 32;

struct KeptBlock {
  void* block;
  size_t usable;
};

// The blocks kept on this thread while a BlockReuse lives here.
struct KeptBlocks {
  int users = 0;
  int count = 0;
  KeptBlock kept[kKeptBlocks];

  bool Active() const { return users > 0; }

  // The smallest kept block that holds `bytes` and is at most a quarter
  // larger, taken out; null if none. A much larger block would hold its
  // pages the smaller request does not need. Of equal blocks the one kept
  // last goes first: blocks released early in a call are the likeliest
  // never to have been written, so their pages are not in memory yet.
  void* TakeFor(size_t bytes) {
    int best = -1;
    for (int i = count - 1; i >= 0; --i)
      if (kept[i].usable >= bytes && kept[i].usable - bytes <= bytes / 4 &&
          (best < 0 || kept[i].usable < kept[best].usable))
        best = i;
    if (best < 0) return nullptr;
    void* block = kept[best].block;
    for (int i = best + 1; i < count; ++i) kept[i - 1] = kept[i];
    --count;
    return block;
  }

  // A full set lets its oldest block go to make room.
  void Keep(void* block, size_t usable) {
    if (count == kKeptBlocks) ReleaseOldest();
    kept[count++] = KeptBlock{block, usable};
  }

  void ReleaseOldest() {
    heldBytes -= kept[0].usable;
    std::free(kept[0].block);
    for (int i = 1; i < count; ++i) kept[i - 1] = kept[i];
    --count;
  }

  void ReleaseAll() {
    while (count > 0) ReleaseOldest();
  }
};

thread_local KeptBlocks keptBlocks;

// A large request: a kept block zeroed over the bytes asked for, or else
// (the kept ones released) a fresh block with the huge-page hint.
void* LargeBlock(size_t bytes, bool zeroed) {
  if (void* block = keptBlocks.TakeFor(bytes)) {
    std::memset(block, 0, bytes);
    return block;
  }
  keptBlocks.ReleaseAll();
  const size_t rest = bytes % kBlockStep;
  const size_t stepped = rest == 0 || bytes > SIZE_MAX - kBlockStep ? bytes : bytes - rest + kBlockStep;
  void* block = zeroed ? std::calloc(stepped, 1) : std::malloc(stepped);
  if (block != nullptr) common::PreferHugePages(block, malloc_usable_size(block));
  return Held(block);
}

} // namespace

BlockReuse::BlockReuse() { ++keptBlocks.users; }

BlockReuse::~BlockReuse() {
  if (--keptBlocks.users == 0) keptBlocks.ReleaseAll();
}

bool SizeProduct(size_t count, size_t size, size_t* bytes) {
  return !__builtin_mul_overflow(count, size, bytes);
}

void* MemAlloc(size_t bytes) {
  if (PlannedFailure()) return nullptr;
  if (bytes >= kLargeBlock && keptBlocks.Active()) return LargeBlock(bytes, false);
  return Held(std::malloc(bytes != 0 ? bytes : 1));
}

void* MemCalloc(size_t count, size_t size) {
  size_t bytes = 0;
  if (!SizeProduct(count, size, &bytes)) return nullptr;
  if (PlannedFailure()) return nullptr;
  if (bytes >= kLargeBlock && keptBlocks.Active()) return LargeBlock(bytes, true);
  return Held(bytes != 0 ? std::calloc(count, size) : std::calloc(1, 1));
}

void MemFree(void* block) {
  if (block == nullptr) return;
  const size_t usable = malloc_usable_size(block);
  if (usable >= kLargeBlock && keptBlocks.Active()) {
    keptBlocks.Keep(block, usable);
    return;
  }
  heldBytes -= usable;
  std::free(block);
}

void TestFailNthAllocation(long n) { allocationsBeforeFailure = n; }
void TestStopFailingAllocations() { allocationsBeforeFailure = -1; }

void TestResetPeakAllocation() { peakBytes = heldBytes; }
size_t TestPeakAllocationBytes() { return peakBytes; }

} // namespace superresolution
} // namespace tessal
