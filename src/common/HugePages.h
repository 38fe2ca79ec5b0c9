// A hint for large buffers that are written in full right after they are
// allocated. On a fresh mapping each 4 KB page faults on first touch, which
// costs more than copying or decoding into it; with transparent huge pages
// the whole-page part of the buffer faults once per 2 MB instead. Nothing
// else changes: where the system has no such pages the hint is ignored.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace tessal {
namespace common {

// Call before the first write to the buffer.
inline void PreferHugePages(void* buffer, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  if (bytes < 4 * kHugePage) return;
  const uintptr_t first = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (first + bytes) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)buffer;
  (void)bytes;
#endif
}

} // namespace common
} // namespace tessal
