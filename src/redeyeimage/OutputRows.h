// Checks and working memory of the row workers that write into an image
// their caller created.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "redeyeimage/Image.h"

namespace tessal {
namespace redeyeimage {

// Whether `out` takes rows of `width` pixels of `samples` samples: its
// store has that many samples a pixel and rows at least that wide. A
// worker refuses any other output as one whose rows it cannot have.
inline bool TakesRowsOf(const RR_Image& out, int width, int samples) {
  const SmartPtr<RR_ImageData>& store = out.GetImageData();
  return store != nullptr && store->GetSamplesPerPixel() == samples && store->GetBufWidth() >= width;
}

// `count` zeroed elements in `memory`; false when they cannot be had.
template <typename T>
bool Reserve(std::vector<T>& memory, size_t count) {
  try {
    memory.assign(count, T());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

} // namespace redeyeimage
} // namespace tessal
