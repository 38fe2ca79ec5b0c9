// Running sums down the columns of a byte map, in 32-bit arithmetic that
// wraps: the building block of the integral images and of the block sums
// that slide down the map a row at a time. Sums taken this way equal the
// integral image's differences, since both are the true sums modulo 2^32.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace tessal {
namespace redeye {

// sums[c] += add[c] - (drop ? drop[c] : 0) for c in 0..width-1.
inline void SlideColumnSums(std::uint32_t* sums, const unsigned char* add, const unsigned char* drop, int width) {
  const __m128i zero = _mm_setzero_si128();
  int c = 0;
  for (; c + 16 <= width; c += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + c));
    const __m128i out = drop ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(drop + c)) : zero;
    // Bytes widened to 16 bits; in - out fits in a signed 16-bit lane.
    const __m128i lowDiff = _mm_sub_epi16(_mm_unpacklo_epi8(in, zero), _mm_unpacklo_epi8(out, zero));
    const __m128i highDiff = _mm_sub_epi16(_mm_unpackhi_epi8(in, zero), _mm_unpackhi_epi8(out, zero));
    const __m128i diffs[4] = {lowDiff, lowDiff, highDiff, highDiff};
    for (int k = 0; k < 4; ++k) {
      // Sign-extended to 32 bits: the pair (d, d) shifted right by 16.
      const __m128i half = k % 2 ? _mm_unpackhi_epi16(diffs[k], diffs[k]) : _mm_unpacklo_epi16(diffs[k], diffs[k]);
      __m128i* at = reinterpret_cast<__m128i*>(sums + c + 4 * k);
      _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), _mm_srai_epi32(half, 16)));
    }
  }
  for (; c < width; ++c) sums[c] += add[c] - (drop ? drop[c] : 0u);
}

// out[c] = sums[0] + ... + sums[c]: four at a time, each four summed in
// two steps of shifted adds and carried on from the last of the four before.
inline void RunningRowSums(const std::uint32_t* sums, std::uint32_t* out, int width) {
  __m128i carry = _mm_setzero_si128();
  int c = 0;
  for (; c + 4 <= width; c += 4) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + c));
    x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
    x = _mm_add_epi32(x, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), x);
    carry = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
  }
  std::uint32_t running = static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry));
  for (; c < width; ++c) out[c] = running += sums[c];
}

} // namespace redeye
} // namespace tessal
