/*
 * Smooths float planes with a five by five bilateral filter: an output is the centre value plus
 * the weighted mean of its differences to the neighbours. Templates combine the shape, the weight
 * function and the origin of sigma, and macros at the end stamp out the public names. Image
 * operations mirror the edge rows, get sigmas from a source object per row and run filterRow; row
 * operations fill the caller's difference buffer and run filterPixel. In joint variants luminance
 * differences affect the weights but are not averaged themselves.
 */
#include "noisereduction/BilateralFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <type_traits>

#include "common/IeeeDivision.h"
#include "noisereduction/FloatPlanes.h"
#include "noisereduction/NegativeExponential.h"

namespace tessal {
namespace noisereduction {

namespace {

// Window positions are numbered row by row, so 12 is the pixel itself and positions k and 24 - k
// lie opposite each other across it.
constexpr int kWindow = 25;
constexpr int kCentre = 12;

// PairAveraged merges two opposite neighbours into one difference with one weight, so on a
// straight ramp the pair cancels to 0 and the slope is kept. Single weighs the 24 neighbours
// separately and counts the centre with weight 1.
enum class Shape { PairAveraged, Single };
// The choice also decides the precision of the exponent (RealOf) and the test in finish for too
// little weight.
enum class Weights { Table, Exponential };

// The sigma choices: how the exponent of a term is formed at pixel x.
// Real is float, or double where the single-shape exponential variants form
// the exponent in double precision.

// One sigma for the plane: t = v^2 / (2 sigma^2).
struct OneSigma {
  static constexpr bool kJoint = false;
  float sigmaSq;
  template <class Real> Real denominator(int) const { return Real(2) * Real(sigmaSq); }
};

// Per-pixel sigma: t = v^2 / (2 sigma(x)^2).
struct PixelSigma {
  static constexpr bool kJoint = false;
  const float* sigma;
  // Sigma is squared here in Real, whereas OneSigma receives a square already rounded to float;
  // with Real double the two can differ in the last bits.
  template <class Real> Real denominator(int x) const {
    const Real s = sigma[x];
    return Real(2) * (s * s);
  }
};

// Joint filters: t = (v^2 + lambda^2 u^2) / (2 * the squared sigma below).
// One threshold T: 2 T^2.
struct JointOneSigma {
  static constexpr bool kJoint = true;
  // Both values arrive already squared. The image operations square their arguments, while the row
  // operations expect the caller to have done so.
  float TSq, lambdaSq;
  template <class Real> Real denominator(int) const { return Real(2) * Real(TSq); }
};

// Per-pixel chroma sigma and one luminance threshold: 2 (sC(x)^2 + lambda^2 Tlum^2).
struct JointPixelChromaSigma {
  static constexpr bool kJoint = true;
  const float* chrSigma;
  float TlumSq, lambdaSq;
  // The luminance threshold is scaled by lambda just as the luminance difference is in the
  // numerator, so a larger lambda raises both sides of the quotient.
  template <class Real> Real denominator(int x) const {
    const Real s = chrSigma[x];
    return Real(2) * (s * s + Real(lambdaSq) * Real(TlumSq));
  }
};

// Per-pixel chroma and luminance sigmas: 2 (sC(x)^2 + lambda^2 sL(x)^2).
struct JointPixelSigmas {
  static constexpr bool kJoint = true;
  const float* chrSigma;
  const float* lumSigma;
  float lambdaSq;
  template <class Real> Real denominator(int x) const {
    const Real c = chrSigma[x], l = lumSigma[x];
    return Real(2) * (c * c + Real(lambdaSq) * (l * l));
  }
};

// Entry i is exp(-i / 100) rounded to ten decimals before it becomes a float; entry 100, for
// example, comes from 0.3678794412.
std::array<float, kExpTableSize> buildExpTable() {
  std::array<float, kExpTableSize> table{};
  for (int i = 0; i < kExpTableSize; ++i)
    table[i] = static_cast<float>(std::round(std::exp(-i / 100.0) * 1e10) / 1e10);
  return table;
}

// Interpolated table weight; exponents of 20 and more (and an undefined
// exponent, 0/0 from a zero sigma) weigh 1e-12.
inline float tableWeight(float t, const float* table) {
  // The test is negated so that NaN, which fails every comparison, leaves here too and never
  // reaches the conversion to int below.
  if (!(t < 20.0f)) return 1e-12f;
  // The table has 100 steps per unit: t = 0.505 gives x of about 50.5, so the weight lies halfway
  // between entries 50 and 51.
  const float x = t * 100.0f;
  // The clamp keeps i + 1 inside the table even when x rounds up to the last entry.
  const int i = std::min(static_cast<int>(x), kExpTableSize - 2);
  const float f = x - static_cast<float>(i);
  return (1.0f - f) * table[i] + f * table[i + 1];
}

template <Weights weights, class Real>
inline float weightOf(Real t, const float* table) {
  if constexpr (weights == Weights::Table) {
    return tableWeight(t, table);
  } else {
    // The exponent is narrowed to float here, so double precision serves only its squares, sums
    // and quotient.
    return expNegative(static_cast<float>(t));
  }
}

// The weights of exponents t[first..end-1] into w; the exponentials four at
// a time, through the lanes that weightOf uses one at a time.
template <Weights weights, class Real>
void weightsOf(float* w, const Real* t, int first, int end, const float* table) {
  int x = first;
  if constexpr (weights == Weights::Exponential) {
    for (; x + 4 <= end; x += 4) {
      const Float4 four = {static_cast<float>(t[x]), static_cast<float>(t[x + 1]),
                           static_cast<float>(t[x + 2]), static_cast<float>(t[x + 3])};
      const Float4 e = expNegative4(four);
      // The copy stores four lanes without asking for alignment, which w + x generally lacks
      // because the interior normally starts at column 2.
      std::memcpy(w + x, &e, sizeof e);
    }
  }
  // Finishes the one to three exponents left over from the groups of four, or does the whole range
  // for table weights.
  for (; x < end; ++x) w[x] = weightOf<weights>(t[x], table);
}

// Turns the sums into the output pixel. S / W is the weighted mean difference; where the
// neighbours carry practically no weight the centre value is returned unchanged, which also avoids
// dividing by zero.
template <Shape shape, Weights weights, class Sigma>
inline float finish(float c, float S, float W) {
  if constexpr (shape == Shape::PairAveraged) {
    if constexpr (weights == Weights::Table) {
      // Twelve pairs at the floor weight of 1e-12 add up to 1.2e-11, which is below the limit, so
      // a pixel unlike all its neighbours keeps its value. Raising the floor or lowering the limit
      // would break this.
      return W > 1e-10 ? c + S / W : c;
    } else if constexpr (std::is_same_v<Sigma, OneSigma>) {
      // No test is needed but for an undefined weight (NaN): a zero sum
      // comes with S = 0 and returns c anyway.
      return W >= 0.0f ? c + S / (W + 1e-16f) : c;
    } else {
      // The computed exponential has no floor weight, so the limit can be lower than for the
      // table. A NaN sum fails the comparison and also returns c.
      return W > 1e-13 ? c + S / W : c;
    }
  } else {
    // W - 1 is the neighbours' weight.
    if constexpr (weights == Weights::Table) {
      // W is a float of at least 1 here, so the smallest excess it can show is about 1.2e-7. Floor
      // weights of 1e-12 vanish beside the 1 and leave exactly 0, which returns c.
      return static_cast<double>(W) - 1.0 > 1e-10 ? c + S / (W - 1.0f) : c;
    } else {
      const float rest = W - 1.0f;
      // NaN compares unequal to zero, so it needs a test of its own to end in c instead of
      // spreading into the output.
      return rest != 0.0f && !std::isnan(rest) ? c + S / rest : c;
    }
  }
}

// Only the single shape with computed exponentials forms its exponents in double; the sums S and W
// stay float in all variants.
template <Shape shape, Weights weights>
using RealOf = std::conditional_t<shape == Shape::Single && weights == Weights::Exponential,
                                  double, float>;

// Twelve pairs suffice because k from 0 to 11 together with 24 - k reaches each of the 24
// neighbours once. The single shape runs through all 25 positions and treats the centre apart.
template <Shape shape>
constexpr int kTerms = shape == Shape::PairAveraged ? kCentre : kWindow;

// The value of term k from its difference da (and, pair-averaged, the
// difference db of the mirrored position).
template <Shape shape>
inline float termValue(float da, float db) {
  // Differences of 4 and -2 give the value 1, and the pair is then weighed by that 1, not by its
  // two members.
  if constexpr (shape == Shape::PairAveraged) {
    return (da + db) / 2.0f;
  } else {
    (void)db;
    return da;
  }
}

// The luminance term u of the joint filters from the luminance differences.
template <Shape shape, class Real>
inline Real lumTerm(float la, float lb) {
  // Luminance takes the larger magnitude where chroma takes the mean: differences of 8 and -8
  // count as 8 and do not cancel, so an edge on either side lowers the weight of the whole pair.
  if constexpr (shape == Shape::PairAveraged) {
    return std::max(std::fabs(la), std::fabs(lb));
  } else {
    (void)lb;
    return la;
  }
}

// For a joint filter with v = 3, u = 2, lambdaSq = 0.25 and a denominator of 10, the numerator is
// 9 + 1 and the exponent is 1. The denominator already holds the factor 2.
template <class Sigma, class Real>
inline Real exponentOf(float v, Real u, Real denominator, const Sigma& sigma) {
  Real numerator = Real(v) * Real(v);
  if constexpr (Sigma::kJoint) numerator += Real(sigma.lambdaSq) * (u * u);
  return common::IeeeDivide(numerator, denominator);
}

// One pixel from its 25 differences d (and the luminance differences dl of
// the joint filters); the weights add up in window order.
template <Shape shape, Weights weights, class Sigma>
inline float filterPixel(float c, const float* d, const float* dl, const Sigma& sigma, int x,
                         const float* table) {
  using Real = RealOf<shape, weights>;
  // The denominator depends on the pixel alone, so it is formed once for all its terms.
  const Real denominator = sigma.template denominator<Real>(x);
  float S = 0.0f, W = 0.0f;
  for (int k = 0; k < kTerms<shape>; ++k) {
    if (shape == Shape::Single && k == kCentre) {
      // The centre weighs exactly 1 and adds nothing to S (its exponent is
      // undefined when sigma is 0).
      W += 1.0f;
      continue;
    }
    const float v = termValue<shape>(d[k], d[24 - k]);
    Real u = 0;
    // The plane filters must not read dl: filterRow leaves it unset for them, and in the row
    // operations it points past the chroma differences.
    if constexpr (Sigma::kJoint) u = lumTerm<shape, Real>(dl[k], dl[24 - k]);
    const float w = weightOf<weights>(exponentOf(v, u, denominator, sigma), table);
    // Float addition depends on order, so terms must be added here in the same sequence as in
    // filterRow, or edge and interior pixels would round differently.
    S += w * v;
    W += w;
  }
  return finish<shape, weights, Sigma>(c, S, W);
}

// Reflects an index about the border with the edge sample repeated: for size 5, -1 and -2 become 0
// and 1, while 5 and 6 become 4 and 3.
int mirrorIndex(int i, int size) {
  if (i < 0) i = -i - 1;
  if (i > size - 1) i = 2 * size - 1 - i;
  // One reflection is not enough for very small sizes: with size 1, index 2 becomes -1, and the
  // clamp brings it back to 0.
  return std::min(std::max(i, 0), size - 1);
}

// The 25 differences of pixel x to its window of five rows starting at
// u2Row (rows w apart), c being the pixel's own value.
inline void gatherInterior(float* d, const float* u2Row, size_t w, int x, float c) {
  // Reads columns x - 2 to x + 2 unchecked, so x must be at least 2 and below width - 2.
  for (int i = 0; i < 5; ++i) {
    const float* row = u2Row + i * w + x - 2;
    for (int j = 0; j < 5; ++j) d[5 * i + j] = row[j] - c;
  }
}

// Only columns are reflected. The five rows must already lie one after another at u2Row, with any
// mirroring at the top and bottom done beforehand.
inline void gatherMirrored(float* d, const float* u2Row, size_t w, int x, int width, float c) {
  int cols[5];
  for (int j = 0; j < 5; ++j) cols[j] = mirrorIndex(x + j - 2, width);
  for (int i = 0; i < 5; ++i) {
    const float* row = u2Row + i * w;
    for (int j = 0; j < 5; ++j) d[5 * i + j] = row[cols[j]] - c;
  }
}

// Rows of four pixels or fewer have no interior, so all their pixels take the mirrored path.
inline void gather(float* d, const float* u2Row, size_t w, int x, int width, float c) {
  if (x >= 2 && x < width - 2)
    gatherInterior(d, u2Row, w, x, c);
  else
    gatherMirrored(d, u2Row, w, x, width, c);
}

// Row buffers of the image operations' filter, one row each.
template <Shape shape, Weights weights>
struct RowScratch {
  using Real = RealOf<shape, weights>;
  // The other buffers take their length from v.size(), which works because v is declared first and
  // so is initialised first.
  explicit RowScratch(int width)
      : v(static_cast<size_t>(width)), w(v.size()), S(v.size()), W(v.size()), t(v.size()),
        denominator(v.size()) {}
  std::vector<float> v, w, S, W;
  std::vector<Real> t, denominator;
};

// The image operations' row filter. The interior runs term by term across
// the row, so that every step but the exponential works on whole rows; each
// pixel still adds its terms in window order, with the same arithmetic as
// filterPixel, which does the two mirrored columns at each edge.
template <Shape shape, Weights weights, class Sigma>
void filterRow(float* out, const float* u2Row, const float* lumU2Row, const Sigma& sigma, int width,
               RowScratch<shape, weights>& scratch) {
  using Real = RealOf<shape, weights>;
  const size_t w = static_cast<size_t>(width);
  const float* centre = u2Row + 2 * w;
  const float* lumCentre = Sigma::kJoint ? lumU2Row + 2 * w : nullptr;
  const float* table = weights == Weights::Table ? expLUT() : nullptr;
  // The bounds hold for narrow rows too: width 3 gives first = 2 and end = 2, so the interior is
  // empty and the two edge loops cover columns 0, 1 and 2 once each.
  const int first = std::min(2, width), end = std::max(first, width - 2);

  float d[kWindow], dl[kWindow];
  // The difference arrays are refilled for each edge pixel, and the luminance half only in joint
  // filters.
  auto edgePixel = [&](int x) {
    gatherMirrored(d, u2Row, w, x, width, centre[x]);
    if constexpr (Sigma::kJoint) gatherMirrored(dl, lumU2Row, w, x, width, lumCentre[x]);
    out[x] = filterPixel<shape, weights>(centre[x], d, dl, sigma, x, table);
  };
  for (int x = 0; x < first; ++x) edgePixel(x);

  float* v = scratch.v.data();
  float* wt = scratch.w.data();
  float* S = scratch.S.data();
  float* W = scratch.W.data();
  Real* t = scratch.t.data();
  Real* denominator = scratch.denominator.data();
  // The scratch buffers still hold the previous row, so the sums must be cleared before the terms
  // are added.
  for (int x = first; x < end; ++x) {
    denominator[x] = sigma.template denominator<Real>(x);
    S[x] = W[x] = 0.0f;
  }
  for (int k = 0; k < kTerms<shape>; ++k) {
    // The centre's 1 is added at its place in the window order, not before or after the loop, so
    // that W rounds as it does in filterPixel.
    if (shape == Shape::Single && k == kCentre) {
      for (int x = first; x < end; ++x) W[x] += 1.0f;
      continue;
    }
    // Position k of pixel x is at column x + k % 5 - 2 of window row k / 5.
    const int m = 24 - k;
    // These offsets address the window for x = 2, hence the x - 2 below. For k = 7 the offset is w
    // + 2, the pixel just above the centre, and its opposite m = 17 gives 3 * w + 2, the pixel
    // just below.
    const size_t ka = (k / 5) * w + k % 5, kb = (m / 5) * w + m % 5;
    const float* a = u2Row + ka;
    const float* b = u2Row + kb;
    // Without a luminance plane the pointers stay null, and the constexpr test below keeps them
    // from being read.
    const float* la = Sigma::kJoint ? lumU2Row + ka : nullptr;
    const float* lb = Sigma::kJoint ? lumU2Row + kb : nullptr;
    for (int x = first; x < end; ++x) {
      v[x] = termValue<shape>(a[x - 2] - centre[x], b[x - 2] - centre[x]);
      Real u = 0;
      if constexpr (Sigma::kJoint) u = lumTerm<shape, Real>(la[x - 2] - lumCentre[x], lb[x - 2] - lumCentre[x]);
      t[x] = exponentOf(v[x], u, denominator[x], sigma);
    }
    // All exponents of the term are ready by now, which lets the exponentials run in groups of
    // four across the row.
    weightsOf<weights>(wt, t, first, end, table);
    for (int x = first; x < end; ++x) {
      S[x] += wt[x] * v[x];
      W[x] += wt[x];
    }
  }
  for (int x = first; x < end; ++x) out[x] = finish<shape, weights, Sigma>(centre[x], S[x], W[x]);

  // Starts at end, not at width - 2, so that narrow rows do not repeat columns done by the first
  // edge loop.
  for (int x = end; x < width; ++x) edgePixel(x);
}

// The row operations' filter: the same pixels from a difference buffer
// that diffBufM5Compute fills (chroma first, then luminance).
template <Shape shape, Weights weights, class Sigma>
void filterRowBuffered(float* out, const float* u2Row, const float* lumU2Row, float* diffBuf,
                       const Sigma& sigma, int width) {
  const size_t w = static_cast<size_t>(width);
  const float* centre = u2Row + 2 * w;
  // diffBuf needs 25 floats per pixel, and twice that for joint filters: a row of 100 pixels takes
  // 2500 or 5000. Its old content is overwritten.
  diffBufM5Compute(diffBuf, centre, u2Row, width);
  // For the plane filters this is only an address; no luminance differences are stored or read
  // there.
  const float* lumDiff = diffBuf + kWindow * w;
  if constexpr (Sigma::kJoint) diffBufM5Compute(diffBuf + kWindow * w, lumU2Row + 2 * w, lumU2Row, width);
  const float* table = weights == Weights::Table ? expLUT() : nullptr;
  for (int x = 0; x < width; ++x) {
    const size_t at = kWindow * static_cast<size_t>(x);
    out[x] = filterPixel<shape, weights>(centre[x], diffBuf + at, lumDiff + at, sigma, x, table);
  }
}

// The six-row temporaries of one plane: rows -2..3 and height-4..height+1,
// mirrored, so that every output row reads five consecutive rows.
class EdgeRows {
public:
  // With height 10 the top block holds rows 1, 0, 0, 1, 2, 3 and the bottom block rows 6, 7, 8, 9,
  // 9, 8. Six rows serve two overlapping windows of five, one for each output row at that edge.
  EdgeRows(const float* plane, int width, int height)
      : width_(static_cast<size_t>(width)), height_(height), top_(6 * width_), bottom_(6 * width_) {
    for (int t = 0; t < 6; ++t) {
      copyRow(top_.data() + t * width_, plane, mirrorIndex(t - 2, height));
      copyRow(bottom_.data() + t * width_, plane, mirrorIndex(height - 4 + t, height));
    }
  }

