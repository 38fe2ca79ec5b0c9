// RGB2YCCTor: the table-driven converter between RGB and the JFIF
// luminance and colour differences, 16-bit fixed point with a chroma
// offset of 128. Rows are converted in place; a converted pixel holds Y,
// Cr, Cb in that order.
#pragma once

#include <cstdint>

namespace tessal {
namespace dustremoval {

class RGB2YCCTor {
public:
  // Builds the tables; when memory is short it prints which table failed
  // and the converter is not Ready (the conversions then do nothing).
  RGB2YCCTor();
  ~RGB2YCCTor();
  RGB2YCCTor(const RGB2YCCTor&) = delete;
  RGB2YCCTor& operator=(const RGB2YCCTor&) = delete;

  bool Ready() const { return range_limit != nullptr; }

  void rgb_ycc(unsigned char r, unsigned char g, unsigned char b, unsigned char& y, unsigned char& cr,
               unsigned char& cb) const;
  void rgb_ycc_row(unsigned char* data, int width) const;
  void ycc_rgb_row(unsigned char* data, int width) const;

private:
  int32_t* rgb_ycc_tab; // eight forward tables of 256 entries
  int32_t* Cr_g_tab;
  int32_t* Cb_g_tab;
  int* Cr_r_tab;
  int* Cb_b_tab;
  unsigned char* range_limit; // 256 bytes into range_table
  unsigned char* range_table;
};

} // namespace dustremoval
} // namespace tessal
