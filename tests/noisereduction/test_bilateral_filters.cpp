// The bilateral filter family: every variant against the properties the
// pipeline relies on, the fast image operations against the row operations
// and against a plain reference, in place against separate planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "noisereduction/BilateralFilters.h"
#include "noisereduction/NegativeExponential.h"

namespace tessal {
namespace noisereduction {
namespace {

constexpr float kMaxVal = 255.0f;
const noiPara kChromaProfile = {2.0f, 0.1f, 0.01f, 3};
const noiPara kLumProfile = {3.0f, 0.2f, 0.005f, 3};

// One variant with its sigma arguments fixed: the image operation and the
// matching row operation (rows from u2Row, sigma rows computed as the image
// operation computes them from the guide's centre row).
struct Variant {
  std::string name;
  bool joint;
  bool pairAveraged;
  // Takes the output, the plane, the luminance plane, width, height and maxVal. A variant without
  // use for the luminance plane or for maxVal ignores it, so one loop can call them all.
  std::function<void(float*, const float*, const float*, int, int, float)> image;
  // The input pointers are the first of five consecutive rows, the output is for the middle one;
  // the fourth argument is scratch space for differences.
  std::function<void(float*, const float*, const float*, float*, int, float)> row;
};

std::vector<float> sigmaRow(const float* guide, const noiPara* p, int width, float maxVal) {
  std::vector<float> s(width);
  noiPara2noiStdRowV5(s.data(), guide, p, width, maxVal);
  return s;
}

// Each helper below wraps filters of one signature into a Variant. The inner lambdas capture by
// value, which copies lum and chroma themselves although they are references here. So &lum points
// into the closure's own copy, and a Variant stays usable after the arguments of this call are
// gone.
std::vector<Variant> variants(float sigma, const noiPara& lum, const noiPara& chroma, float T,
                              float lambda) {
  // The image operations take sigma, T and lambda as they are, the row operations take their
  // squares: a sigma of 6 is passed to a row as 36.
  const float sSq = sigma * sigma, TSq = T * T, lSq = lambda * lambda;
  std::vector<Variant> v;
  auto plane = [&](std::string name, bool pair, auto image, auto row) {
    v.push_back({name, false, pair,
                 [=](float* o, const float* in, const float*, int w, int h, float) { image(o, in, sigma, w, h, kMaxVal); },
                 [=](float* o, const float* u2, const float*, float* d, int w, float) { row(o, u2, d, sSq, w); }});
  };
  auto profile = [&](std::string name, bool pair, auto image, auto row) {
    v.push_back({name, false, pair,
                 [=](float* o, const float* in, const float*, int w, int h, float m) { image(o, in, &lum, w, h, m); },
                 [=](float* o, const float* u2, const float*, float* d, int w, float m) {
                   // u2 is the topmost of the five rows, so u2 + 2 * w is the centre row, whose
                   // own values give the sigmas here.
                   const std::vector<float> s = sigmaRow(u2 + 2 * w, &lum, w, m);
                   row(o, u2, d, s.data(), w);
                 }});
  };
  auto joint = [&](std::string name, bool pair, auto image, auto row) {
    v.push_back({name, true, pair,
                 [=](float* o, const float* c, const float* l, int w, int h, float) { image(o, c, l, T, lambda, w, h, kMaxVal); },
                 [=](float* o, const float* u2, const float* l2, float* d, int w, float) { row(o, u2, l2, d, TSq, lSq, w); }});
  };
  auto jointProfile = [&](std::string name, bool pair, auto image, auto row) {
    v.push_back({name, true, pair,
                 [=](float* o, const float* c, const float* l, int w, int h, float m) {
                   image(o, c, l, &chroma, T, lambda, w, h, m);
                 },
                 [=](float* o, const float* u2, const float* l2, float* d, int w, float m) {
                   // The chroma sigmas come from the luminance centre row, not from the chroma
                   // plane being filtered.
                   const std::vector<float> s = sigmaRow(l2 + 2 * w, &chroma, w, m);
                   row(o, u2, l2, d, s.data(), TSq, lSq, w);
                 }});
  };
  auto jointProfiles = [&](std::string name, auto image, auto row) {
    v.push_back({name, true, false,
                 [=](float* o, const float* c, const float* l, int w, int h, float m) {
                   image(o, c, l, &chroma, &lum, lambda, w, h, m);
                 },
                 [=](float* o, const float* u2, const float* l2, float* d, int w, float m) {
                   const std::vector<float> sc = sigmaRow(l2 + 2 * w, &chroma, w, m);
                   // A second row of sigmas, from the same guide row but the luminance profile,
                   // takes the place of the fixed T.
                   const std::vector<float> sl = sigmaRow(l2 + 2 * w, &lum, w, m);
                   row(o, u2, l2, d, sc.data(), sl.data(), lSq, w);
                 }});
  };
  // The first eight entries average opposite neighbours in pairs, the ten V5 ones weigh each
  // neighbour singly. The tests loop over this list, so they cover a further filter once it is
  // entered here with the right flag.
  plane("Gauss1st", true, bilatImageM5holeGauss1st, bilatRowM5holeGauss1st);
  profile("GaussMulti1st", true, bilatImageM5holeGaussMulti1st, bilatRowM5holeGaussMulti1st);
  joint("GaussChromLum1st", true, bilatImageM5holeGaussChromLum1st, bilatRowM5holeGaussChromLum1st);
  jointProfile("GaussChromLumMulti1st", true, bilatImageM5holeGaussChromLumMulti1st,
               bilatRowM5holeGaussChromLumMulti1st);
  plane("Gauss1stNT", true, bilatImageM5holeGauss1stNT, bilatRowM5holeGauss1stNT);
  profile("GaussMulti1stNT", true, bilatImageM5holeGaussMulti1stNT, bilatRowM5holeGaussMulti1stNT);
  joint("GaussChromLum1stNT", true, bilatImageM5holeGaussChromLum1stNT, bilatRowM5holeGaussChromLum1stNT);
  jointProfile("GaussChromLumMulti1stNT", true, bilatImageM5holeGaussChromLumMulti1stNT,
               bilatRowM5holeGaussChromLumMulti1stNT);
  plane("GaussV5", false, bilatImageM5holeGaussV5, bilatRowM5holeGaussV5);
  profile("GaussMultiV5", false, bilatImageM5holeGaussMultiV5, bilatRowM5holeGaussMultiV5);
  joint("GaussChromLumV5", false, bilatImageM5holeGaussChromLumV5, bilatRowM5holeGaussChromLumV5);
  jointProfile("GaussChromMultiLumV5", false, bilatImageM5holeGaussChromMultiLumV5,
               bilatRowM5holeGaussChromMultiLumV5);
  jointProfiles("GaussChromMultiLumMultiV5", bilatImageM5holeGaussChromMultiLumMultiV5,
                bilatRowM5holeGaussChromMultiLumMultiV5);
  plane("GaussV5NT", false, bilatImageM5holeGaussV5NT, bilatRowM5holeGaussV5NT);
  profile("GaussMultiV5NT", false, bilatImageM5holeGaussMultiV5NT, bilatRowM5holeGaussMultiV5NT);
  joint("GaussChromLumV5NT", false, bilatImageM5holeGaussChromLumV5NT, bilatRowM5holeGaussChromLumV5NT);
  jointProfile("GaussChromMultiLumV5NT", false, bilatImageM5holeGaussChromMultiLumV5NT,
               bilatRowM5holeGaussChromMultiLumV5NT);
  // Takes two profiles and so goes through jointProfiles, unlike GaussChromLumMulti1stNT, whose
  // similar name stands for a filter with one profile and a fixed T.
  jointProfiles("GaussChromLumMultiV5NT", bilatImageM5holeGaussChromLumMultiV5NT,
                bilatRowM5holeGaussChromLumMultiV5NT);
  return v;
}

std::vector<Variant> defaultVariants() { return variants(6.0f, kLumProfile, kChromaProfile, 5.0f, 0.7f); }

// The fixed seed makes a failure repeatable; callers use different seeds to get unrelated planes
// of the same size.
std::vector<float> randomPlane(int width, int height, unsigned seed, float lo = 0.0f, float hi = 255.0f) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(lo, hi);
  std::vector<float> plane(static_cast<size_t>(width) * height);
  for (float& v : plane) v = value(random);
  return plane;
}

// Stricter than == on floats: 0.0 and -0.0 count as different, and a NaN equals a NaN of the same
// bits.
bool sameBits(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// Entry i stands for e^(-i/100), so entry 100 is e^-1. The expected values are decimals cut to a
// few digits: entry 1000 is 0.0000453999, whereas e^-10 is 0.0000453999298, a different float.
// Refilling the table from an exact exponential would therefore fail here.
TEST(BilateralFilters, ExponentialTable) {
  const float* t = expLUT();
  EXPECT_EQ(t[0], 1.0f);
  EXPECT_EQ(t[1], static_cast<float>(0.9900498337));
  EXPECT_EQ(t[100], static_cast<float>(0.3678794412));
  EXPECT_EQ(t[1000], static_cast<float>(0.0000453999));
  EXPECT_EQ(t[kExpTableSize - 1], static_cast<float>(2.1e-9));
}

// The float nearest to e^(-t), from the long double exponential (64 bits,
// far more than a float's rounding needs).
float nearestExpNegative(float t) { return static_cast<float>(std::exp(-static_cast<long double>(t))); }

float floatOfBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t bitsOfFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Counts the floats t with bit patterns first, first + stride, ... up to
// last whose expNegative4 differs from the nearest float, and (when
// libraryMismatches is given) from the C library's expf.
uint64_t expNegativeMismatches(uint32_t first, uint32_t last, uint32_t stride,
                               uint64_t* libraryMismatches = nullptr) {
  uint64_t wrong = 0, library = 0;
  // The counter has 64 bits so that stepping past `last` cannot wrap around and restart the loop.
  for (uint64_t u = first; u <= last; u += 4 * uint64_t{stride}) {
    Float4 four;
    // Lanes beyond the range are filled with `last`, and the loop below leaves them out of the
    // count. With first 0, last 5 and stride 1 the second group is 4, 5, 5, 5, of which two lanes
    // count.
    for (int i = 0; i < 4; ++i)
      four[i] = floatOfBits(static_cast<uint32_t>(std::min<uint64_t>(u + i * uint64_t{stride}, last)));
    const Float4 e = expNegative4(four);
    for (int i = 0; i < 4 && u + i * uint64_t{stride} <= last; ++i) {
      wrong += bitsOfFloat(e[i]) != bitsOfFloat(nearestExpNegative(four[i]));
      if (libraryMismatches) library += bitsOfFloat(e[i]) != bitsOfFloat(std::exp(-four[i]));
    }
  }
  // Adds to the caller's count, which therefore has to start at a defined value.
  if (libraryMismatches) *libraryMismatches += library;
  return wrong;
}

TEST(BilateralFilters, NegativeExponentialIsTheNearestFloat) {
  // About three million t spread over [0, 104] by bit pattern (so the tiny
  // ones as densely as the large ones), and every one in a stretch of small
  // t where the C library's expf is 1 unit off.
  EXPECT_EQ(expNegativeMismatches(0, bitsOfFloat(104.0f), 373), 0u);
  EXPECT_EQ(expNegativeMismatches(bitsOfFloat(0x1.9p-14f), bitsOfFloat(0x1.9p-14f) + 200000, 1), 0u);
  // The pairs sit on either side of rounding limits. At 2^-25 the result lies just above the
  // midpoint between 1 and the float below it and rounds to 1; the next float t falls below the
  // midpoint. At 103.97 the result rounds to the smallest subnormal, at 104 to 0. At -88.7 it
  // still fits a float, at -89 it overflows to infinity.
  const std::pair<float, float> edges[] = {
      {0.0f, 1.0f},
      {-0.0f, 1.0f},
      {0x1p-25f, 1.0f},
      {0x1.000002p-25f, 0x1.fffffep-1f},
      {103.9f, nearestExpNegative(103.9f)},
      {103.97f, floatOfBits(1)},
      {104.0f, 0.0f},
      {1e30f, 0.0f},
      {std::numeric_limits<float>::infinity(), 0.0f},
      {-1.0f, nearestExpNegative(-1.0f)},
      {-88.7f, nearestExpNegative(-88.7f)},
      {-89.0f, std::numeric_limits<float>::infinity()},
      {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
  };
  for (auto [t, expected] : edges) EXPECT_EQ(bitsOfFloat(expNegative(t)), bitsOfFloat(expected)) << t;
  EXPECT_TRUE(std::isnan(expNegative(std::nanf(""))));
  // Mixes a NaN and a large exponent with ordinary values to show that one lane does not disturb
  // the others.
  const Float4 four = {0.5f, std::nanf(""), 90.0f, 50.25f};
  const Float4 e = expNegative4(four);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bitsOfFloat(e[i]), bitsOfFloat(expNegative(four[i])));
}

// Every float t in [0, 104]: run by hand (it takes tens of seconds) with
//   noisereduction_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*EveryNegativeExponent*'
TEST(BilateralFilters, DISABLED_EveryNegativeExponentIsTheNearestFloat) {
  const uint32_t last = bitsOfFloat(104.0f);
  // hardware_concurrency may return 0, so at least one thread is forced; eight is the upper limit.
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  // Each worker writes just its own element, so no lock is needed; the sums are read after the
  // joins.
  std::vector<uint64_t> wrong(threads), library(threads);
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i)
    workers.emplace_back([&, i] {
      // The product needs 64 bits, as last + 1 is already about 1.1 billion. The end of share i is
      // the start of share i + 1, so the shares leave no gap and no overlap; `end` is exclusive,
      // hence end - 1 in the call.
      const uint32_t first = static_cast<uint32_t>(uint64_t{last + 1} * i / threads);
      const uint32_t end = static_cast<uint32_t>(uint64_t{last + 1} * (i + 1) / threads);
      wrong[i] = expNegativeMismatches(first, end - 1, 1, &library[i]);
    });
  for (std::thread& w : workers) w.join();
  uint64_t totalWrong = 0, totalLibrary = 0;
  for (unsigned i = 0; i < threads; ++i) totalWrong += wrong[i], totalLibrary += library[i];
  std::printf("%u floats: %llu differ from the nearest float, %llu from expf\n", last + 1,
              static_cast<unsigned long long>(totalWrong), static_cast<unsigned long long>(totalLibrary));
  EXPECT_EQ(totalWrong, 0u);
}

// With equal neighbours each difference is 0 and the centre must come back exactly. The luminance
// of 90 differs from the plane's 42, so a mix-up of the two would show, and so would an unwritten
// pixel, left at -1. The smallest sizes are narrower than the five-pixel window.
TEST(BilateralFilters, FlatPlaneComesOutUnchanged) {
  for (const Variant& v : defaultVariants())
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {4, 4}, {3, 7}, {9, 6}}) {
      const std::vector<float> flat(static_cast<size_t>(w) * h, 42.0f), lum(flat.size(), 90.0f);
      std::vector<float> out(flat.size(), -1.0f);
      v.image(out.data(), flat.data(), lum.data(), w, h, kMaxVal);
      EXPECT_EQ(out, flat) << v.name << " " << w << " x " << h;
    }
}

