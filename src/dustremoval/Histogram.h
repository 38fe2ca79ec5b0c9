// A histogram of double bins with automatic threshold rules, for 256 bins
// of 8-bit key values. Shared with the red-eye library's 8-bit image.
#pragma once

namespace tessal {
namespace dustremoval {

class Histogram {
public:
  // nBins bins at 0.0; no bins at all when nBins is not positive or memory
  // is short (every rule then finds 0).
  explicit Histogram(int nBins);
  ~Histogram();
  Histogram(const Histogram&) = delete;
  Histogram& operator=(const Histogram&) = delete;

  int Bins() const { return m_bins; }
  // Bin i, for 0 <= i < Bins().
  double& operator[](int i) { return hist[i]; }
  double operator[](int i) const { return hist[i]; }

  // One line "%d\n" per bin, the value truncated; 0 when the file cannot
  // be written.
  int Dump(const char* fname) const;
  // Moving average over 2w + 1 bins, the window cut at both ends; needs at
  // least 2w + 1 bins (anything else changes nothing).
  void Smooth(int w);
  // Two-class maximum entropy: the first t with the largest sum of the
  // classes' entropies (0 for an empty histogram).
  int Entropy2TH() const;
  // Smallest sum of the two classes' variances, t in 1 .. bins - 2.
  int Factor2TH() const;
  // Kittler-Illingworth minimum error between the 5 % tails (clamped to
  // 40 .. 255) of a copy smoothed over 9 bins.
  int KITH() const;
  // The dark foot of the brightest significant peak.
  int WhitePeak() const;

private:
  // A 256-bin copy (missing bins 0), smoothed over 2w + 1 bins.
  void SmoothedCopy(int w, double* copy) const;

  double* hist;
  int m_bins;
};

} // namespace dustremoval
} // namespace tessal
