// Float planes of the denoising pipeline: one allocation of width x (BDH +
// height) floats, rows of width values one after the other. Rows 0 to BDH-1
// are spare: the image enters at row BDH and the pipeline's last pass leaves
// its result from row 0, BDH rows higher, so it never needs a second plane.
#pragma once

#include <cstddef>
#include <memory>

namespace tessal {
namespace noisereduction {

// a * b in size_t, or false when the product does not fit.
inline bool multiplySizes(size_t a, size_t b, size_t* product) {
  if (a != 0 && b > static_cast<size_t>(-1) / a) return false;
  *product = a * b;
  return true;
}

// Floats of a plane of width x (spareRows + height); false when a value is
// negative or the count does not fit.
inline bool planeFloatCount(int width, int height, int spareRows, size_t* count) {
  if (width < 0 || height < 0 || spareRows < 0) return false;
  return multiplySizes(static_cast<size_t>(width),
                       static_cast<size_t>(height) + static_cast<size_t>(spareRows), count);
}

// An owned block of floats, left uninitialised: every plane of the pipeline
// is written in full before it is read.
class FloatBuffer {
public:
  FloatBuffer() = default;
  // Throws std::bad_alloc when memory is short.
  explicit FloatBuffer(size_t count);
  // An empty buffer (null data) when memory is short.
  static FloatBuffer tryAllocate(size_t count);

  float* data() const { return data_.get(); }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  void reset() {
    data_.reset();
    size_ = 0;
  }

private:
  std::unique_ptr<float[]> data_;
  size_t size_ = 0;
};

} // namespace noisereduction
} // namespace tessal