// Input row r sits at buffer row r + 3, so writing output row r overwrites input row r - 3. The
// filter reaches back to row r - 2, so whatever it still needs is intact. An offset of two rows
// would overwrite a row that is still in use.
TEST(BilateralFilters, InPlaceThreeRowsUpEqualsSeparatePlanes) {
  for (const Variant& v : defaultVariants())
    for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {4, 4}, {5, 5}, {6, 9}, {37, 23}}) {
      SCOPED_TRACE(v.name + " " + std::to_string(w) + " x " + std::to_string(h));
      const size_t n = static_cast<size_t>(w) * h;
      const std::vector<float> in = randomPlane(w, h, 11), lum = randomPlane(w, h, 12);
      std::vector<float> separate(n);
      v.image(separate.data(), in.data(), lum.data(), w, h, kMaxVal);
      std::vector<float> shared(static_cast<size_t>(w) * (h + 3));
      std::copy(in.begin(), in.end(), shared.begin() + 3 * w);
      v.image(shared.data(), shared.data() + 3 * w, lum.data(), w, h, kMaxVal);
      EXPECT_TRUE(sameBits(shared.data(), separate.data(), n));
    }
}

TEST(BilateralFilters, ImageOperationsEqualTheRowOperations) {
  const int w = 29, h = 9;
  const std::vector<float> in = randomPlane(w, h, 13), lum = randomPlane(w, h, 14);
  for (const Variant& v : defaultVariants()) {
    std::vector<float> image(in.size());
    v.image(image.data(), in.data(), lum.data(), w, h, kMaxVal);
    std::vector<float> diff(50 * w), row(w);
    // Stays two rows away from the top and bottom, where the five rows can be taken straight from
    // the plane. The plane and luminance pointers move together, and the full width is compared,
    // side edges included.
    for (int r = 2; r < h - 2; ++r) {
      v.row(row.data(), in.data() + (r - 2) * w, lum.data() + (r - 2) * w, diff.data(), w, kMaxVal);
      EXPECT_TRUE(sameBits(row.data(), image.data() + r * w, w)) << v.name << " row " << r;
    }
  }
}

