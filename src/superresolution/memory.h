// The one allocator of the super-resolution library. Every block the library
// hands out or keeps comes from here, so that the tests can make any single
// allocation fail and check that nothing leaks on the way back.
#pragma once

#include <cstddef>

namespace tessal {
namespace superresolution {

// Null when the system allocator fails. A request of 0 bytes still gets a
// distinct block, so null always means failure.
void* MemAlloc(size_t bytes);
// count * size bytes, zeroed; null on overflow or failure.
void* MemCalloc(size_t count, size_t size);
void MemFree(void* block);

// count * size in *bytes; false when the product does not fit a size_t.
bool SizeProduct(size_t count, size_t size, size_t* bytes);

// While one of these lives on a thread, the large blocks the library frees
// there are kept and handed out again to requests they can hold, zeroed as
// a fresh mapping would be, instead of going back to the system: every
// large block the system allocator gives is a fresh mapping whose pages the
// kernel zero-fills on first touch and unmaps on release. Fresh large blocks
// get the huge-page hint. When a request finds no kept block that can hold
// it, the kept blocks are released before a fresh one is taken, so that
// the most held at once stays what it was without reuse; a full set of kept
// blocks lets its oldest go. The kept blocks go back to the system when the
// last one on the thread ends.
class BlockReuse {
public:
  BlockReuse();
  ~BlockReuse();
  BlockReuse(const BlockReuse&) = delete;
  BlockReuse& operator=(const BlockReuse&) = delete;
};

// For the tests: makes the n-th allocation from now (0 = the next one)
// fail, once; the second cancels a failure that has not happened yet.
void TestFailNthAllocation(long n);
void TestStopFailingAllocations();

// For the benchmarks: the most the library has held at once since the last
// reset, in bytes as the system allocator reports its blocks.
void TestResetPeakAllocation();
size_t TestPeakAllocationBytes();

} // namespace superresolution
} // namespace tessal
