// e^(-t) in single precision for four values at once, correctly rounded:
// each lane is the float nearest to the exact e^(-t), for every float t
// (0 beyond about 103.97, where e^(-t) is below half the smallest denormal;
// +infinity below about -88.72; NaN stays NaN). The same bits on every
// platform, since only IEEE double additions, subtractions and
// multiplications in round-to-nearest are used; in particular they are those
// of the C library's expf wherever that is correctly rounded.
//
// Each lane is evaluated in double precision: x = -t = (64 m + j) ln2/64 + r
// with a two-part ln2/64 (the first part times any multiple is exact), so
// that |r| <= ln2/128, and e^x = 2^m * 2^(j/64) * e^r, 2^m exact in the
// exponent bits. A first evaluation, within about 2^-44 relative, settles
// the float unless e^x is that close to a point halfway between two floats
// (one lane in about 2^17); then all four lanes are evaluated again to about
// 2^-60, from two-part table values, and that sum is rounded to odd in
// double, so that the one rounding to float that follows gives the float
// nearest to the unrounded sum.
#pragma once

#include <cstdint>
#include <cstring>

namespace tessal {
namespace noisereduction {

typedef float Float4 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));
typedef int Int4 __attribute__((vector_size(16)));
typedef double Double2 __attribute__((vector_size(16)));
typedef std::int64_t Int64x2 __attribute__((vector_size(16)));

