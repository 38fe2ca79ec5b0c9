/*
 * Averages rows of samples for the area scaler. AddToSums gathers the wholly covered rows,
 * AverageAreaRows weighs those sums together with the two boundary rows, and RoundAreaAverages
 * divides weighted sums that are already formed. Both dividing templates use the single-precision
 * formula for one-byte samples and the integer divisor for wider ones. The sums are only added to
 * here, so clearing them is left to the caller.
 */
#include "noisereduction/AreaAverageKernels.h"

namespace tessal {
namespace noisereduction {

template <typename Sample>
void RoundAreaAverages(const uint32_t* weighted, const Sample* firsts, const Sample* lasts,
                       const int32_t* columns, int count, const ExactDivisor& divide, uint32_t divisor,
                       Sample* out) {
  if constexpr (sizeof(Sample) == 1) {
    const float d = float(int32_t(divisor));
    for (int i = 0; i < count; ++i) out[i] = Sample(AreaAverage8(weighted[i], firsts[i], lasts[i], columns[i], d));
  } else {
    const ExactDivisor d = divide;
    for (int i = 0; i < count; ++i)
      out[i] = Sample(AreaAverage(weighted[i], firsts[i], lasts[i], columns[i], d, divisor));
  }
}

template <typename Sample>
void AverageAreaRows(const AreaRows<Sample>& rows, int count, const ExactDivisor& divide, uint32_t divisor,
                     Sample* out) {
  // The fields go into locals because a store through an 8-bit out may alias anything, rows
  // included, and reloading them would hinder vector code.
  const ExactDivisor d = divide;
  const Sample* const previous = rows.previous;
  const uint32_t* const sums = rows.sums;
  const Sample* const boundary = rows.boundary;
  const uint32_t wp = rows.previousWeight, ws = rows.sumWeight, wb = rows.boundaryWeight;
  const int32_t j = rows.outputRow;
  if constexpr (sizeof(Sample) == 1) {
    const float fd = float(int32_t(divisor));
    for (int i = 0; i < count; ++i) {
      // With s = 10, sums = 40, e = 31, weights 1, 2, 1 and divisor 6, the weighted sum is 121;
      // its quotient 20 rounds up to 21 at j = 0.
      const uint32_t s = previous[i], e = boundary[i];
      out[i] = Sample(AreaAverage8(s * wp + sums[i] * ws + e * wb, s, e, j, fd));
    }
  } else {
    for (int i = 0; i < count; ++i) {
      const uint32_t s = previous[i], e = boundary[i];
      out[i] = Sample(AreaAverage(s * wp + sums[i] * ws + e * wb, s, e, j, d, divisor));
    }
  }
}

// A 32-bit sum holds 65537 rows of 65535 before it wraps.
template <typename Sample>
void AddToSums(const Sample* row, int count, uint32_t* sums) {
  for (int i = 0; i < count; ++i) sums[i] += row[i];
}

template void AddToSums<uint8_t>(const uint8_t*, int, uint32_t*);
template void AddToSums<uint16_t>(const uint16_t*, int, uint32_t*);
template void RoundAreaAverages<uint8_t>(const uint32_t*, const uint8_t*, const uint8_t*, const int32_t*, int,
                                         const ExactDivisor&, uint32_t, uint8_t*);
template void RoundAreaAverages<uint16_t>(const uint32_t*, const uint16_t*, const uint16_t*, const int32_t*,
                                          int, const ExactDivisor&, uint32_t, uint16_t*);
template void AverageAreaRows<uint8_t>(const AreaRows<uint8_t>&, int, const ExactDivisor&, uint32_t, uint8_t*);
template void AverageAreaRows<uint16_t>(const AreaRows<uint16_t>&, int, const ExactDivisor&, uint32_t,
                                        uint16_t*);

} // namespace noisereduction
} // namespace tessal
