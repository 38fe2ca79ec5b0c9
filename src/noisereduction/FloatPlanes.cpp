/*
 * Allocates uninitialised float blocks, with one path that throws on shortage and one that returns
 * an empty buffer.
 */
#include "noisereduction/FloatPlanes.h"

#include <new>

#include "common/HugePages.h"

namespace tessal {
namespace noisereduction {

FloatBuffer::FloatBuffer(size_t count) {
  *this = tryAllocate(count);
  // A count of 0 gives a valid empty buffer, not a failure.
  if (count != 0 && !data_) throw std::bad_alloc();
}

FloatBuffer FloatBuffer::tryAllocate(size_t count) {
  FloatBuffer buffer;
  if (count == 0 || count > static_cast<size_t>(-1) / sizeof(float)) return buffer;
  buffer.data_.reset(new (std::nothrow) float[count]);
  if (buffer.data_) {
    buffer.size_ = count;
    common::PreferHugePages(buffer.data_.get(), count * sizeof(float));
  }
  return buffer;
}

} // namespace noisereduction
} // namespace tessal