namespace exponential {

// 2^(j/64) = kPowerHigh[j] + kPowerLow[j] to well beyond double precision.
alignas(64) inline constexpr double kPowerHigh[64] = {
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
};
alignas(64) inline constexpr double kPowerLow[64] = {
    0x0.0p+0, -0x1.19083535b085dp-56, 0x1.d73e2a475b465p-55, 0x1.186be4bb284ffp-57,
    0x1.8a62e4adc610bp-54, 0x1.03a1727c57b53p-59, -0x1.6c51039449b3ap-54, -0x1.32fbf9af1369ep-54,
    -0x1.19041b9d78a76p-55, 0x1.e5b4c7b4968e4p-55, 0x1.e016e00a2643cp-54, 0x1.dc775814a8495p-55,
    0x1.9b07eb6c70573p-54, 0x1.2bd339940e9d9p-55, 0x1.612e8afad1255p-55, 0x1.0024754db41d5p-54,
    0x1.6f46ad23182e4p-55, 0x1.32721843659a6p-54, -0x1.63aeabf42eae2p-54, -0x1.5e436d661f5e3p-56,
    0x1.ada0911f09ebcp-55, -0x1.ef3691c309278p-58, 0x1.89b7a04ef80d0p-59, 0x1.3c1a3b69062f0p-56,
    0x1.d4397afec42e2p-56, -0x1.4b309d25957e3p-54, -0x1.07abe1db13cadp-55, 0x1.9bb2c011d93adp-54,
    0x1.6324c054647adp-54, 0x1.ba6f93080e65ep-54, -0x1.383c17e40b497p-54, -0x1.bb60987591c34p-54,
    -0x1.bdd3413b26456p-54, -0x1.bbe3a683c88abp-57, -0x1.16e4786887a99p-55, -0x1.0245957316dd3p-54,
    -0x1.41577ee04992fp-55, 0x1.05d02ba15797ep-56, -0x1.d4c1dd41532d8p-54, -0x1.fc6f89bd4f6bap-54,
    0x1.6e9f156864b27p-54, 0x1.5cc13a2e3976cp-55, -0x1.75fc781b57ebcp-57, -0x1.d185b7c1b85d1p-54,
    0x1.c7c46b071f2bep-56, -0x1.359495d1cd533p-54, -0x1.d2f6edb8d41e1p-54, 0x1.0fac90ef7fd31p-54,
    0x1.7a1cd345dcc81p-54, -0x1.2805e3084d708p-57, -0x1.5584f7e54ac3bp-56, 0x1.23dd07a2d9e84p-55,
    0x1.11065895048ddp-55, 0x1.2884dff483cadp-54, 0x1.503cbd1e949dbp-56, -0x1.cbc3743797a9cp-54,
    0x1.2ed02d75b3707p-55, 0x1.c2300696db532p-54, -0x1.1a5cd4f184b5cp-54, 0x1.39e8980a9cc8fp-55,
    -0x1.e9c23179c2893p-54, 0x1.dc7f486a4b6b0p-54, 0x1.9d3e12dd8a18bp-54, 0x1.74853f3a5931ep-55,
};

inline Int64x2 bitsOf(Double2 d) {
  Int64x2 bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

inline Double2 doubleOf(Int64x2 bits) {
  Double2 d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// x = k ln2/64 + r for x in [-104, 89].
struct Reduced {
  Int64x2 k;
  Double2 r;
};

inline Reduced reduce(Double2 x) {
  // Adding 1.5 * 2^52 rounds x * 64/ln2 to the nearest integer k, which the
  // low bits of the sum then hold.
  const Double2 shifter = {0x1.8p52, 0x1.8p52};
  const Double2 shifted = x * 0x1.71547652b82fep+6 + shifter;
  const Double2 k = shifted - shifter;
  return {bitsOf(shifted) - bitsOf(shifter), (x - k * 0x1.62e42fefa4000p-7) - k * -0x1.8432a1b0e2634p-49};
}

inline Double2 powerOf(const double* table, Int64x2 k) {
  const Int64x2 j = k & 63;
  return Double2{table[j[0]], table[j[1]]};
}

// 2^m for m = floor(k / 64): k + 64 * 1023 is positive, so the shift puts
// m + 1023 in the exponent field, and the mask drops the bits of j.
inline Double2 scaleOf(Int64x2 k) {
  const Int64x2 exponentField = {0x7ff0000000000000, 0x7ff0000000000000};
  return doubleOf(((k + 64 * 1023) << 46) & exponentField);
}

// e^x within about 2^-44 relative.
inline Double2 exponentRoughly(Double2 x) {
  const Reduced a = reduce(x);
  const Double2 r = a.r;
  const Double2 q = r + (r * r) * ((r * (1.0 / 24.0) + 1.0 / 6.0) * r + 0.5);  // e^r - 1
  const Double2 high = powerOf(kPowerHigh, a.k);
  return (high + high * q) * scaleOf(a.k);
}

// e^x as a double rounded to odd from a value within about 2^-60 relative
// of the exact one.
inline Double2 exponentRoundedToOdd(Double2 x) {
  const Reduced a = reduce(x);
  const Double2 r = a.r;
  Double2 p = r * (1.0 / 720.0) + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  const Double2 q = r + (r * r) * p;  // e^r - 1

  const Double2 high = powerOf(kPowerHigh, a.k), low = powerOf(kPowerLow, a.k);
  // high + high q + low (1 + q) as an exact sum of two doubles and a small
  // rest, then as a double rounded to odd: the one of the two doubles around
  // the sum whose last bit is 1 (the sum itself when exact).
  const Double2 highQ = high * q;
  const Double2 lead = high + highQ;
  const Double2 tail = ((high - lead) + highQ) + (low + low * q);
  const Double2 sum = lead + tail;
  const Double2 rest = tail - (sum - lead);
  const Int64x2 below = rest < 0.0, inexact = rest != 0.0;
  const Int64x2 odd = (bitsOf(sum) + below) | (inexact & 1);
  return doubleOf(odd) * scaleOf(a.k);
}

inline Double2 lowHalf(Float4 f) { return __builtin_convertvector(__builtin_shufflevector(f, f, 0, 1), Double2); }
inline Double2 highHalf(Float4 f) { return __builtin_convertvector(__builtin_shufflevector(f, f, 2, 3), Double2); }

inline Float4 floatsOf(Double2 low, Double2 high) {
  return __builtin_shufflevector(__builtin_convertvector(low, Float2), __builtin_convertvector(high, Float2), 0, 1,
                                 2, 3);
}

} // namespace exponential

// e^(-t) of each lane.
inline Float4 expNegative4(Float4 t) {
  using namespace exponential;
  // Beyond these e^(-t) overflows or rounds to 0 as it does at them; a NaN
  // goes through as -89 and is put back at the end.
  const Float4 lowest = {-89.0f, -89.0f, -89.0f, -89.0f}, highest = {104.0f, 104.0f, 104.0f, 104.0f};
  const Float4 above = t > lowest ? t : lowest;
  const Float4 x = -(above < highest ? above : highest);
  const Double2 x01 = lowHalf(x), x23 = highHalf(x);
  // The exact e^x lies between these two; where they round to the same
  // float, that is the nearest one.
  const Double2 e01 = exponentRoughly(x01), e23 = exponentRoughly(x23);
  const double under = 1.0 - 0x1p-42, over = 1.0 + 0x1p-42;
  const Float4 low = floatsOf(e01 * under, e23 * under), high = floatsOf(e01 * over, e23 * over);
  const Int4 unsettled = low != high;
  std::uint64_t halves[2];
  std::memcpy(halves, &unsettled, sizeof halves);
  const Float4 result =
      (halves[0] | halves[1]) ? floatsOf(exponentRoundedToOdd(x01), exponentRoundedToOdd(x23)) : low;
  return t != t ? t : result;
}

// The same for one value, through the same lanes.
inline float expNegative(float t) {
  const Float4 four = {t, t, t, t};
  return expNegative4(four)[0];
}

} // namespace noisereduction
} // namespace tessal
