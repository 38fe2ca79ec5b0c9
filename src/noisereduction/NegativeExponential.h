// e^(-t) in single precision for four values at once, correctly rounded:
// each lane is the float nearest to the exact e^(-t), for every float t
// (0 beyond about 103.97, where e^(-t) is below half the smallest denormal;
// +infinity below about -88.72; NaN stays NaN). The same bits on every
// platform, since only IEEE double additions, subtractions and
// multiplications in round-to-nearest are used; in particular they are those
// of the C library's expf wherever that is correctly rounded.
//
// Each lane is evaluated in double precision: x = -t = (32 m + j) ln2/32 + r
// with a two-part ln2/32 (the first part times any multiple is exact), so
// that |r| <= ln2/64; e^x = 2^m * 2^(j/32) * e^r with 2^(j/32) from a table
// of two-part constants and e^r - 1 from its Taylor polynomial to degree 7.
// The sum, accurate to about 2^-58 relative, is rounded to odd in double, so
// that the one rounding to float that follows gives the same float as
// rounding the unrounded sum would; 2^m is exact in the exponent bits.
#pragma once

#include <cstdint>
#include <cstring>

namespace tessal {
namespace noisereduction {

typedef float Float4 __attribute__((vector_size(16)));
typedef double Double2 __attribute__((vector_size(16)));
typedef std::int64_t Int64x2 __attribute__((vector_size(16)));

namespace exponential {

// 2^(j/32) = kPowerHigh[j] + kPowerLow[j] to well beyond double precision.
alignas(64) inline constexpr double kPowerHigh[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
};
alignas(64) inline constexpr double kPowerLow[32] = {
    0x0.0p+0, 0x1.d73e2a475b465p-55, 0x1.8a62e4adc610bp-54, -0x1.6c51039449b3ap-54,
    -0x1.19041b9d78a76p-55, 0x1.e016e00a2643cp-54, 0x1.9b07eb6c70573p-54, 0x1.612e8afad1255p-55,
    0x1.6f46ad23182e4p-55, -0x1.63aeabf42eae2p-54, 0x1.ada0911f09ebcp-55, 0x1.89b7a04ef80d0p-59,
    0x1.d4397afec42e2p-56, -0x1.07abe1db13cadp-55, 0x1.6324c054647adp-54, -0x1.383c17e40b497p-54,
    -0x1.bdd3413b26456p-54, -0x1.16e4786887a99p-55, -0x1.41577ee04992fp-55, -0x1.d4c1dd41532d8p-54,
    0x1.6e9f156864b27p-54, -0x1.75fc781b57ebcp-57, 0x1.c7c46b071f2bep-56, -0x1.d2f6edb8d41e1p-54,
    0x1.7a1cd345dcc81p-54, -0x1.5584f7e54ac3bp-56, 0x1.11065895048ddp-55, 0x1.503cbd1e949dbp-56,
    0x1.2ed02d75b3707p-55, -0x1.1a5cd4f184b5cp-54, -0x1.e9c23179c2893p-54, 0x1.9d3e12dd8a18bp-54,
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

// e^x, with x in [-104, 89], as a double rounded to odd from a value within
// about 2^-58 relative of the exact one.
inline Double2 exponentRoundedToOdd(Double2 x) {
  // Adding 1.5 * 2^52 rounds x * 32/ln2 to the nearest integer k, which the
  // low bits of the sum then hold.
  const Double2 shifter = {0x1.8p52, 0x1.8p52};
  const Double2 shifted = x * 0x1.71547652b82fep+5 + shifter;
  const Double2 k = shifted - shifter;
  const Int64x2 kBits = bitsOf(shifted) - bitsOf(shifter);
  const Double2 r = (x - k * 0x1.62e42fefa4000p-6) - k * -0x1.8432a1b0e2634p-48;

  const Double2 r2 = r * r;
  Double2 p = r * (1.0 / 5040.0) + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  const Double2 q = r + r2 * p;  // e^r - 1

  const Int64x2 j = kBits & 31;
  const Double2 high = {kPowerHigh[j[0]], kPowerHigh[j[1]]};
  const Double2 low = {kPowerLow[j[0]], kPowerLow[j[1]]};
  // high + high q + low (1 + q) as an exact sum of two doubles and a small
  // rest, then as a double rounded to odd.
  const Double2 highQ = high * q;
  const Double2 lead = high + highQ;
  const Double2 tail = ((high - lead) + highQ) + (low + low * q);
  const Double2 sum = lead + tail;
  const Double2 rest = tail - (sum - lead);
  const Int64x2 inexact = rest != 0.0, up = rest > 0.0;
  const Int64x2 sumBits = bitsOf(sum);
  const Int64x2 even = (sumBits & 1) == 0;
  const Int64x2 odd = sumBits + (inexact & even & ((up & 2) - 1));

  const Int64x2 scale = ((kBits >> 5) + 1023) << 52;
  return doubleOf(odd) * doubleOf(scale);
}

} // namespace exponential

// e^(-t) of each lane.
inline Float4 expNegative4(Float4 t) {
  using namespace exponential;
  const Double2 lowest = {-104.0, -104.0}, highest = {89.0, 89.0};
  auto exponent = [&](float a, float b) {
    const Double2 x = {-static_cast<double>(a), -static_cast<double>(b)};
    // Beyond these e^x rounds to 0 or overflows as it does at them; a NaN
    // goes through as -104 and is put back below.
    const Double2 above = x > lowest ? x : lowest;
    return exponentRoundedToOdd(above < highest ? above : highest);
  };
  const Double2 e01 = exponent(t[0], t[1]), e23 = exponent(t[2], t[3]);
  const Float4 result = {static_cast<float>(e01[0]), static_cast<float>(e01[1]),
                         static_cast<float>(e23[0]), static_cast<float>(e23[1])};
  return t != t ? t : result;
}

// The same for one value, through the same lanes.
inline float expNegative(float t) {
  const Float4 four = {t, t, t, t};
  return expNegative4(four)[0];
}

} // namespace noisereduction
} // namespace tessal
