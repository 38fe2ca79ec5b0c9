// Helpers for the super-resolution library tests: owned images built from
// literal rows, error lists taken apart, planned allocation failures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "superresolution/memory.h"
#include "superresolution/superresolution.h"

namespace tessal {
namespace test {

// What an error list said, newest entry first; the list is released.
struct Failure {
  std::vector<int> codes;
  std::vector<std::string> texts;
  bool failed() const { return !codes.empty(); }
  int code() const { return codes.empty() ? -1 : codes.front(); }
  std::string text() const { return texts.empty() ? std::string() : texts.front(); }
  // The oldest entry: where the failure started.
  int firstCode() const { return codes.empty() ? -1 : codes.back(); }
  std::string firstText() const { return texts.empty() ? std::string() : texts.back(); }
};

inline Failure Take(superresolution::VP_ERROR* errors) {
  Failure f;
  for (const superresolution::VP_ERROR* node = errors; node != nullptr; node = node->next) {
    const superresolution::VP_ERRITEM* item = static_cast<const superresolution::VP_ERRITEM*>(node->item);
    f.codes.push_back(item->code);
    f.texts.push_back(item->errstr);
  }
  superresolution::vp_free_errstack(errors);
  return f;
}

#define EXPECT_OK(call)                                                                                      \
  do {                                                                                                       \
    const ::tessal::test::Failure f_ = ::tessal::test::Take(call);                       \
    EXPECT_FALSE(f_.failed()) << f_.firstText();                                                             \
  } while (0)

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Filter 0 of the built-in table: the binomial 1 4 6 4 1 over 16.
inline const superresolution::VP_FFILTER_SYM* Binomial() {
  const superresolution::VP_FFILTER_SYM* f = nullptr;
  EXPECT_OK(superresolution::vp_fil_fsym_def(0, &f));
  return f;
}

// A smooth texture with structure in every direction, for the flow and the
// registration.
inline float Texture(double x, double y) {
  return static_cast<float>(100 + 40 * std::sin(0.3 * x + 0.1 * y) + 30 * std::cos(0.23 * y - 0.17 * x) +
                            20 * std::sin(0.41 * x) * std::cos(0.37 * y));
}

// The n-th allocation from now fails; the plan ends with the scope.
class FailingAllocation {
public:
  explicit FailingAllocation(long n) { superresolution::TestFailNthAllocation(n); }
  ~FailingAllocation() { superresolution::TestStopFailingAllocations(); }
};

// A float image released with the test.
class FloatImage {
public:
  FloatImage(int w, int h, int border) { EXPECT_OK(superresolution::vp_alloc_fimg(&img_, w, h, border)); }
  // Rows of equal length; row 0 first.
  FloatImage(const std::vector<std::vector<float>>& rows, int border)
      : FloatImage(rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                   border) {
    for (int y = 0; y < img_.h; ++y)
      for (int x = 0; x < img_.w; ++x) img_.ptr[y][x] = rows[y][x];
  }
  FloatImage(const FloatImage&) = delete;
  FloatImage& operator=(const FloatImage&) = delete;
  ~FloatImage() { superresolution::vp_free_errstack(superresolution::vp_free_fimg(&img_)); }

