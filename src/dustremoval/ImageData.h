// The reference-counted pixel store of the dust image library: one
// malloc'ed buffer of rows, top to bottom, without padding; within a row
// the samples of each pixel interleaved (R, G, B; grey; C, M, Y, K; or the
// L, H, C codes). Size and sample count change only together with the
// buffer, so the recorded size always describes the buffer.
#pragma once

#include <cstddef>

#include "common/Rect.h"
#include "common/RefCount.h"

namespace tessal {
namespace dustremoval {

class ImageData : public common::RefCount {
public:
  ImageData();
  ~ImageData() override;
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  // Allocates height x width x samples bytes for a store without a buffer;
  // 0, changing nothing, for a store that has one, for sizes of 0 or less
  // and when memory is short.
  int AllocMemory(int samplesPerPixel, int width, int height);
  // Resizes the buffer, keeping its bytes up to the smaller size; 1 at once
  // when nothing changes; 0, the store unchanged, when memory is short.
  int ReAllocMemory(int samplesPerPixel, int width, int height);
  int ReAllocMemory(int samplesPerPixel);
  // Records a smaller size after the pixels have been packed into it. When
  // the buffer cannot be shrunk it is kept: it is large enough.
  void ShrinkTo(int samplesPerPixel, int width, int height);

  // Keeps only the rectangle (right and bottom exclusive), packed to the
  // start of the buffer; 1. The rectangle must lie inside the image:
  // anything else is a programming error and stops the program.
  int CropData(common::tagRECT& roi);

  // A new store (count 0) with a copy of the rectangle, or of everything
  // for null, and the name, description and resolutions; null when memory
  // is short or the rectangle is not inside the image.
  ImageData* Duplicate(common::tagRECT* pRect);

  // Geometry (Geometry.cpp); 1, or 0 with the store unchanged.
  int interpolate(int hscale, int vscale, int order);
  int resize(int width, int height, int order);
  int resize(double hscale, double vscale, int order);
  int Rotate(float degree);

  size_t RowBytes() const;
  size_t ByteCount() const;

  char m_name[120];
  char m_descrip[256];
  int m_width;
  int m_height;
  int m_samplesPerPixel;
  int m_bytesPerSample;
  float m_xres;
  float m_yres;
  unsigned char* data;

private:
  int resize(double hscale, double vscale, int nWidth, int nHeight, int order);
  // Gives the buffer `bytes` bytes for the new shape; 0, the store
  // unchanged, when memory is short.
  int Resize(int samplesPerPixel, int width, int height, size_t bytes);
};

// Fills oBuf (out_width x out_height pixels of spp samples) from iBuf:
// output (row, col) copies input (trunc(row / v_scale), trunc(col /
// h_scale)), kept inside the input.
void NearestNeighbor(unsigned char* iBuf, int in_width, int in_height, unsigned char* oBuf,
                     int out_width, int out_height, int spp, double h_scale, double v_scale);

} // namespace dustremoval
} // namespace tessal
