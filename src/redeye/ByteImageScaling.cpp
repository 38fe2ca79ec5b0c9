// The 8-bit image's scalers: along one axis with shared boundary pixels,
// both axes by an integer factor or to a free size.
#include <algorithm>
#include <cstring>

#include "noisereduction/RowScaler.h"
#include "redeye/ByteImage.h"

namespace tessal {
namespace redeye {
namespace {

// Scales a line of n samples, `stride` apart, to t samples: enlarging, each
// source sample fills the targets from trunc(x) to trunc(x + ratio) (the
// later sample overwrites a shared one); shrinking, each target is the
// truncated mean of the sources from trunc(x) to trunc(x + ratio), both
// ends counted.
void ScaleLine(const unsigned char* in, size_t inStride, int n, unsigned char* out, size_t outStride, int t) {
  // x is the running position on the longer line: it moves over the targets when enlarging and
  // over the sources when shrinking, so neighbouring steps meet at trunc(x).
  double x = 0.0;
  if (t > n) {
    const double ratio = static_cast<double>(t) / n;
    // For 2 samples a, b to 3 targets the ratio is 1.5: a fills targets 0 and 1, then b starts at
    // trunc(1.5) = 1 and fills 1 and 2, giving a, b, b.
    for (int i = 0; i < n; ++i) {
      const int start = static_cast<int>(x);
      x += ratio;
      // After the last sample x is about t, one past the end of the line, hence the clamp.
      const int end = std::min(static_cast<int>(x), t - 1);
      for (int j = start; j <= end; ++j) out[j * outStride] = in[i * inStride];
    }
    return;
  }
  const double ratio = static_cast<double>(n) / t;
  // For 4 samples to 2 targets the ratio is 2: target 0 averages sources 0 to 2 and target 1
  // sources 2 to 3, so source 2 counts in both.
  for (int j = 0; j < t; ++j) {
    const int start = static_cast<int>(x);
    x += ratio;
    const int end = std::min(static_cast<int>(x), n - 1);
    int sum = 0;
    for (int i = start; i <= end; ++i) sum += in[i * inStride];
    out[j * outStride] = static_cast<unsigned char>(sum / (end - start + 1));
  }
}

cImage* Unset(int h, int w) { return new cImage(h, w, static_cast<const unsigned char*>(nullptr)); }

} // namespace

cImage* cImage::Scale2Col(int t_w) const {
  if (t_w < 1) return nullptr;
  if (t_w == w) return dup();
  cImage* out = Unset(h, t_w);
  for (int r = 0; r < h; ++r) ScaleLine(p + size_t(r) * w, 1, w, out->p + size_t(r) * t_w, 1, t_w);
  return out;
}

cImage* cImage::Scale2Row(int t_h) const {
  if (t_h < 1) return nullptr;
  if (t_h == h) return dup();
  cImage* out = Unset(t_h, w);
  // The width stays the same, so one stride of w steps down a column in both images.
  for (int c = 0; c < w; ++c) ScaleLine(p + c, size_t(w), h, out->p + c, size_t(w), t_h);
  return out;
}

// Height first, then width; a side below 1 is refused by the step that handles it. The caller owns
// the result, and the intermediate image is freed here.
cImage* cImage::Scale2Size(int t_h, int t_w) const {
  if (t_h == h && t_w == w) return dup();
  cImage* rows = Scale2Row(t_h);
  if (!rows) return nullptr;
  cImage* out = rows->Scale2Col(t_w);
  delete rows;
  return out;
}

cImage* cImage::FastScale2Size(int t_h, int t_w, int option) const {
  const int kMaxSide = 32767;
  // The sides are passed to the scaler as short, so larger ones must be refused before the casts.
  if (t_h < 1 || t_w < 1 || t_h > kMaxSide || t_w > kMaxSide || w > kMaxSide || h > kMaxSide) return nullptr;
  cImage* out = Unset(t_h, t_w);
  if (TZ_Scale_Image_Begin(static_cast<short>(w), static_cast<short>(h), 1, static_cast<short>(option),
                           static_cast<short>(t_w), static_cast<short>(t_h)) != 0) {
    delete out;
    return nullptr;
  }
  int next = 0;
  for (int r = 0; r < h; ++r) {
    // The scaler reads the row and leaves it as it was.
    const int ready = TZ_Scale_Send_Row(const_cast<unsigned char*>(p + size_t(r) * w));
    // One source row can complete no, one or several output rows; next counts them across source
    // rows and keeps the copy inside out.
    for (int k = 0; k < ready && next < t_h; ++k, ++next) {
      const unsigned char* row = TZ_Scale_Get_Row();
      if (row) std::memcpy(out->p + size_t(next) * t_w, row, size_t(t_w));
    }
  }
  TZ_Scale_Image_End();
  return out;
}

// A positive factor repeats pixels: with 3, output column 7 reads source column 2. A negative one
// averages blocks: with -2, a width of 5 gives 2 columns and the fifth is not read.
cImage* cImage::scale(int factor) const {
  if (factor >= 1) {
    cImage* out = Unset(h * factor, w * factor);
    for (int r = 0; r < out->h; ++r)
      for (int c = 0; c < out->w; ++c) out->p[size_t(r) * out->w + c] = p[size_t(r / factor) * w + c / factor];
    return out;
  }
  if (factor == 0) return nullptr;
  const int k = -factor;
  cImage* out = Unset(h / k, w / k);
  for (int r = 0; r < out->h; ++r)
    for (int c = 0; c < out->w; ++c) {
      int sum = 0;
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) sum += p[size_t(r * k + i) * w + c * k + j];
      out->p[size_t(r) * out->w + c] = static_cast<unsigned char>(sum / (k * k));
    }
  return out;
}

cImage* cImage::scale(int t_h, int t_w) const {
  if (t_h < 1 || t_w < 1) return nullptr;
  if (t_h == h && t_w == w) return dup();
  if (t_h >= h && t_w >= w) {
    const double ry = static_cast<double>(t_h) / h, rx = static_cast<double>(t_w) / w;
    cImage* out = new cImage(t_h, t_w, static_cast<unsigned char>(0));
    double y = 0;
    for (int i = 0; i < h; ++i, y += ry) {
      double x = 0;
      // The upper bounds are strict, and a later sample overwrites a shared target, as in
      // ScaleLine.
      for (int j = 0; j < w; ++j, x += rx)
        for (int r = static_cast<int>(y); y + ry > r && r < t_h; ++r)
          for (int c = static_cast<int>(x); x + rx > c && c < t_w; ++c)
            out->p[size_t(r) * t_w + c] = p[size_t(i) * w + j];
    }
    return out;
  }
  if (t_h <= h && t_w <= w) {
    // ry is kept slightly short, rx is not. For 4 to 2, columns split into 0-1 and 2-3, but the
    // second row target starts at trunc(1.9999985) = 1 and averages rows 1 to 3.
    const double ry = (h - 0.000001) / t_h - 0.000001, rx = static_cast<double>(w) / t_w;
    cImage* out = Unset(t_h, t_w);
    double y = 0;
    for (int i = 0; i < t_h; ++i, y += ry) {
      double x = 0;
      for (int j = 0; j < t_w; ++j, x += rx) {
        // A single target may average the whole image, whose sum can exceed an int.
        long long sum = 0, n = 0;
        for (int r = static_cast<int>(y); y + ry > r && r < h; ++r)
          for (int c = static_cast<int>(x); x + rx > c && c < w; ++c) sum += p[size_t(r) * w + c], ++n;
        out->p[size_t(i) * t_w + j] = static_cast<unsigned char>(n ? sum / n : 0);
      }
    }
    return out;
  }
  // One side grows while the other shrinks, which neither branch handles; Scale2Size accepts such
  // sizes.
  return nullptr;
}

} // namespace redeye
} // namespace tessal
