// Division of 31-bit unsigned values by a divisor fixed for a whole job,
// through one multiplication and a shift: the area averages of the row
// scaler divide every output sample by the same input size, and a hardware
// division per sample would cost more than the rest of the pass.
#pragma once

#include <cstdint>

namespace tessal {
namespace noisereduction {

class ExactDivisor {
public:
  // divisor in 1 ... 32768.
  explicit ExactDivisor(uint32_t divisor = 1) {
    int bits = 0;
    while ((uint32_t(1) << bits) < divisor) ++bits;
    shift_ = 31 + bits;
    // ceil(2^shift / divisor): at most 2^32, so a 31-bit value times it fits
    // in 64 bits, and the rounding error (below divisor / 2^shift per unit)
    // never reaches the next integer for values below 2^31.
    magic_ = ((uint64_t(1) << shift_) + divisor - 1) / divisor;
  }

  // value / divisor, rounded down, for value < 2^31.
  uint32_t Divide(uint32_t value) const { return uint32_t((uint64_t(value) * magic_) >> shift_); }

private:
  uint64_t magic_ = 0;
  int shift_ = 0;
};

} // namespace noisereduction
} // namespace tessal