// A plain reference of the pipeline's filters, pixel by pixel from the
// formulas, with mirrored edges.
float at(const std::vector<float>& p, int w, int h, int r, int c) {
  // The edge pixel is repeated: -1 maps to 0 and -2 to 1; for n = 13, 13 maps to 12 and 14 to 11.
  // With a reach of 2 this holds for sizes of 2 and more.
  auto mirror = [](int i, int n) { return i < 0 ? -i - 1 : i >= n ? 2 * n - 1 - i : i; };
  return p[mirror(r, h) * w + mirror(c, w)];
}

// Visits the 12 pairs of opposite neighbours in a 5 x 5 window: k = 0 gives offset (-2, -2) with
// its partner (2, 2), k = 11 gives (0, -1) with (0, 1), and the centre is left out. Without `lum`
// the plane is its own guide, and Tlum and lambda go unused. Results are compared bit by bit, so
// the order of the float operations matters.
std::vector<float> referencePairProfile(const std::vector<float>& in, const std::vector<float>* lum,
                                        int w, int h, const noiPara& p, float Tlum, float lambda) {
  std::vector<float> out(in.size());
  for (int r = 0; r < h; ++r) {
    const std::vector<float> sigma = sigmaRow((lum ? lum->data() : in.data()) + r * w, &p, w, kMaxVal);
    for (int x = 0; x < w; ++x) {
      const float c = in[r * w + x];
      float S = 0, W = 0;
      for (int k = 0; k < 12; ++k) {
        const int dr = k / 5 - 2, dc = k % 5 - 2;
        const float v = ((at(in, w, h, r + dr, x + dc) - c) + (at(in, w, h, r - dr, x - dc) - c)) / 2.0f;
        float t;
        if (lum) {
          const float lc = (*lum)[r * w + x];
          // The larger of the two luminance differences counts, so a pair loses weight as soon as
          // one of its ends lies across an edge.
          const float u = std::max(std::fabs(at(*lum, w, h, r + dr, x + dc) - lc),
                                   std::fabs(at(*lum, w, h, r - dr, x - dc) - lc));
          t = (v * v + lambda * lambda * (u * u)) / (2.0f * (sigma[x] * sigma[x] + lambda * lambda * (Tlum * Tlum)));
        } else {
          t = v * v / (2.0f * (sigma[x] * sigma[x]));
        }
        const float weight = expNegative(t);
        S += weight * v;
        W += weight;
      }
      // S / W is a mean difference, added back to the centre. When the weights vanish, or W is
      // NaN, the comparison is false and the centre stays.
      out[r * w + x] = W > 1e-13 ? c + S / W : c;
    }
  }
  return out;
}

