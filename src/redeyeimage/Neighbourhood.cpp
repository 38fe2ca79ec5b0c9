// Convolution with a square mask, median filtering in a square window and
// enlargement by whole factors, for every class and every sample alike.
// Rows above and below the image repeat the edge row; columns outside
// mirror about the edge pixel (which repeats). The dust library's filters
// treat their borders otherwise, so the two are kept apart.
//
// Each source row is read from the store once, when it enters the window,
// and copied with its mirrored border columns, so that the row kernels run
// straight along the row: every sample's sum still adds the weighted
// window values in row order, and its median is the same middle value.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "redeyeimage/ColorImages.h"
#include "redeyeimage/OutputRows.h"
#include "redeyeimage/ToneTables.h"

namespace tessal {
namespace redeyeimage {
namespace {

// The column that column c (-half .. width + half - 1) reads: -1 reads 0,
// -2 reads 1, width reads width - 1; kept inside the row when the half
// window is wider than it.
int MirroredColumn(int c, int width) {
  const int m = c < 0 ? -c - 1 : c >= width ? 2 * width - 1 - c : c;
  return std::min(width - 1, std::max(0, m));
}

// The source rows of a square window of `size` rows around the current
// row, each padded with `half` mirrored pixels on either side and held as
// T. Row i of the window (0 .. size - 1) is source row y - half + i
// clamped into the image; its element t + j * samples is sample t of
// column x - half + j for t = x * samples + s.
template <typename T>
class PaddedWindow {
public:
  PaddedWindow(RR_Image& image, int size)
      : m_image(image), m_size(size), m_half((size - 1) / 2), m_width(image.GetWidth()),
        m_samples(image.GetSamplesPerPixel()), m_slots(std::min(size, image.GetHeight())),
        m_stride((static_cast<size_t>(m_width) + 2 * static_cast<size_t>(m_half)) * m_samples) {}

