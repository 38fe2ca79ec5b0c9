/*
 * Builds a handle from two heap blocks, a pointer cell and the zeroed data it points to, and frees
 * the data first because its address is read from the cell.
 */
#include "carbon/MacMemory.h"

#include <cstdlib>

namespace tessal {
namespace platform {

Handle NewHandleClear(size_t size) {
  Handle handle = static_cast<Handle>(std::malloc(sizeof(char*)));
  if (handle == nullptr) return nullptr;
  *handle = static_cast<char*>(std::calloc(size == 0 ? 1 : size, 1));
  if (*handle == nullptr) {
    std::free(handle);
    return nullptr;
  }
  return handle;
}

void DisposeHandle(Handle handle) {
  if (handle == nullptr) return;
  std::free(*handle);
  std::free(handle);
}

} // namespace platform
} // namespace tessal