// Weighs the 25 pixels singly. The centre gets a fixed weight of 1, which avoids 0 / 0 at sigma 0,
// adds nothing to S because its difference is 0, and is taken out of W at the end. Neighbour
// weights too small to change 1.0f therefore count as none, and the centre is kept.
std::vector<float> referenceSingleProfile(const std::vector<float>& in, int w, int h, const noiPara& p) {
  std::vector<float> out(in.size());
  for (int r = 0; r < h; ++r) {
    const std::vector<float> sigma = sigmaRow(in.data() + r * w, &p, w, kMaxVal);
    for (int x = 0; x < w; ++x) {
      const float c = in[r * w + x];
      float S = 0, W = 0;
      for (int k = 0; k < 25; ++k) {
        const float v = at(in, w, h, r + k / 5 - 2, x + k % 5 - 2) - c;
        // The exponent is computed in double and rounded to float once, unlike in the pair
        // reference; the bitwise comparison depends on it.
        const double t = double(v) * double(v) / (2.0 * (double(sigma[x]) * double(sigma[x])));
        const float weight = k == 12 ? 1.0f : expNegative(static_cast<float>(t));
        S += weight * v;
        W += weight;
      }
      out[r * w + x] = W - 1.0f != 0.0f ? c + S / (W - 1.0f) : c;
    }
  }
  return out;
}