  // False when the rows cannot be allocated.
  bool Allocate() {
    try {
      m_buffer.resize(m_stride * static_cast<size_t>(m_slots));
      m_held.assign(static_cast<size_t>(m_slots), -1);
      m_rows.resize(static_cast<size_t>(m_size));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Holds the rows around row y, reading the rows that entered the window
  // in order from the top; false after `message` (with the row) when one
  // cannot be read. Distinct rows of a window are at most m_slots
  // consecutive numbers, so row r can keep slot r mod m_slots.
  bool MoveTo(int y, const char* message) {
    for (int i = 0; i < m_size; ++i) {
      const int row = std::min(m_image.GetHeight() - 1, std::max(0, y - m_half + i));
      const size_t slot = static_cast<size_t>(row % m_slots);
      T* padded = &m_buffer[slot * m_stride];
      if (m_held[slot] != row) {
        const unsigned char* source = m_image.GetInputRowPointer(row);
        if (source == nullptr) {
          Ovk_Message(message, row);
          return false;
        }
        Pad(source, padded);
        m_held[slot] = row;
      }
      m_rows[static_cast<size_t>(i)] = padded;
    }
    return true;
  }

  const T* Row(int i) const { return m_rows[static_cast<size_t>(i)]; }

private:
  void Pad(const unsigned char* source, T* padded) const {
    const size_t s = static_cast<size_t>(m_samples), inner = static_cast<size_t>(m_width) * s;
    T* middle = padded + static_cast<size_t>(m_half) * s;
    for (size_t t = 0; t < inner; ++t) middle[t] = static_cast<T>(source[t]);
    for (int c = 1; c <= m_half; ++c) {
      const size_t left = static_cast<size_t>(MirroredColumn(-c, m_width)) * s;
      const size_t right = static_cast<size_t>(MirroredColumn(m_width - 1 + c, m_width)) * s;
      for (size_t k = 0; k < s; ++k) {
        middle[k - static_cast<size_t>(c) * s] = static_cast<T>(source[left + k]);
        middle[inner + (static_cast<size_t>(c) - 1) * s + k] = static_cast<T>(source[right + k]);
      }
    }
  }

  RR_Image& m_image;
  const int m_size, m_half, m_width, m_samples, m_slots;
  const size_t m_stride;
  std::vector<T> m_buffer;
  std::vector<int> m_held; // the source row in each slot, -1 for none
  std::vector<const T*> m_rows;
};

// 0 below 0 (and for a sum that is not a number), 255 above 255, else the
// sum truncated.
inline unsigned char ClampedSum(float sum) {
  if (!(sum >= 0)) return 0;
  if (sum > 255) return 255;
  return static_cast<unsigned char>(static_cast<int>(sum));
}

// sum[t] += w0 * a[t] + w1 * a[t + step] + w2 * a[t + 2 step], added one
// product at a time in this order.
void AddThreeProducts(float* __restrict sum, const float* __restrict a, size_t step, size_t n,
                      float w0, float w1, float w2) {
  const float* __restrict b = a + step;
  const float* __restrict c = a + 2 * step;
  for (size_t t = 0; t < n; ++t) {
    float v = sum[t];
    v += w0 * a[t];
    v += w1 * b[t];
    v += w2 * c[t];
    sum[t] = v;
  }
}

void AddProduct(float* __restrict sum, const float* __restrict a, size_t n, float w) {
  for (size_t t = 0; t < n; ++t) sum[t] += w * a[t];
}

// One result row of the convolution: the mask's rows in order, and in
// each its weights in order, so that every sample sums exactly as a
// pixel-by-pixel loop would.
void ConvolveRow(const PaddedWindow<float>& window, const float* mask, int msize, size_t samples,
                 size_t n, float* sum, unsigned char* target) {
  std::fill(sum, sum + n, 0.0f);
  for (int i = 0; i < msize; ++i) {
    const float* row = window.Row(i);
    const float* weights = mask + static_cast<size_t>(i) * msize;
    int j = 0;
    for (; j + 3 <= msize; j += 3)
      AddThreeProducts(sum, row + static_cast<size_t>(j) * samples, samples, n, weights[j],
                       weights[j + 1], weights[j + 2]);
    for (; j < msize; ++j) AddProduct(sum, row + static_cast<size_t>(j) * samples, n, weights[j]);
  }
  for (size_t t = 0; t < n; ++t) target[t] = ClampedSum(sum[t]);
}

inline void Order(unsigned char& a, unsigned char& b) {
  const unsigned char lo = std::min(a, b), hi = std::max(a, b);
  a = lo;
  b = hi;
}

// One result row of the 3 x 3 median: a sorting network that leaves the
// middle of the nine values in p4, lane by lane along the row.
void MedianOfNineRow(const PaddedWindow<unsigned char>& window, size_t samples, size_t n,
                     unsigned char* __restrict target) {
  const unsigned char* __restrict r0 = window.Row(0);
  const unsigned char* __restrict r1 = window.Row(1);
  const unsigned char* __restrict r2 = window.Row(2);
  const size_t s1 = samples, s2 = 2 * samples;
  for (size_t t = 0; t < n; ++t) {
    unsigned char p0 = r0[t], p1 = r0[t + s1], p2 = r0[t + s2];
    unsigned char p3 = r1[t], p4 = r1[t + s1], p5 = r1[t + s2];
    unsigned char p6 = r2[t], p7 = r2[t + s1], p8 = r2[t + s2];
    Order(p1, p2); Order(p4, p5); Order(p7, p8);
    Order(p0, p1); Order(p3, p4); Order(p6, p7);
    Order(p1, p2); Order(p4, p5); Order(p7, p8);
    Order(p0, p3); Order(p5, p8); Order(p4, p7);
    Order(p3, p6); Order(p1, p4); Order(p2, p5);
    Order(p4, p7); Order(p4, p2); Order(p6, p4);
    Order(p4, p2);
    target[t] = p4;
  }
}

// One result row of the median in any window: element (n - 1) / 2 of the
// window's values in order.
void MedianRow(const PaddedWindow<unsigned char>& window, int wsize, size_t samples, size_t n,
               unsigned char* values, unsigned char* target) {
  const size_t count = static_cast<size_t>(wsize) * static_cast<size_t>(wsize);
  for (size_t t = 0; t < n; ++t) {
    unsigned char* v = values;
    for (int i = 0; i < wsize; ++i) {
      const unsigned char* line = window.Row(i) + t;
      for (int j = 0; j < wsize; ++j) *v++ = line[static_cast<size_t>(j) * samples];
    }
    std::nth_element(values, values + (count - 1) / 2, values + count);
    target[t] = values[(count - 1) / 2];
  }
}

} // namespace

int RR_Image::DoConvolv(float* mask, int msize, RR_Image* out) {
  if (mask == nullptr) {
    Ovk_Message("RR_Image::DoConvolv>> NULL convolution mask passed");
    return 0;
  }
  if (msize < 2) {
    Ovk_Message("RR_Image::DoConvolv>> convolution mask size (%d) must be larger than 1", msize);
    return 0;
  }
  if (out == nullptr) {
    Ovk_Message("RR_Image::DoConvolv>> NULL output RR_Image pointer passed");
    return 0;
  }
  // The mask's msize x msize entries must be countable.
  if (msize > 46340 || !HoldRows(msize)) {
    Ovk_Message("RR_Image::DoConvolv>> failed ReAllocRAMBuffer!");
    return 0;
  }
  const int samples = GetSamplesPerPixel();
  const size_t n = static_cast<size_t>(m_width) * static_cast<size_t>(samples);
  PaddedWindow<float> window(*this, msize);
  std::vector<float> sum;
  if (!window.Allocate() || !Reserve(sum, n)) {
    Ovk_Message("RR_Image::DoConvolv>> failed allocating temporary memory!");
    return 0;
  }
  for (int y = 0; y < m_height; ++y) {
    unsigned char* target = out->GetOutputRowPointer(y);
    if (target == nullptr || !TakesRowsOf(*out, m_width, samples)) {
      Ovk_Message("RR_Image::DoConvolv>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
    if (!window.MoveTo(y, "RR_Image::DoConvolv>> failed GetInputRowPointer at row %d")) return 0;
    ConvolveRow(window, mask, msize, static_cast<size_t>(samples), n, sum.data(), target);
    if (!out->m_data->FlashOutputRow()) {
      Ovk_Message("RR_Image::DoConvolv>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
  }
  return 1;
}

int RR_Image::DoMedianFilt(int wsize, RR_Image* out) {
  if (wsize < 2) {
    Ovk_Message("RR_Image::DoMedianFilt>> window size (%d) must be larger than 1", wsize);
    return 0;
  }
  if (out == nullptr) {
    Ovk_Message("RR_Image::DoMedianFilt>> NULL output RR_Image pointer passed");
    return 0;
  }
  // The window's wsize x wsize values must be countable.
  if (wsize > 46340 || !HoldRows(wsize)) {
    Ovk_Message("RR_Image::DoMedianFilt>> failed ReAllocRAMBuffer!");
    return 0;
  }
  const int samples = GetSamplesPerPixel();
  const size_t n = static_cast<size_t>(m_width) * static_cast<size_t>(samples);
  PaddedWindow<unsigned char> window(*this, wsize);
  std::vector<unsigned char> values;
  if (!window.Allocate() || !Reserve(values, static_cast<size_t>(wsize) * static_cast<size_t>(wsize))) {
    Ovk_Message("RR_Image::DoMedianFilt>> failed allocating temporary memory!");
    return 0;
  }
  for (int y = 0; y < m_height; ++y) {
    unsigned char* target = out->GetOutputRowPointer(y);
    if (target == nullptr || !TakesRowsOf(*out, m_width, samples)) {
      Ovk_Message("RR_Image::DoMedianFilt>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
    if (!window.MoveTo(y, "RR_Image::DoMedianFilt>> failed GetInputRowPointer at row %d")) return 0;
    if (wsize == 3)
      MedianOfNineRow(window, static_cast<size_t>(samples), n, target);
    else
      MedianRow(window, wsize, static_cast<size_t>(samples), n, values.data(), target);
    if (!out->m_data->FlashOutputRow()) {
      Ovk_Message("RR_Image::DoMedianFilt>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
  }
  return 1;
}

int RR_Image::DoInterpolate(int hscale, int vscale, int order, RR_Image* out) {
  if (hscale < 2) {
    Ovk_Message("RR_Image::DoInterpolate>> cannot accept negtive hscale (%d)!", hscale);
    return 0;
  }
  if (vscale < 0) {
    Ovk_Message("RR_Image::DoInterpolate>> cannot accept negtive vscale (%d)!", vscale);
    return 0;
  }
  if (out == nullptr) {
    Ovk_Message("RR_Image::DoInterpolate>> NULL output RR_Image encountered!");
    return 0;
  }
  if (order != 1 && order != 2) {
    Ovk_Message("RR_Image::DoInterpolate>> order can only be in [1(pixel repeatition),2(bilinear,default)]!\n");
    return 0;
  }
  if (order == 2 && !HoldRows(2)) {
    Ovk_Message("RR_Image::DoInterpolate>> failed ReAllocRAMBuffer!");
    return 0;
  }
  const int samples = GetSamplesPerPixel();
  const int64_t divisor = 4 * static_cast<int64_t>(hscale) * vscale;
  // The output must take every result row and column (counted in int);
  // a narrower or shorter one would be written past its rows. A vscale of
  // 0 writes no row.
  const int64_t width = static_cast<int64_t>(hscale) * m_width;
  if (width > out->GetWidth() || static_cast<int64_t>(vscale) * m_height > out->GetHeight() ||
      !TakesRowsOf(*out, static_cast<int>(width), samples)) {
    Ovk_Message("RR_Image::DoInterpolate>> failed GetOutputRowPointer at row %d", 0);
    return 0;
  }
  for (int y = 0; y < m_height; ++y) {
    const unsigned char* row = GetInputRowPointer(y);
    const unsigned char* next = order == 2 && y + 1 < m_height ? GetInputRowPointer(y + 1) : row;
    if (row == nullptr || next == nullptr) {
      Ovk_Message("RR_Image::DoInterpolate>> failed GetInputRowPointer at row %d", row == nullptr ? y : y + 1);
      return 0;
    }
    for (int k = 0; k < vscale; ++k) {
      const int outRow = y * vscale + k;
      unsigned char* target = out->GetOutputRowPointer(outRow);
      if (target == nullptr) {
        Ovk_Message("RR_Image::DoInterpolate>> failed GetOutputRowPointer at row %d", outRow);
        return 0;
      }
      const int64_t a = 2 * k + 1, b = 2 * static_cast<int64_t>(vscale) - a;
      for (int x = 0; x < m_width; ++x) {
        const size_t here = static_cast<size_t>(x) * samples;
        const size_t right = x + 1 < m_width ? here + samples : here;
        for (int j = 0; j < hscale; ++j) {
          unsigned char* pixel = target + (static_cast<size_t>(x) * hscale + j) * samples;
          if (order == 1) {
            for (int s = 0; s < samples; ++s) pixel[s] = row[here + s];
            continue;
          }
          const int64_t c = 2 * j + 1, d = 2 * static_cast<int64_t>(hscale) - c;
          for (int s = 0; s < samples; ++s)
            pixel[s] = static_cast<unsigned char>(
                (b * d * row[here + s] + b * c * row[right + s] + a * d * next[here + s] +
                 a * c * next[right + s]) /
                divisor);
        }
      }
      if (!out->m_data->FlashOutputRow()) {
        Ovk_Message("RR_Image::DoInterpolate>> failed GetOutputRowPointer at row %d", outRow);
        return 0;
      }
    }
  }
  return 1;
}

SmartPtr<RR_Image> RR_Image::Convolv(float* mask, int msize, RR_ImageWriter* writer) {
  const char* cls = ClassName(m_type);
  if (mask == nullptr) {
    Ovk_Message("%s::Convolv>> NULL mask was passed!", cls);
    return SmartPtr<RR_Image>();
  }
  if (msize % 2 == 0) {
    Ovk_Message("%s::Convolv>> mask size (%d) not an odd number!", cls, msize);
    return SmartPtr<RR_Image>();
  }
  RR_Image* result = NewOfThisClass("Convolv", writer);
  if (result == nullptr) return SmartPtr<RR_Image>();
  SmartPtr<RR_Image> held(result);
  return DoConvolv(mask, msize, result) ? held : SmartPtr<RR_Image>();
}

SmartPtr<RR_Image> RR_Image::MedianFilt(int wsize, RR_ImageWriter* writer) {
  const char* cls = ClassName(m_type);
  if (wsize % 2 == 0) {
    Ovk_Message("%s::MedianFilt>> mask size (%d) not an odd number!", cls, wsize);
    return SmartPtr<RR_Image>();
  }
  RR_Image* result = NewOfThisClass("MedianFilt", writer);
  if (result == nullptr) return SmartPtr<RR_Image>();
  SmartPtr<RR_Image> held(result);
  return DoMedianFilt(wsize, result) ? held : SmartPtr<RR_Image>();
}

// Factors of 0 or less, and sizes that do not fit, are refused before a
// result of no size is built.
SmartPtr<RR_Image> RR_Image::Interpolate(int hscale, int vscale, int interp_order,
                                         RR_ImageWriter* writer) {
  const char* cls = ClassName(m_type);
  if (hscale < 2) {
    Ovk_Message("RR_Image::DoInterpolate>> cannot accept negtive hscale (%d)!", hscale);
    return SmartPtr<RR_Image>();
  }
  if (vscale < 1) {
    Ovk_Message("RR_Image::DoInterpolate>> cannot accept negtive vscale (%d)!", vscale);
    return SmartPtr<RR_Image>();
  }
  const int64_t width = static_cast<int64_t>(hscale) * m_width;
  const int64_t height = static_cast<int64_t>(vscale) * m_height;
  const int64_t samples = std::max(1, GetSamplesPerPixel());
  RR_Image* result = width <= INT_MAX / samples && height <= INT_MAX
                         ? FactoryOf(m_type)(static_cast<int>(width), static_cast<int>(height),
                                             m_xres, m_yres, writer)
                         : nullptr;
  if (result == nullptr) {
    Ovk_Message("%s::Interpolate>> failed creating %s", cls, cls);
    return SmartPtr<RR_Image>();
  }
  SmartPtr<RR_Image> held(result);
  return DoInterpolate(hscale, vscale, interp_order, result) ? held : SmartPtr<RR_Image>();
}

// A mask of one entry has no edge to scale r to; it is the single weight 1.
void MakeGaussian(float* mask, int msize, double r) {
  if (msize < 1) return;
  std::vector<double> weights(static_cast<size_t>(msize) * msize);
  MakeGaussianMask(weights.data(), msize, r);
  for (size_t k = 0; k < weights.size(); ++k) mask[k] = static_cast<float>(weights[k]);
}

void MakeGaussianMask(double* mask, int msize, double r) {
  if (msize < 1) return;
  if (msize == 1) {
    mask[0] = 1;
    return;
  }
  const int half = msize / 2;
  double sum = 0;
  for (int i = -half; i < msize - half; ++i)
    for (int j = -half; j < msize - half; ++j) {
      const double di = i * r / half, dj = j * r / half;
      const double w = std::exp(-(di * di) - dj * dj);
      mask[(i + half) * msize + j + half] = w;
      sum += w;
    }
  for (int k = 0; k < msize * msize; ++k) mask[k] /= sum;
}

} // namespace redeyeimage
} // namespace tessal
