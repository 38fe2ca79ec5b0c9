// Resampling: the RGB class scales to any size, shrinking by averaging
// whole source pixels and enlarging by repeating them; the grey class
// shrinks and enlarges black-and-white images by integer factors. Results
// are new images in memory. Sources are read row by row, in order, through
// their stores, so a file-backed image scales without a copy first.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "redeyeimage/ColorImages.h"

namespace tessal {
namespace redeyeimage {
namespace {

// Source pixels (or rows) that one result pixel (or row) averages: first
// and one past the last.
struct Span {
  int first;
  int end;
};

int Rounded(double position) { return static_cast<int>(position + 0.5); }

// Shrinking `from` to `to` (from > to): the span of every result position,
// the position advancing by the ratio.
std::vector<Span> ShrinkSpans(int from, int to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  const double ratio = static_cast<double>(from) / to;
  double position = 0.0;
  for (Span& span : spans) {
    span.first = Rounded(position);
    position += ratio;
    span.end = std::min(from, Rounded(position));
  }
  return spans;
}

// Enlarging `from` to `to` (from < to): the source of every result
// position. Each source, in order, is repeated from round(position) on as
// many times as there are whole numbers from trunc(position) below
// position + ratio; later sources overwrite earlier ones, copies past the
// end are dropped.
std::vector<int> EnlargeSources(int from, int to) {
  std::vector<int> sources(static_cast<size_t>(to), 0);
  const double ratio = static_cast<double>(to) / from;
  double position = 0.0;
  for (int source = 0; source < from; ++source) {
    int target = Rounded(position);
    for (int k = static_cast<int>(position); k < position + ratio; ++k, ++target)
      if (target >= 0 && target < to) sources[static_cast<size_t>(target)] = source;
    position += ratio;
  }
  return sources;
}

// Rows of a source taken forward only: asking for a row requests every
// row before it that was not requested yet, as a file-backed store needs.
class ForwardRows {
public:
  explicit ForwardRows(RR_Image& image) : m_image(image), m_next(0) {}
  const unsigned char* Row(int row) {
    const unsigned char* line = nullptr;
    while (m_next <= row) line = m_image.GetInputRowPointer(m_next++);
    return line != nullptr ? line : m_image.GetInputRowPointer(row);
  }
  // Reads on to the last row, so that a file source reaches its end and
  // closes.
  void Finish() {
    while (m_next < m_image.GetHeight()) m_image.GetInputRowPointer(m_next++);
  }

private:
  RR_Image& m_image;
  int m_next;
};

// The result's first row, or null when the image could not be made or
// got no buffer (its constructor has printed why).
bool HasRows(RR_Image* image) { return image != nullptr && image->GetOutputRowPointer(0) != nullptr; }

SmartPtr<RR_Image> NewRGB(int width, int height, float xres, float yres) {
  RR_Image* image = new (std::nothrow) RR_RGBImage(width, height, xres, yres, nullptr);
  if (!HasRows(image)) {
    delete image;
    return SmartPtr<RR_Image>();
  }
  return SmartPtr<RR_Image>(image);
}

// Quotients n / d of sums of up to d bytes, n <= 255 d, by one multiply:
// with m = 2^40 / d + 1 the error n (m - 2^40 / d) / 2^40 stays below
// 1 / d while 255 d^2 < 2^40, so the truncated quotient is exact; larger
// divisors divide.
class ByteMeanDivider {
public:
  explicit ByteMeanDivider(unsigned d)
      : m_d(d), m_m(d < kLargest ? (uint64_t(1) << 40) / d + 1 : 0) {}
  unsigned char operator()(unsigned n) const {
    return static_cast<unsigned char>(m_m != 0 ? (n * m_m) >> 40 : n / m_d);
  }

private:
  static constexpr unsigned kLargest = 65536;
  unsigned m_d;
  uint64_t m_m;
};

// Every source row is an RGB row of `width` pixels; `spans` says which
// source pixels each result pixel averages.
void ShrinkRow(const unsigned char* source, const std::vector<Span>& spans, unsigned char* target) {
  for (const Span& span : spans) {
    unsigned r = 0, g = 0, b = 0;
    for (const unsigned char* p = source + 3 * static_cast<size_t>(span.first),
                            * e = source + 3 * static_cast<size_t>(span.end);
         p < e; p += 3) {
      r += p[0];
      g += p[1];
      b += p[2];
    }
    const ByteMeanDivider mean(static_cast<unsigned>(span.end - span.first));
    target[0] = mean(r);
    target[1] = mean(g);
    target[2] = mean(b);
    target += 3;
  }
}

void EnlargeRow(const unsigned char* source, const std::vector<int>& sources, unsigned char* target) {
  for (int column : sources) {
    const unsigned char* p = source + 3 * static_cast<size_t>(column);
    target[0] = p[0];
    target[1] = p[1];
    target[2] = p[2];
    target += 3;
  }
}

} // namespace

SmartPtr<RR_Image> RR_RGBImage::Scale2Col(int t_w) {
  if (t_w < 1 || m_width < 1 || m_height < 1) return SmartPtr<RR_Image>();
  if (t_w == m_width) return Copy(nullptr, nullptr);
  SmartPtr<RR_Image> result = NewRGB(t_w, m_height, m_xres, m_yres);
  if (result == nullptr) return result;
  const bool shrinking = m_width > t_w;
  const std::vector<Span> spans = shrinking ? ShrinkSpans(m_width, t_w) : std::vector<Span>();
  const std::vector<int> sources = shrinking ? std::vector<int>() : EnlargeSources(m_width, t_w);
  for (int row = 0; row < m_height; ++row) {
    const unsigned char* source = GetInputRowPointer(row);
    if (source == nullptr) return SmartPtr<RR_Image>();
    unsigned char* target = result->GetOutputRowPointer(row);
    if (shrinking)
      ShrinkRow(source, spans, target);
    else
      EnlargeRow(source, sources, target);
  }
  return result;
}

SmartPtr<RR_Image> RR_RGBImage::Scale2Row(int t_h) {
  if (t_h < 1 || m_width < 1 || m_height < 1) return SmartPtr<RR_Image>();
  if (t_h == m_height) return Copy(nullptr, nullptr);
  SmartPtr<RR_Image> result = NewRGB(m_width, t_h, m_xres, m_yres);
  if (result == nullptr) return result;
  const size_t rowBytes = 3 * static_cast<size_t>(m_width);
  ForwardRows rows(*this);
  if (m_height > t_h) {
    std::vector<unsigned> sums(rowBytes);
    const std::vector<Span> spans = ShrinkSpans(m_height, t_h);
    for (int k = 0; k < t_h; ++k) {
      std::fill(sums.begin(), sums.end(), 0u);
      for (int y = spans[k].first; y < spans[k].end; ++y) {
        const unsigned char* source = rows.Row(y);
        if (source == nullptr) return SmartPtr<RR_Image>();
        for (size_t i = 0; i < rowBytes; ++i) sums[i] += source[i];
      }
      const ByteMeanDivider mean(static_cast<unsigned>(spans[k].end - spans[k].first));
      unsigned char* target = result->GetOutputRowPointer(k);
      for (size_t i = 0; i < rowBytes; ++i) target[i] = mean(sums[i]);
    }
  } else {
    const std::vector<int> sources = EnlargeSources(m_height, t_h);
    for (int k = 0; k < t_h; ++k) {
      const unsigned char* source = rows.Row(sources[static_cast<size_t>(k)]);
      if (source == nullptr) return SmartPtr<RR_Image>();
      std::memcpy(result->GetOutputRowPointer(k), source, rowBytes);
    }
  }
  rows.Finish();
  return result;
}

SmartPtr<RR_Image> RR_RGBImage::Scale2Size(int t_h, int t_w) {
  if (t_h == m_height && t_w == m_width) return Copy(nullptr, nullptr);
  SmartPtr<RR_Image> rows = Scale2Row(t_h);
  if (rows == nullptr) return rows;
  return rows->Scale2Col(t_w);
}

namespace {

const char kBinDownsampleNotCreated[] = "RR_GRAYImage::BinDownsample>> failed creating RR_GRAYImage";
const char kUpsampleNotCreated[] = "RR_GRAYImage::Upsample>> failed creating RR_GRAYImage";

// A grey result of the size, or null after `message`.
SmartPtr<RR_Image> NewGRAY(int width, int height, float xres, float yres, const char* message) {
  RR_Image* image = width > 0 && height > 0
                        ? new (std::nothrow) RR_GRAYImage(width, height, xres, yres, nullptr)
                        : nullptr;
  if (!HasRows(image)) {
    delete image;
    Ovk_Message("%s", message);
    return SmartPtr<RR_Image>();
  }
  return SmartPtr<RR_Image>(image);
}

} // namespace

SmartPtr<RR_Image> RR_GRAYImage::BinDownsample(int rate) {
  if (rate < 1 || m_width / rate < 1 || m_height / rate < 1) {
    Ovk_Message("RR_GRAYImage::BinDownsample>> rate %d leaves no pixel of a %d x %d image", rate,
                m_width, m_height);
    return SmartPtr<RR_Image>();
  }
  const int width = m_width / rate, height = m_height / rate;
  SmartPtr<RR_Image> result = NewGRAY(width, height, m_xres, m_yres, kBinDownsampleNotCreated);
  if (result == nullptr) return result;
  std::memset(result->GetOutputRowPointer(0), 0, static_cast<size_t>(width) * height);
  ForwardRows rows(*this);
  for (int y = 0; y < height * rate; ++y) {
    const unsigned char* source = rows.Row(y);
    if (source == nullptr) return SmartPtr<RR_Image>();
    unsigned char* target = result->GetOutputRowPointer(y / rate);
    for (int x = 0; x < width; ++x) {
      if (target[x] != 0) continue;
      const unsigned char* block = source + static_cast<size_t>(x) * rate;
      if (std::find(block, block + rate, 255) != block + rate) target[x] = 255;
    }
  }
  rows.Finish();
  return result;
}

SmartPtr<RR_Image> RR_GRAYImage::Upsample(int rate) {
  const int64_t width = static_cast<int64_t>(rate) * m_width,
                height = static_cast<int64_t>(rate) * m_height;
  if (rate < 1 || width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) {
    Ovk_Message("RR_GRAYImage::Upsample>> rate %d does not give an image of %d x %d pixels", rate,
                m_width, m_height);
    return SmartPtr<RR_Image>();
  }
  SmartPtr<RR_Image> result = NewGRAY(static_cast<int>(width), static_cast<int>(height), m_xres,
                                      m_yres, kUpsampleNotCreated);
  if (result == nullptr) return result;
  for (int y = 0; y < m_height; ++y) {
    const unsigned char* source = GetInputRowPointer(y);
    if (source == nullptr) return SmartPtr<RR_Image>();
    unsigned char* first = result->GetOutputRowPointer(y * rate);
    for (int x = 0; x < m_width; ++x)
      std::memset(first + static_cast<size_t>(x) * rate, source[x], static_cast<size_t>(rate));
    for (int copy = 1; copy < rate; ++copy)
      std::memcpy(result->GetOutputRowPointer(y * rate + copy), first, static_cast<size_t>(width));
  }
  return result;
}

} // namespace redeyeimage
} // namespace tessal