TEST(BilateralFilters, PipelineFiltersMatchAPlainReference) {
  const int w = 41, h = 13;
  const std::vector<float> in = randomPlane(w, h, 15, 90.0f, 110.0f);
  const std::vector<float> lum = randomPlane(w, h, 16, 60.0f, 160.0f);
  std::vector<float> out(in.size());
  bilatImageM5holeGaussMulti1stNT(out.data(), in.data(), &kLumProfile, w, h, kMaxVal);
  EXPECT_TRUE(sameBits(out.data(), referencePairProfile(in, nullptr, w, h, kLumProfile, 0, 0).data(), in.size()));
  bilatImageM5holeGaussChromLumMulti1stNT(out.data(), in.data(), lum.data(), &kChromaProfile, 4.0f, 0.7f, w, h, kMaxVal);
  EXPECT_TRUE(sameBits(out.data(), referencePairProfile(in, &lum, w, h, kChromaProfile, 4.0f, 0.7f).data(), in.size()));
  bilatImageM5holeGaussMultiV5NT(out.data(), in.data(), &kLumProfile, w, h, kMaxVal);
  EXPECT_TRUE(sameBits(out.data(), referenceSingleProfile(in, w, h, kLumProfile).data(), in.size()));
}

// A noise deviation of 4 gives an expected squared error of about 1600 x 16 = 25600, which each
// filter must bring below 60 percent. Averaging across the step of 120 would add far larger
// errors, so the limit also checks that the edge is kept. Joint filters get the clean plane as
// guide.
TEST(BilateralFilters, FiltersReduceNoiseAndKeepAStep) {
  const int w = 40, h = 40;
  std::mt19937 random(17);
  std::normal_distribution<float> noise(0.0f, 4.0f);
  std::vector<float> clean(w * h), noisy(w * h);
  for (int i = 0; i < w * h; ++i) {
    clean[i] = i % w < w / 2 ? 60.0f : 180.0f;
    noisy[i] = clean[i] + noise(random);
  }
  const noiPara p = {4.0f, 0.0f, 0.0f, 1};
  for (const Variant& v : variants(4.0f, p, p, 4.0f, 0.7f)) {
    std::vector<float> out(noisy.size());
    v.image(out.data(), noisy.data(), clean.data(), w, h, kMaxVal);
    double before = 0, after = 0;
    for (int i = 0; i < w * h; ++i) {
      before += (noisy[i] - clean[i]) * (noisy[i] - clean[i]);
      after += (out[i] - clean[i]) * (out[i] - clean[i]);
    }
    EXPECT_LT(after, 0.6 * before) << v.name;
  }
}

