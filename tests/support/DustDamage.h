// Synthetic dust and scratches on a photo, seeded, with the exact pixels
// each mark touched: bright specks and thin scratches that a dust remover
// should take away, and dark specks that it must leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/Photos.h"

namespace tessal {
namespace test {

struct DustDamage {
  // The pixels (row x width + column) of each mark.
  std::vector<std::vector<size_t>> bright; // specks, then scratches
  std::vector<std::vector<size_t>> dark;
  // Per pixel: 1 inside a bright mark, 2 inside a dark one, else 0.
  std::vector<uint8_t> mask;
};

struct DustRecipe {
  int specks = 0;     // bright, radius 0.5 to 3, 30 to 120 levels lighter
  int scratches = 0;  // 1 or 2 wide, 30 to 300 long, any angle, 40 to 100 lighter
  int darkSpecks = 0; // radius 1.5 to 3, 60 levels darker
  uint32_t seed = 1;
};

// Adds the marks to `photo` (kept 8 pixels from its edges) and says where
// they are.
DustDamage AddDust(Photo& photo, const DustRecipe& recipe);

} // namespace test
} // namespace tessal
