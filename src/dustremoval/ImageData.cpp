/*
 * Owns one malloc'ed buffer of tightly packed rows and keeps the recorded shape in step with it.
 * Changes of shape here go through Resize, which updates the fields only once realloc has
 * succeeded; the exception is ShrinkTo, which may record a smaller shape over a larger buffer it
 * had to keep. An image is reduced by packing its pixels first and shrinking afterwards, as
 * CropData does, because shrinking first could cut off rows not yet moved.
 */
#include "dustremoval/ImageData.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/HugePages.h"

namespace tessal {
namespace dustremoval {
namespace {

// Bytes of a buffer, in size_t with overflow checks; false for sizes of 0
// or less and for products that do not fit.
bool BufferBytes(int samplesPerPixel, int width, int height, size_t* bytes) {
  if (samplesPerPixel <= 0 || width <= 0 || height <= 0) return false;
  const size_t spp = static_cast<size_t>(samplesPerPixel), w = static_cast<size_t>(width),
               h = static_cast<size_t>(height);
  // The first test proves that w * spp fits, so the second can divide by it. With a 32-bit size_t,
  // 4 samples at 65536 x 65536 give SIZE_MAX / 262144 = 16383, less than the height, and the size
  // is refused.
  if (w > SIZE_MAX / spp || h > SIZE_MAX / (w * spp)) return false;
  *bytes = spp * w * h;
  return true;
}

// An edge may equal the width or height because right and bottom are exclusive; an empty rectangle
// does not count as inside.
bool IsInside(const common::tagRECT& r, int width, int height) {
  return r.right > r.left && r.bottom > r.top && r.left >= 0 && r.right <= width && r.top >= 0 &&
         r.bottom <= height;
}

} // namespace

ImageData::ImageData()
    : m_name{}, m_descrip{}, m_width(0), m_height(0), m_samplesPerPixel(0), m_bytesPerSample(1),
      m_xres(0), m_yres(0), data(nullptr) {}

ImageData::~ImageData() { std::free(data); }

size_t ImageData::RowBytes() const {
  return static_cast<size_t>(m_width) * static_cast<size_t>(m_samplesPerPixel);
}

size_t ImageData::ByteCount() const { return RowBytes() * static_cast<size_t>(m_height); }

int ImageData::AllocMemory(int samplesPerPixel, int width, int height) {
  size_t bytes = 0;
  if (data != nullptr || !BufferBytes(samplesPerPixel, width, height, &bytes)) return 0;
  return Resize(samplesPerPixel, width, height, bytes);
}

int ImageData::ReAllocMemory(int samplesPerPixel, int width, int height) {
  if (samplesPerPixel == m_samplesPerPixel && width == m_width && height == m_height) return 1;
  size_t bytes = 0;
  if (!BufferBytes(samplesPerPixel, width, height, &bytes)) return 0;
  return Resize(samplesPerPixel, width, height, bytes);
}

// realloc of a store without a buffer allocates one.
int ImageData::Resize(int samplesPerPixel, int width, int height, size_t bytes) {
  // A failed realloc leaves the old block valid, so data and the shape stay as they were. On
  // success the block may have moved, and pointers taken into the old buffer must be fetched
  // again.
  unsigned char* buffer = static_cast<unsigned char*>(std::realloc(data, bytes));
  if (buffer == nullptr) return 0;
  common::PreferHugePages(buffer, bytes);
  data = buffer;
  m_samplesPerPixel = samplesPerPixel;
  m_width = width;
  m_height = height;
  return 1;
}

int ImageData::ReAllocMemory(int samplesPerPixel) {
  return ReAllocMemory(samplesPerPixel, m_width, m_height);
}

void ImageData::ShrinkTo(int samplesPerPixel, int width, int height) {
  if (ReAllocMemory(samplesPerPixel, width, height)) return;
  m_samplesPerPixel = samplesPerPixel;
  m_width = width;
  m_height = height;
}

int ImageData::CropData(common::tagRECT& roi) {
  assert(roi.right>roi.left);
  assert(roi.bottom>roi.top);
  assert(roi.left>=0 && roi.right<=m_width);
  assert(roi.top>=0 && roi.bottom<=m_height);
  const size_t spp = static_cast<size_t>(m_samplesPerPixel);
  // For an RGB image 10 pixels wide and columns 2 to 6 from row 1 on, newRow is 12 and oldRow 30:
  // row 1 moves from byte 36 to 0, row 2 from byte 66 to 12. Source and destination can overlap,
  // hence memmove.
  const size_t newRow = static_cast<size_t>(roi.right - roi.left) * spp, oldRow = RowBytes();
  // Forwards in place: each destination row starts at or before its source.
  for (int y = roi.top; y < roi.bottom; ++y)
    std::memmove(data + static_cast<size_t>(y - roi.top) * newRow,
                 data + static_cast<size_t>(y) * oldRow + static_cast<size_t>(roi.left) * spp, newRow);
  ShrinkTo(m_samplesPerPixel, roi.right - roi.left, roi.bottom - roi.top);
  return 1;
}

ImageData* ImageData::Duplicate(common::tagRECT* pRect) {
  common::tagRECT whole = {0, 0, m_width, m_height};
  const common::tagRECT& r = pRect != nullptr ? *pRect : whole;
  if (data == nullptr || !IsInside(r, m_width, m_height)) return nullptr;
  ImageData* copy = new (std::nothrow) ImageData;
  if (copy == nullptr) return nullptr;
  if (!copy->AllocMemory(m_samplesPerPixel, r.right - r.left, r.bottom - r.top)) {
    // No holder has taken the copy yet, so it is deleted directly.
    delete copy;
    return nullptr;
  }
  const size_t spp = static_cast<size_t>(m_samplesPerPixel), row = copy->RowBytes();
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(copy->data + static_cast<size_t>(y - r.top) * row,
                data + static_cast<size_t>(y) * RowBytes() + static_cast<size_t>(r.left) * spp, row);
  std::memcpy(copy->m_name, m_name, sizeof m_name);
  std::memcpy(copy->m_descrip, m_descrip, sizeof m_descrip);
  copy->m_xres = m_xres;
  copy->m_yres = m_yres;
  return copy;
}

} // namespace dustremoval
} // namespace tessal