TEST(BilateralFilters, BrightPixelOnFlatBackground) {
  const int w = 7, h = 7;
  std::vector<float> plane(w * h, 10.0f), out(w * h);
  plane[3 * w + 3] = 10.0f + 20.0f;
  // Exponent exactly 20 (H = 20, sigma^2 = 10): the table weight is 1e-12,
  // the sum 12e-12 is below 1e-10, and the pixel stays.
  const float sigma = std::sqrt(10.0f);
  ASSERT_EQ(20.0f * 20.0f / (2.0f * (sigma * sigma)), 20.0f);
  bilatImageM5holeGauss1st(out.data(), plane.data(), sigma, w, h, kMaxVal);
  EXPECT_EQ(out[3 * w + 3], 30.0f);
  // A little below 20 the table weighs it in and the pixel goes.
  bilatImageM5holeGauss1st(out.data(), plane.data(), 3.17f, w, h, kMaxVal);
  // The exponent is now 400 / (2 x 3.17 x 3.17) = 19.9. All pairs carry the same small weight, so
  // it cancels and the mean difference is -20, giving 30 - 20 = 10.
  EXPECT_NEAR(out[3 * w + 3], 10.0f, 1e-4f);
  // Every pair term is -20: the exponential filters return the background.
  bilatImageM5holeGauss1stNT(out.data(), plane.data(), 4.0f, w, h, kMaxVal);
  EXPECT_NEAR(out[3 * w + 3], 10.0f, 1e-4f);
}

