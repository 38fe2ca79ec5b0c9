// The division and rounding of the row scaler's area averages, over whole
// rows: branch-free loops in 32-bit lanes (but for one widening product),
// compiled for vector code.
#pragma once

#include <cstdint>

#include "noisereduction/ExactDivision.h"

namespace tessal {
namespace noisereduction {

// One area average. weighted is the sum of the covered samples, each times
// its covered width, over a total width of divisor, so weighted / divisor is
// the exact mean. It is rounded toward the base (j + 1) * last - j * first
// from the first and last covered samples (j the output index), which keeps
// it within the sample range; the comparison with the base is written as
// mean - last against j * (last - first), which fits 32 bits.
inline uint32_t AreaAverage(uint32_t weighted, uint32_t first, uint32_t last, int32_t j,
                            const ExactDivisor& divide, uint32_t divisor) {
  const uint32_t mean = divide.Divide(weighted);
  const int32_t above_last = int32_t(mean) - int32_t(last);
  const int32_t base_above_last = j * (int32_t(last) - int32_t(first));
  const uint32_t round_up = uint32_t(above_last < base_above_last) & uint32_t(mean * divisor != weighted);
  return mean + round_up;
}

// The same for 8-bit samples in single precision, exactly: weighted is below
// 255 x 32768 < 2^24, and so are the products and differences compared. The
// quotient of two exact values, correctly rounded, truncates to the integer
// quotient: the mean is below 256, where the rounding error stays under
// 2^-17, while a quotient short of the next integer is short by at least
// 1 / divisor > 2^-15.
inline uint32_t AreaAverage8(uint32_t weighted, uint32_t first, uint32_t last, int32_t j, float divisor) {
  const float w = float(int32_t(weighted));
  const float mean = float(int32_t(w / divisor));
  const float l = float(int32_t(last)), f = float(int32_t(first));
  const bool round_up = (mean - l < float(j) * (l - f)) & (mean * divisor != w);
  return uint32_t(int32_t(mean)) + uint32_t(round_up);
}

// out[i] = AreaAverage(weighted[i], firsts[i], lasts[i], columns[i]) for a
// horizontally averaged row.
template <typename Sample>
void RoundAreaAverages(const uint32_t* weighted, const Sample* firsts, const Sample* lasts,
                       const int32_t* columns, int count, const ExactDivisor& divide, uint32_t divisor,
                       Sample* out);

// sums[i] += row[i]: a row wholly covered by one vertically averaged output.
template <typename Sample>
void AddToSums(const Sample* row, int count, uint32_t* sums);

// One vertically averaged output row from the previous boundary row (partly
// covered), the sums of the rows wholly covered and the boundary row.
template <typename Sample>
struct AreaRows {
  const Sample* previous;
  const uint32_t* sums;
  const Sample* boundary;
  uint32_t previousWeight, sumWeight, boundaryWeight;
  int32_t outputRow;
};

template <typename Sample>
void AverageAreaRows(const AreaRows<Sample>& rows, int count, const ExactDivisor& divide, uint32_t divisor,
                     Sample* out);

} // namespace noisereduction
} // namespace tessal