  // The window of output row r: its first row, r - 2.
  const float* window(const float* plane, int r) const {
    // The top is tested first, so rows 0 and 1 of a very low plane come from here even when they
    // are also near the bottom. With height 3, r = 1 reads rows -1 to 3, where row 3 is already
    // mirrored to row 2.
    if (r < 2) return top_.data() + r * width_;
    // Row height - 2 starts at the first row of the block and row height - 1 at the second.
    if (r >= std::max(2, height_ - 2)) return bottom_.data() + (r - height_ + 2) * width_;
    // Inner windows point straight into the plane without copying. Output written over the input
    // would therefore change rows that later windows still read.
    return plane + (r - 2) * width_;
  }

private:
  void copyRow(float* to, const float* plane, int row) {
    std::memcpy(to, plane + row * width_, sizeof(float) * width_);
  }

  size_t width_;
  int height_;
  FloatBuffer top_, bottom_;
};

// Where the sigmas of each row come from: the image operation's arguments,
// evaluated on the centre row of the guide (the plane itself, or the
// luminance for the joint filters).
struct OneSigmaSource {
  static constexpr bool kJoint = false;
  float sigmaSq;
  // The guide row is ignored because the sigma is the same everywhere.
  OneSigma row(const float*) { return {sigmaSq}; }
};

struct ProfileSource {
  static constexpr bool kJoint = false;
  ProfileSource(const noiPara* p, float maxVal, int width) : para(p), maxVal(maxVal), sigma(width) {}
  // The returned sigma points into this object's buffer, so it is valid only until the next call
  // and while the source lives. filterImage uses it up before asking for the next row.
  PixelSigma row(const float* guide) {
    noiPara2noiStdRowV5(sigma.data(), guide, para, static_cast<int>(sigma.size()), maxVal);
    return {sigma.data()};
  }
  const noiPara* para;
  float maxVal;
  FloatBuffer sigma;
};

struct JointOneSigmaSource {
  static constexpr bool kJoint = true;
  float TSq, lambdaSq;
  // Both squares were formed once by the caller, so a row costs nothing here.
  JointOneSigma row(const float*) { return {TSq, lambdaSq}; }
};

struct JointProfileSource {
  static constexpr bool kJoint = true;
  JointProfileSource(const noiPara* p, float TlumSq, float lambdaSq, float maxVal, int width)
      : para(p), TlumSq(TlumSq), lambdaSq(lambdaSq), maxVal(maxVal), sigma(width) {}
  // The guide is the luminance row, so the chroma sigma follows the brightness at the pixel and
  // not its chroma value. The result refers to the buffer that the next call overwrites.
  JointPixelChromaSigma row(const float* guide) {
    noiPara2noiStdRowV5(sigma.data(), guide, para, static_cast<int>(sigma.size()), maxVal);
    return {sigma.data(), TlumSq, lambdaSq};
  }
  const noiPara* para;
  float TlumSq, lambdaSq, maxVal;
  FloatBuffer sigma;
};

struct JointProfilesSource {
  static constexpr bool kJoint = true;
  JointProfilesSource(const noiPara* c, const noiPara* l, float lambdaSq, float maxVal, int width)
      : chrPara(c), lumPara(l), lambdaSq(lambdaSq), maxVal(maxVal), chrSigma(width), lumSigma(width) {}
  // Both profiles are evaluated on the same luminance row, into separate buffers because the
  // filter needs the two sigmas of a pixel together.
  JointPixelSigmas row(const float* guide) {
    const int width = static_cast<int>(chrSigma.size());
    noiPara2noiStdRowV5(chrSigma.data(), guide, chrPara, width, maxVal);
    noiPara2noiStdRowV5(lumSigma.data(), guide, lumPara, width, maxVal);
    return {chrSigma.data(), lumSigma.data(), lambdaSq};
  }
  const noiPara* chrPara;
  const noiPara* lumPara;
  float lambdaSq, maxVal;
  FloatBuffer chrSigma, lumSigma;
};

// Filters a whole plane row by row: it picks the five-row window, has the source supply that row's
// sigmas, then runs filterRow. The edge rows and the scratch buffers are allocated once and shared
// by all rows.
template <Shape shape, Weights weights, class Source>
void filterImage(float* out, const float* in, const float* lum, Source& source, int width,
                 int height) {
  // An empty plane returns before any buffer is sized or any edge row copied, since neither works
  // without at least one row and column.
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const EdgeRows rows(in, width, height);
  // EdgeRows has no default constructor, so the optional lets plane filters skip copying a
  // luminance plane they do not have.
  std::optional<EdgeRows> lumRows;
  if constexpr (Source::kJoint) lumRows.emplace(lum, width, height);
  RowScratch<shape, weights> scratch(width);
  for (int r = 0; r < height; ++r) {
    const float* window = rows.window(in, r);
    const float* lumWindow = Source::kJoint ? lumRows->window(lum, r) : nullptr;
    // Row 2 of the window is the output row itself, so the sigmas are evaluated at the pixels
    // being filtered.
    const float* guideCentre = (Source::kJoint ? lumWindow : window) + 2 * w;
    const auto sigma = source.row(guideCentre);
    filterRow<shape, weights>(out + r * w, window, lumWindow, sigma, width, scratch);
  }
}

// Only the square of sigma is passed on, so its sign has no effect.
template <Shape shape, Weights weights>
void filterWithSigma(float* out, const float* in, float sigma, int width, int height) {
  OneSigmaSource source{sigma * sigma};
  filterImage<shape, weights>(out, in, nullptr, source, width, height);
}

template <Shape shape, Weights weights>
void filterWithProfile(float* out, const float* in, const noiPara* para, int width, int height,
                       float maxVal) {
  ProfileSource source(para, maxVal, width);
  filterImage<shape, weights>(out, in, nullptr, source, width, height);
}

// With lambda 0 the luminance term drops out of the exponent, and for finite luminance the filter
// acts like the plane filter with sigma T.
template <Shape shape, Weights weights>
void filterJointWithThreshold(float* out, const float* inChrom, const float* inLum, float T,
                              float lambda, int width, int height) {
  JointOneSigmaSource source{T * T, lambda * lambda};
  filterImage<shape, weights>(out, inChrom, inLum, source, width, height);
}

// Tlum enters only multiplied by lambda, so with lambda 0 neither it nor the luminance differences
// affect the weights, though luminance still guides the chroma sigma.
template <Shape shape, Weights weights>
void filterJointWithProfile(float* out, const float* inChrom, const float* inLum,
                            const noiPara* chrPara, float Tlum, float lambda, int width, int height,
                            float maxVal) {
  JointProfileSource source(chrPara, Tlum * Tlum, lambda * lambda, maxVal, width);
  filterImage<shape, weights>(out, inChrom, inLum, source, width, height);
}

// Here the luminance limit also varies by pixel, taken from lumPara in place of a fixed threshold.
template <Shape shape, Weights weights>
void filterJointWithProfiles(float* out, const float* inChrom, const float* inLum,
                             const noiPara* chrPara, const noiPara* lumPara, float lambda,
                             int width, int height, float maxVal) {
  JointProfilesSource source(chrPara, lumPara, lambda * lambda, maxVal, width);
  filterImage<shape, weights>(out, inChrom, inLum, source, width, height);
}

constexpr Shape kPair = Shape::PairAveraged;
constexpr Shape kSingle = Shape::Single;
constexpr Weights kTable = Weights::Table;
constexpr Weights kExp = Weights::Exponential;

} // namespace

// The table is built on the first call, and initialisation of a local static is guarded against
// concurrent callers. The pointer stays valid for the rest of the program's normal run.
const float* expLUT() {
  static const std::array<float, kExpTableSize> table = buildExpTable();
  return table.data();
}

// Stores 25 differences for pixel x from index 25 * x on, in window order. inRow supplies the
// values subtracted; filterRowBuffered passes the window's own middle row, which makes entry 12
// zero for finite samples.
void diffBufM5Compute(float* diffBuf, const float* inRow, const float* U2Row, int width) {
  const size_t w = static_cast<size_t>(width);
  for (int x = 0; x < width; ++x) gather(diffBuf + kWindow * static_cast<size_t>(x), U2Row, w, x, width, inRow[x]);
}

// Returns the bare square and ignores its second argument; no exponential is taken.
double gaussDummy(double x, double) { return x * x; }
// Expects sigma already squared: x = 2 with sigmaSq = 2 gives exp(-1), about 0.368.
double gauss(double x, double sigmaSq) { return std::exp(-x * x / (2 * sigmaSq)); }
double gaussChromLum(double chr, double lum, double sigmaSq, double lambdaSq) {
  return std::exp(-(chr * chr + lambdaSq * lum * lum) / (2 * sigmaSq));
}
// Unlike gaussChromLum, this takes the two sigmas unsquared and squares them itself, while lambda
// is still expected squared.
double gaussChromLumMulti(double chr, double lum, double sigChr, double sigLum, double lambdaSq) {
  return std::exp(-(chr * chr + lambdaSq * lum * lum) /
                  (2 * (sigChr * sigChr + lambdaSq * sigLum * sigLum)));
}

// Row operations.
#define TESSAL_PLANE_ROWS(name, shape, weights)                                                   \
  void name(float* out, const float* u2Row, float* diffBuf, float sigmaSq, int width) {           \
    filterRowBuffered<shape, weights>(out, u2Row, nullptr, diffBuf, OneSigma{sigmaSq}, width);            \
  }
// The sigma row holds plain values that PixelSigma squares, in contrast to the single sigma above,
// which arrives squared. It must have width entries.
#define TESSAL_PROFILE_ROWS(name, shape, weights)                                                 \
  void name(float* out, const float* u2Row, float* diffBuf, const float* sigma, int width) {      \
    filterRowBuffered<shape, weights>(out, u2Row, nullptr, diffBuf, PixelSigma{sigma}, width);            \
  }
// lumU2Row must be laid out like u2Row, five rows of width floats, and diffBuf must have room for
// both sets of differences.
#define TESSAL_JOINT_ROWS(name, shape, weights)                                                   \
  void name(float* out, const float* u2Row, const float* lumU2Row, float* diffBuf, float TSq,     \
            float lambdaSq, int width) {                                                          \
    filterRowBuffered<shape, weights>(out, u2Row, lumU2Row, diffBuf, JointOneSigma{TSq, lambdaSq}, width); \
  }
// The arguments mix two conventions: chrSigma holds plain sigmas per pixel, while TlumSq and
// lambdaSq are already squared.
#define TESSAL_JOINT_PROFILE_ROWS(name, shape, weights)                                           \
  void name(float* out, const float* u2Row, const float* lumU2Row, float* diffBuf,                \
            const float* chrSigma, float TlumSq, float lambdaSq, int width) {                     \
    filterRowBuffered<shape, weights>(out, u2Row, lumU2Row, diffBuf,                                      \
                              JointPixelChromaSigma{chrSigma, TlumSq, lambdaSq}, width);          \
  }
// Both sigma rows hold plain values with width entries each. This form is instantiated for the
// single shape alone.
#define TESSAL_JOINT_PROFILES_ROWS(name, shape, weights)                                          \
  void name(float* out, const float* u2Row, const float* lumU2Row, float* diffBuf,                \
            const float* chrSigma, const float* lumSigma, float lambdaSq, int width) {            \
    filterRowBuffered<shape, weights>(out, u2Row, lumU2Row, diffBuf,                                      \
                              JointPixelSigmas{chrSigma, lumSigma, lambdaSq}, width);             \
  }

// In these names 1st goes with the paired shape, V5 with the single one, and NT with the computed
// exponential. Removing NT does not always give the table partner:
// bilatRowM5holeGaussChromLumMultiV5NT belongs with bilatRowM5holeGaussChromMultiLumMultiV5, and
// the image operations follow the same pattern.
TESSAL_PLANE_ROWS(bilatRowM5holeGauss1st, kPair, kTable)
TESSAL_PROFILE_ROWS(bilatRowM5holeGaussMulti1st, kPair, kTable)
TESSAL_JOINT_ROWS(bilatRowM5holeGaussChromLum1st, kPair, kTable)
TESSAL_JOINT_PROFILE_ROWS(bilatRowM5holeGaussChromLumMulti1st, kPair, kTable)
TESSAL_PLANE_ROWS(bilatRowM5holeGauss1stNT, kPair, kExp)
TESSAL_PROFILE_ROWS(bilatRowM5holeGaussMulti1stNT, kPair, kExp)
TESSAL_JOINT_ROWS(bilatRowM5holeGaussChromLum1stNT, kPair, kExp)
TESSAL_JOINT_PROFILE_ROWS(bilatRowM5holeGaussChromLumMulti1stNT, kPair, kExp)
TESSAL_PLANE_ROWS(bilatRowM5holeGaussV5, kSingle, kTable)
TESSAL_PROFILE_ROWS(bilatRowM5holeGaussMultiV5, kSingle, kTable)
TESSAL_JOINT_ROWS(bilatRowM5holeGaussChromLumV5, kSingle, kTable)
TESSAL_JOINT_PROFILE_ROWS(bilatRowM5holeGaussChromMultiLumV5, kSingle, kTable)
TESSAL_JOINT_PROFILES_ROWS(bilatRowM5holeGaussChromMultiLumMultiV5, kSingle, kTable)
TESSAL_PLANE_ROWS(bilatRowM5holeGaussV5NT, kSingle, kExp)
TESSAL_PROFILE_ROWS(bilatRowM5holeGaussMultiV5NT, kSingle, kExp)
TESSAL_JOINT_ROWS(bilatRowM5holeGaussChromLumV5NT, kSingle, kExp)
TESSAL_JOINT_PROFILE_ROWS(bilatRowM5holeGaussChromMultiLumV5NT, kSingle, kExp)
TESSAL_JOINT_PROFILES_ROWS(bilatRowM5holeGaussChromLumMultiV5NT, kSingle, kExp)

// Image operations.
#define TESSAL_PLANE_IMAGE(name, shape, weights)                                                  \
  void name(float* out, const float* in, float sigma, int width, int height, float) {             \
    filterWithSigma<shape, weights>(out, in, sigma, width, height);                               \
  }
#define TESSAL_PROFILE_IMAGE(name, shape, weights)                                                \
  void name(float* out, const float* in, const noiPara* para, int width, int height,              \
            float maxVal) {                                                                       \
    filterWithProfile<shape, weights>(out, in, para, width, height, maxVal);                      \
  }
#define TESSAL_JOINT_IMAGE(name, shape, weights)                                                  \
  void name(float* out, const float* inChrom, const float* inLum, float T, float lambda,          \
            int width, int height, float) {                                                       \
    filterJointWithThreshold<shape, weights>(out, inChrom, inLum, T, lambda, width, height);      \
  }
#define TESSAL_JOINT_PROFILE_IMAGE(name, shape, weights)                                          \
  void name(float* out, const float* inChrom, const float* inLum, const noiPara* chrPara,         \
            float Tlum, float lambda, int width, int height, float maxVal) {                      \
    filterJointWithProfile<shape, weights>(out, inChrom, inLum, chrPara, Tlum, lambda, width,     \
                                           height, maxVal);                                       \
  }
#define TESSAL_JOINT_PROFILES_IMAGE(name, shape, weights)                                         \
  void name(float* out, const float* inChrom, const float* inLum, const noiPara* chrPara,         \
            const noiPara* lumPara, float lambda, int width, int height, float maxVal) {          \
    filterJointWithProfiles<shape, weights>(out, inChrom, inLum, chrPara, lumPara, lambda, width, \
                                            height, maxVal);                                      \
  }

TESSAL_PLANE_IMAGE(bilatImageM5holeGauss1st, kPair, kTable)
TESSAL_PROFILE_IMAGE(bilatImageM5holeGaussMulti1st, kPair, kTable)
TESSAL_JOINT_IMAGE(bilatImageM5holeGaussChromLum1st, kPair, kTable)
TESSAL_JOINT_PROFILE_IMAGE(bilatImageM5holeGaussChromLumMulti1st, kPair, kTable)
TESSAL_PLANE_IMAGE(bilatImageM5holeGauss1stNT, kPair, kExp)
TESSAL_PROFILE_IMAGE(bilatImageM5holeGaussMulti1stNT, kPair, kExp)
TESSAL_JOINT_IMAGE(bilatImageM5holeGaussChromLum1stNT, kPair, kExp)
TESSAL_JOINT_PROFILE_IMAGE(bilatImageM5holeGaussChromLumMulti1stNT, kPair, kExp)
TESSAL_PLANE_IMAGE(bilatImageM5holeGaussV5, kSingle, kTable)
TESSAL_PROFILE_IMAGE(bilatImageM5holeGaussMultiV5, kSingle, kTable)
TESSAL_JOINT_IMAGE(bilatImageM5holeGaussChromLumV5, kSingle, kTable)
TESSAL_JOINT_PROFILE_IMAGE(bilatImageM5holeGaussChromMultiLumV5, kSingle, kTable)
TESSAL_JOINT_PROFILES_IMAGE(bilatImageM5holeGaussChromMultiLumMultiV5, kSingle, kTable)
TESSAL_PLANE_IMAGE(bilatImageM5holeGaussV5NT, kSingle, kExp)
TESSAL_PROFILE_IMAGE(bilatImageM5holeGaussMultiV5NT, kSingle, kExp)
TESSAL_JOINT_IMAGE(bilatImageM5holeGaussChromLumV5NT, kSingle, kExp)
TESSAL_JOINT_PROFILE_IMAGE(bilatImageM5holeGaussChromMultiLumV5NT, kSingle, kExp)
TESSAL_JOINT_PROFILES_IMAGE(bilatImageM5holeGaussChromLumMultiV5NT, kSingle, kExp)

} // namespace noisereduction
} // namespace tessal