// On a plane that rises evenly, opposite neighbours differ from the centre by the same amount with
// opposite signs. At offset (1, 2) that is +8 and -8, so each pair averages to exactly 0 whatever
// its weight, and small whole numbers keep this exact in float.
TEST(BilateralFilters, RampInteriorKeepsItsValueInPairFilters) {
  const int w = 12, h = 10;
  std::vector<float> ramp(w * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) ramp[r * w + c] = 3.0f * c + 2.0f * r;
  for (const Variant& v : defaultVariants()) {
    if (!v.pairAveraged) continue;
    std::vector<float> out(ramp.size());
    v.image(out.data(), ramp.data(), ramp.data(), w, h, kMaxVal);
    for (int r = 2; r < h - 2; ++r)
      for (int c = 2; c < w - 2; ++c) EXPECT_EQ(out[r * w + c], ramp[r * w + c]) << v.name;
    // At the corner the mirrored neighbours are no longer symmetric: none lies below the corner's
    // 0 and some lie above, so the mean pulls it up.
    EXPECT_NE(out[0], ramp[0]) << v.name;
  }
}

TEST(BilateralFilters, ZeroSigmaKeepsTheCentreAndNeverWritesNaN) {
  const noiPara zero = {0.0f, 0.0f, 0.0f, 1};
  const int w = 8, h = 6;
  std::vector<float> in = randomPlane(w, h, 18);
  // Makes the window of row 0 flat, mirrored rows included, where the plain exponent would be 0 /
  // 0. The random rows below bring nonzero differences over a zero sigma.
  for (int i = 0; i < w * 3; ++i) in[i] = 50.0f;
  for (const Variant& v : variants(0.0f, zero, zero, 0.0f, 0.0f)) {
    std::vector<float> out(in.size());
    // maxVal 0 makes every per-pixel sigma 0 as well.
    v.image(out.data(), in.data(), in.data(), w, h, 0.0f);
    // A NaN equals nothing, not even itself, so this comparison also catches one in the output.
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]) << v.name << " " << i;
  }
}

} // namespace
} // namespace noisereduction
} // namespace tessal
