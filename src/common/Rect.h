// The rectangle of the image libraries. Which bounds are inclusive is each
// user's rule: the dust library's copies and crops cover columns left to
// right - 1 and rows top to bottom - 1.
#pragma once

#include <cstdint>

namespace tessal {
namespace common {

struct tagRECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

} // namespace common
} // namespace tessal
