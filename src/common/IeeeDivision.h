// Division where a zero divisor is part of the formula: IEEE 754 gives an
// infinity (or NaN for 0 / 0) that the code after it relies on, such as a
// clamp to the range, a comparison that a NaN fails, or an exponential
// weight of 0. The sanitizer build checks every other float division by
// zero; a division through here says that the zero is expected.
#pragma once

namespace tessal {
namespace common {

template <class Real>
__attribute__((no_sanitize("float-divide-by-zero"))) inline Real IeeeDivide(Real numerator, Real denominator) {
  return numerator / denominator;
}

} // namespace common
} // namespace tessal
