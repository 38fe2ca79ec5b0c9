/*
 * Keeps bin counts as doubles and derives grey-level thresholds from them. Two rules score every
 * split of the raw bins by entropy or variance. The other two work on a smoothed 256-bin copy, so
 * the stored counts stay as they were; only the in-place smoothing changes them.
 */
#include "dustremoval/Histogram.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace tessal {
namespace dustremoval {
namespace {

constexpr int kRuleBins = 256;

} // namespace

// A failed allocation leaves m_bins at 0, so loops over the bins do nothing and hist is never
// dereferenced.
Histogram::Histogram(int nBins) : hist(nullptr), m_bins(0) {
  if (nBins <= 0) return;
  hist = new (std::nothrow) double[static_cast<size_t>(nBins)]();
  if (hist != nullptr) m_bins = nBins;
}

Histogram::~Histogram() { delete[] hist; }

int Histogram::Dump(const char* fname) const {
  if (fname == nullptr || fname[0] == '\0') return 0;
  FILE* fp = std::fopen(fname, "w");
  if (fp == nullptr) return 0;
  bool written = true;
  // fprintf stands before the && so that one failed line doesn't stop later ones; fractions are
  // cut, 2.9 printing as 2.
  for (int i = 0; i < m_bins; ++i) written = std::fprintf(fp, "%d\n", static_cast<int>(hist[i])) > 0 && written;
  return std::fclose(fp) == 0 && written ? 1 : 0;
}

// The window grows from w + 1 bins at the bottom end and shrinks the same
// way at the top end.
void Histogram::Smooth(int w) {
  // Results go to a second array because the running sum still subtracts original bins. With w =
  // 1, bins 3, 6, 9, 12 become 4.5, 6, 9, 10.5. Too few bins for one full window, or no memory,
  // leaves the histogram unchanged.
  const int N = m_bins;
  if (w < 0 || N < 2 * w + 1) return;
  double* result = new (std::nothrow) double[static_cast<size_t>(N)];
  if (result == nullptr) return;
  double s = 0;
  for (int i = 0; i < w; ++i) s += hist[i];
  for (int i = 0; i <= w; ++i) {
    s += hist[i + w];
    result[i] = s / (w + 1 + i);
  }
  for (int i = w + 1; i <= N - w - 1; ++i) {
    s += hist[i + w];
    s -= hist[i - w - 1];
    result[i] = s / (2 * w + 1);
  }
  for (int i = N - w; i < N; ++i) {
    s -= hist[i - w - 1];
    result[i] = s / (N + w - i);
  }
  for (int i = 0; i < N; ++i) hist[i] = result[i];
  delete[] result;
}

// copy must hold 256 values. Missing bins count as 0, bins past 255 are dropped, and without
// memory the values arrive unsmoothed.
void Histogram::SmoothedCopy(int w, double* copy) const {
  Histogram smoothed(kRuleBins);
  if (smoothed.m_bins == 0) {
    for (int i = 0; i < kRuleBins; ++i) copy[i] = i < m_bins ? hist[i] : 0;
    return;
  }
  for (int i = 0; i < kRuleBins && i < m_bins; ++i) smoothed.hist[i] = hist[i];
  smoothed.Smooth(w);
  for (int i = 0; i < kRuleBins; ++i) copy[i] = smoothed.hist[i];
}

// Bin t belongs to the upper class. An empty class adds 0 without dividing by its zero total, and
// ties keep the lowest t.
int Histogram::Entropy2TH() const {
  const int N = m_bins;
  auto entropy = [this](int from, int to, double total) {
    double h = 0;
    for (int i = from; i < to; ++i)
      if (hist[i] != 0) {
        const double p = hist[i] / total;
        h -= p * std::log(p);
      }
    return h;
  };
  int best = 0;
  double bestE = 0;
  for (int t = 0; t < N; ++t) {
    double P1 = 0, P2 = 0;
    for (int i = 0; i < t; ++i) P1 += hist[i];
    for (int i = t; i < N; ++i) P2 += hist[i];
    const double E = entropy(0, t, P1) + entropy(t, N, P2);
    if (t == 0 || E > bestE) {
      bestE = E;
      best = t;
    }
  }
  return best;
}

// Minimises the plain sum of both variances, not weighted by class size. Fewer than three bins
// give 0.
int Histogram::Factor2TH() const {
  const int N = m_bins;
  auto variance = [this](int from, int to) {
    double n = 0, s1 = 0, s2 = 0;
    for (int i = from; i < to; ++i) {
      n += hist[i];
      s1 += i * hist[i];
      s2 += i * i * hist[i];
    }
    if (n == 0) return 0.0;
    const double m = s1 / n;
    return s2 / n - m * m;
  };
  int best = 0;
  double bestF = 0;
  for (int t = 1; t <= N - 2; ++t) {
    const double F = variance(0, t) + variance(t, N);
    if (t == 1 || F < bestF) {
      bestF = F;
      best = t;
    }
  }
  return best;
}

// Minimum-error threshold: here bin t belongs to the lower class, and the upper class's moments
// are the totals minus the running sums.
int Histogram::KITH() const {
  if (m_bins == 0) return 0;
  double p[kRuleBins];
  SmoothedCopy(4, p);
  const int N = kRuleBins;
  double T0 = 0, T1 = 0, T2 = 0;
  for (int i = 0; i < N; ++i) {
    T0 += p[i];
    T1 += i * p[i];
    T2 += i * i * p[i];
  }
  double S = 0;
  for (int i = 0; i < m_bins; ++i) S += hist[i];
  // The search runs between the bins where 5% of the raw count is reached from either end, both
  // limits held to 40..255.
  const double tail = 0.05 * S;
  int lo = 0, hi = m_bins - 1;
  for (double run = 0; lo < m_bins; ++lo)
    if ((run += hist[lo]) >= tail) break;
  for (double run = 0; hi >= 0; --hi)
    if ((run += hist[hi]) >= tail) break;
  auto clamp = [](int v) { return v <= 39 ? 40 : v >= 256 ? 255 : v; };
  lo = clamp(lo);
  hi = clamp(hi);
  double best = 0.0;
  int result = lo;
  double P1 = 0, S1 = 0, Q1 = 0;
  for (int t = 0; t < N && t <= hi; ++t) {
    P1 += p[t];
    S1 += t * p[t];
    Q1 += t * t * p[t];
    if (t < lo) continue;
    const double P2 = T0 - P1;
    // Nearly empty or single-valued classes are skipped, keeping the divisions and logarithms
    // finite. If no split gives a negative J, lo is returned.
    if (!(P1 >= 0.001) || !(P2 >= 0.001)) continue;
    const double V1 = Q1 / P1 - (S1 / P1) * (S1 / P1);
    const double V2 = (T2 - Q1) / P2 - ((T1 - S1) / P2) * ((T1 - S1) / P2);
    if (!(V1 > 0.001) || !(V2 > 0.001)) continue;
    const double J = 0.5 * P1 * std::log(V1) - P1 * std::log(P1) + 0.5 * P2 * std::log(V2) - P2 * std::log(P2);
    if (J < best) {
      best = J;
      result = t;
    }
  }
  return result;
}

int Histogram::WhitePeak() const {
  if (m_bins == 0) return 0;
  double p[kRuleBins];
  SmoothedCopy(3, p);
  const int N = kRuleBins, half = static_cast<int>(0.5 * N);
  double total = 0;
  for (int i = 0; i < N; ++i) total += p[i];
  const double floor = 0.01 * total;
  int k = N - 2;
  // Takes the topmost local peak above bin 128 that holds over 1% of the total; otherwise k stays
  // 254.
  for (int i = N - 2; i > half; --i)
    if (p[i] > floor && p[i] > p[N - 2] && p[i] > p[i + 1] && p[i] >= p[i - 1]) {
      k = i;
      break;
    }
  const double P = p[k];
  // Walks down to the peak's foot: for a height of 200, the first bin below 10, or below 100 with
  // neither neighbour lower. Without one, the peak itself is returned.
  for (int j = k - 1; j > half; --j)
    if (p[j] < 0.1 * 0.5 * P || (p[j] < 0.5 * P && !(p[j - 1] < p[j]) && !(p[j + 1] < p[j])))
      return j;
  return k;
}

} // namespace dustremoval
} // namespace tessal
