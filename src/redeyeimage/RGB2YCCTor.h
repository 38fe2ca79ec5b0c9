// The red-eye image library's RGB / YCbCr converter: the JFIF transform in
// 16-bit fixed point, the same tables as the dust library's, converting
// from one row into another. Its tables are allocated at construction: a
// converter that could not allocate them (its message printed) is not
// Ready, and its users refuse to go on.
#pragma once

#include <cstring>

#include "common/YCCConverter.h"

namespace tessal {
namespace redeyeimage {

class RR_RGB2YCCTor {
public:
  bool Ready() const { return m_tables.Ready(); }
  // width RGB pixels into Y, Cr, Cb triples; src and dest may be the same
  // row.
  void rgb_ycc_row(const unsigned char* src, unsigned char* dest, int width) const {
    if (CopyRow(src, dest, width)) m_tables.rgb_ycc_row(dest, width);
  }
  // width Y, Cr, Cb triples back into RGB pixels; src and dest may be the
  // same row.
  void ycc_rgb_row(const unsigned char* src, unsigned char* dest, int width) const {
    if (CopyRow(src, dest, width)) m_tables.ycc_rgb_row(dest, width);
  }

private:
  bool CopyRow(const unsigned char* src, unsigned char* dest, int width) const {
    if (width <= 0 || !Ready()) return false;
    if (src != dest) std::memmove(dest, src, static_cast<size_t>(width) * 3);
    return true;
  }

  common::RGB2YCCTor m_tables;
};

} // namespace redeyeimage
} // namespace tessal
