// Allocation with a test hook for failures and a count of what is held.
#include "superresolution/memory.h"

#include <malloc.h>

#include <cstdlib>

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

} // namespace

bool SizeProduct(size_t count, size_t size, size_t* bytes) {
  return !__builtin_mul_overflow(count, size, bytes);
}

void* MemAlloc(size_t bytes) {
  if (PlannedFailure()) return nullptr;
  return Held(std::malloc(bytes != 0 ? bytes : 1));
}

void* MemCalloc(size_t count, size_t size) {
  size_t bytes = 0;
  if (!SizeProduct(count, size, &bytes)) return nullptr;
  if (PlannedFailure()) return nullptr;
  return Held(bytes != 0 ? std::calloc(count, size) : std::calloc(1, 1));
}

void MemFree(void* block) {
  if (block != nullptr) heldBytes -= malloc_usable_size(block);
  std::free(block);
}

void TestFailNthAllocation(long n) { allocationsBeforeFailure = n; }
void TestStopFailingAllocations() { allocationsBeforeFailure = -1; }

void TestResetPeakAllocation() { peakBytes = heldBytes; }
size_t TestPeakAllocationBytes() { return peakBytes; }

} // namespace superresolution
} // namespace tessal
