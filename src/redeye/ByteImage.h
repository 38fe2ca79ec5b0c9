// The detector's single-channel 8-bit maps (redness, grey, a*, candidate
// and mask maps) and its 16-bit label matrices, with the plain operations
// on them. Pixel (row r, column c) is p[r * w + c], rows without gaps; an
// image owns its pixels. An operation that returns a cImage* hands over a
// new image, or null when it refuses; bounds that an operation does not
// check are the caller's.
#pragma once

#include <cstddef>

namespace tessal {
namespace redeye {

// binNum integer counters, all zero on construction.
struct cHistogram {
  explicit cHistogram(int binNum);
  ~cHistogram();
  cHistogram(const cHistogram&) = delete;
  cHistogram& operator=(const cHistogram&) = delete;

  double max = 0;
  double min = 0;
  double step = 0;
  int binNum = 0;
  int* bin = nullptr;
};

class cImage {
public:
  // Copies w x h bytes from y, or leaves the pixels unset when y is null.
  cImage(int h, int w, const unsigned char* y);
  cImage(int h, int w, unsigned char value);
  ~cImage();
  cImage(cImage&& other) noexcept;
  cImage(const cImage&) = delete;
  cImage& operator=(const cImage&) = delete;
  cImage& operator=(cImage&&) = delete;

  size_t size() const { return static_cast<size_t>(w) * static_cast<size_t>(h); }

  cImage* dup() const;
  void setToValue(int value);
  // A from outside 0..255 matches nothing.
  void replaceValue(int from, int to);
  // 1, or 0 with nothing copied when the sizes differ.
  int copy(const cImage* s);
  // The window at (top, left); null when it leaves the image.
  cImage* copy(int left, int top, int width, int height) const;
  // The m x n block at row r, column c; no bounds test.
  cImage _(int r, int m, int c, int n) const;
  // 255 above t, else 0; returns 1.
  int threshold(int t);
  // Pixels whose mask pixel is 0 become color; 1, or 0 when the sizes differ.
  int mask_image(const cImage* mask, unsigned char color);
  cHistogram* GetHistogram() const;
  void hist_equalize();
  // t_hist: 256 target frequencies.
  void hist_specification(const double* t_hist);
  // A quarter turn, clockwise for a positive direction; null for 0.
  cImage* Rotate90(int direction) const;
  cImage* rotate90(int direction) const { return Rotate90(direction); }
  // An upright copy of the rectangle turned by angle radians that fits in
  // the image (meaningful for 0 < |angle| < pi/4).
  cImage* rotate(float angle) const;
  cImage* Scale2Col(int t_w) const;
  cImage* Scale2Row(int t_h) const;
  cImage* Scale2Size(int t_h, int t_w) const;
  // Through the row scaler: option 0 nearest, 1 bilinear, any other area
  // averaging on a shrinking axis and bilinear on the other. Null when the
  // scaler refuses the sizes (1 .. 32767). The scaler holds one job at a
  // time: this must not overlap with another of its users.
  cImage* FastScale2Size(int t_h, int t_w, int option) const;
  // A factor of k >= 1 repeats each pixel k x k times; -k takes the means of
  // k x k blocks; null for 0.
  cImage* scale(int factor) const;
  // Enlarges or shrinks both sides; null when one side grows and the other
  // shrinks, or for a size below 1.
  cImage* scale(int t_h, int t_w) const;
  // Reverses the rows (fr) and/or each row (fc) in place; 0 (1 only when the
  // working copy cannot be had).
  int flip(int fr, int fc);
  // Separable filter with an odd mask of msize weights, mirrored at the
  // sides; out has this image's size. 1, or 0 for an even or empty mask.
  int DoSeConvolv(const double* mask, int msize, cImage* out) const;
  // |weighted sum| of the msize pixels before each one along the rows
  // (columns), the sum near the start normalised by the weights it used.
  int DoRowConvolv(const double* mask, int msize, cImage* out) const;
  int DoColConvolv(const double* mask, int msize, cImage* out) const;

  // Two-level morphology with a rows x cols element anchored at its top-left
  // pixel, foreground 255, in place (redeye/Morphology.h says more); 1, or 0
  // when refused with the image unchanged.
  int expand(int model_size) { return expand(model_size, model_size); }
  int expand(int r_model_size, int c_model_size);
  int shrink(int model_size) { return shrink(model_size, model_size); }
  int shrink(int r_model_size, int c_model_size);
  int open(int model_size) { return open(model_size, model_size); }
  int open(int r_model_size, int c_model_size);
  int close(int r_model_size, int c_model_size);
  int FastDilation(int r_model_size, int c_model_size);
  int FastErosion(int r_model_size, int c_model_size);
  int FastOpen(int r_model_size, int c_model_size);
  int FastClose(int r_model_size, int c_model_size);
  // Region labelling by a scan-line flood fill (8-connected).
  int connected_region_label(int min_size);
  int region_label(int min_size, int option);
  int area_open(int min_size) { return region_label(min_size, 1); }
  int area_close(int min_size) { return region_label(min_size, -1); }
  void clean_label(int index);

  unsigned char* p = nullptr;
  int w = 0;
  int h = 0;
};

class UShortMatrix {
public:
  UShortMatrix(int h, int w, const unsigned short* y);
  UShortMatrix(int h, int w, unsigned short value);
  ~UShortMatrix();
  UShortMatrix(const UShortMatrix&) = delete;
  UShortMatrix& operator=(const UShortMatrix&) = delete;

  size_t size() const { return static_cast<size_t>(w) * static_cast<size_t>(h); }
  int copy(const UShortMatrix* s);
  void setToValue(int value);

  unsigned short* p = nullptr;
  int w = 0;
  int h = 0;
};

// The block of im at rows r .. r + m - 1, columns c .. c + n - 1 into the
// top-left corner of sub; returns 0; no bounds test.
int sub(cImage* sub, const cImage* im, int r, int m, int c, int n);
// The height x width block at (sr0, sc0) of simg to (tr0, tc0) of timg; 1,
// or 0 with nothing copied when it passes the far side of either image.
int copy(const cImage* simg, int sr0, int sc0, cImage* timg, int tr0, int tc0, int height, int width);
// Sides raised to multiples of size; opt 1 continues the last column and
// row, any other opt fills with 0.
cImage* pad(const cImage* input, int size, int opt);
// 2 * trunc(2 * delta) + 1 normalised Gaussian weights into mask.
void GetGaussianFilter(double* mask, double delta);

// Over the pixels of the cImage; both must have its size.
void Convert2BinaryImage(const UShortMatrix* iBinEdge, cImage* sBinEdge);
void Convert2ShortMatrix(const cImage* sBinEdge, UShortMatrix* iBinEdge);
void Convert2BinaryShortMatrix(const cImage* sBinEdge, UShortMatrix* iBinEdge, int newLabel);
void Convert2Image(const UShortMatrix* iBinEdge, cImage* sBinEdge);

} // namespace redeye
} // namespace tessal
