// Handles: a pointer to a block of memory, released with DisposeHandle.
#pragma once

#include <cstddef>

namespace tessal {
namespace platform {

typedef char** Handle;

// A handle to `size` zeroed bytes; null when memory is short.
Handle NewHandleClear(size_t size);
void DisposeHandle(Handle handle);

} // namespace platform
} // namespace tessal