  superresolution::VP_STRUCT_FIMG* get() { return &img_; }
  superresolution::VP_STRUCT_FIMG& operator*() { return img_; }
  superresolution::VP_STRUCT_FIMG* operator->() { return &img_; }
  float& at(int x, int y) { return img_.ptr[y][x]; }
  // Pixels from..to (inclusive) of row y, border columns included.
  std::vector<float> Row(int y, int from, int to) const {
    return std::vector<float>(img_.ptr[y] + from, img_.ptr[y] + to + 1);
  }
  std::vector<float> Row(int y) const { return Row(y, 0, img_.w - 1); }
  // Every pixel of the bordered block, for "nothing changed" checks.
  std::vector<float> Block() const {
    std::vector<float> all;
    for (int y = -img_.border_size; y < img_.h + img_.border_size; ++y)
      all.insert(all.end(), img_.ptr[y] - img_.border_size, img_.ptr[y] + img_.w + img_.border_size);
    return all;
  }
  void Fill(float v) {
    for (int y = -img_.border_size; y < img_.h + img_.border_size; ++y)
      for (int x = -img_.border_size; x < img_.w + img_.border_size; ++x) img_.ptr[y][x] = v;
  }
  // Interior pixels from a fixed-seed generator, border set to `border`.
  void FillRandom(uint32_t seed, float lo, float hi, float border = -777.0f) {
    Fill(border);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    for (int y = 0; y < img_.h; ++y)
      for (int x = 0; x < img_.w; ++x) img_.ptr[y][x] = dist(gen);
  }
  int BorderFields() const {
    return img_.border_init_hor | img_.border_init_vert | img_.border_init_cor | img_.border_type_hor |
           img_.border_type_vert | img_.border_type_cor;
  }
  void SetBorderFields(int v) {
    img_.border_init_hor = img_.border_init_vert = img_.border_init_cor = v;
    img_.border_type_hor = img_.border_type_vert = img_.border_type_cor = v;
  }

private:
  superresolution::VP_STRUCT_FIMG img_{};
};

// A byte image released with the test.
class ByteImage {
public:
  ByteImage(int w, int h, int border) { EXPECT_OK(superresolution::vp_alloc_bimg(&img_, w, h, border)); }
  ByteImage(const std::vector<std::vector<int>>& rows, int border)
      : ByteImage(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), border) {
    for (int y = 0; y < img_.h; ++y)
      for (int x = 0; x < img_.w; ++x) img_.ptr[y][x] = static_cast<unsigned char>(rows[y][x]);
  }
  ByteImage(const ByteImage&) = delete;
  ByteImage& operator=(const ByteImage&) = delete;
  ~ByteImage() { superresolution::vp_free_errstack(superresolution::vp_free_bimg(&img_)); }

  superresolution::VP_STRUCT_BIMG* get() { return &img_; }
  superresolution::VP_STRUCT_BIMG* operator->() { return &img_; }
  unsigned char& at(int x, int y) { return img_.ptr[y][x]; }
  std::vector<int> Row(int y, int from, int to) const {
    return std::vector<int>(img_.ptr[y] + from, img_.ptr[y] + to + 1);
  }

private:
  superresolution::VP_STRUCT_BIMG img_{};
};

// A colour record released with the test.
class ColourImage {
public:
  ColourImage(int w, int h, int border, superresolution::VP_IMGTYPE type) {
    EXPECT_OK(superresolution::vp_alloc_colorimg(&img_, w, h, border, type));
  }
  ColourImage(const ColourImage&) = delete;
  ColourImage& operator=(const ColourImage&) = delete;
  ~ColourImage() { superresolution::vp_free_errstack(superresolution::vp_free_colorimg(&img_)); }

  superresolution::VP_STRUCT_COLORIMG* get() { return &img_; }
  superresolution::VP_STRUCT_COLORIMG* operator->() { return &img_; }
  // Byte (x, y) of a packed 8-bit image, sample s.
  unsigned char& packed8(int x, int y, int s) {
    return static_cast<unsigned char*>(img_.ptr[y])[x * superresolution::vp_imgtype_sizeofpel(img_.type) + s];
  }
  unsigned char& band8(int b, int x, int y) { return static_cast<unsigned char*>(img_.band[b].ptr[y])[x]; }
  unsigned short& band16(int b, int x, int y) { return static_cast<unsigned short*>(img_.band[b].ptr[y])[x]; }
  template <class T>
  T& packed(int x, int y) {
    return static_cast<T*>(img_.ptr[y])[x];
  }

private:
  superresolution::VP_STRUCT_COLORIMG img_{};
};

} // namespace test
} // namespace tessal
