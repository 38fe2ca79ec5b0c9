// RGB2YCCTor: the table-driven converter between RGB and the JFIF
// luminance and colour differences, 16-bit fixed point with a chroma
// offset of 128. Rows are converted in place; a converted pixel holds Y,
// Cr, Cb in that order. Shared by the dust library and the red-eye image
// library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

namespace tessal {
namespace common {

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

// Names of the converter's tables and fixed point.
namespace ycc {

constexpr int kScaleBits = 16;
constexpr int32_t kHalf = 1 << (kScaleBits - 1);
// 128 << 16 for the chroma offset, less a half so that the shift rounds
// down the way the tables were tuned.
constexpr int32_t kChromaOffset = (128 << kScaleBits) + kHalf - 1;

// Table t of the forward tables: Y from R, G, B (0 to 2), Cb from R, G, B
// (3 to 5; 5 is also Cr from R), Cr from G, B (6, 7).
enum { R_Y = 0, G_Y = 256, B_Y = 512, R_CB = 768, G_CB = 1024, B_CB = 1280, R_CR = B_CB, G_CR = 1536, B_CR = 1792 };

template <class T>
T* Table(size_t n, int number) {
  T* t = new (std::nothrow) T[n];
  if (t == nullptr) std::fprintf(stderr, "colorConverter: constructor failed allocating memory(%d)!\n", number);
  return t;
}

} // namespace ycc

inline RGB2YCCTor::RGB2YCCTor()
    : rgb_ycc_tab(nullptr), Cr_g_tab(nullptr), Cb_g_tab(nullptr), Cr_r_tab(nullptr),
      Cb_b_tab(nullptr), range_limit(nullptr), range_table(nullptr) {
  using namespace ycc;
  if (!(rgb_ycc_tab = Table<int32_t>(2048, 1)) || !(Cr_r_tab = Table<int>(256, 2)) ||
      !(Cb_b_tab = Table<int>(256, 3)) || !(Cr_g_tab = Table<int32_t>(256, 4)) ||
      !(Cb_g_tab = Table<int32_t>(256, 5)) || !(range_table = Table<unsigned char>(768, 6)))
    return;
  for (int32_t i = 0; i < 256; ++i) {
    rgb_ycc_tab[i + R_Y] = 19595 * i;
    rgb_ycc_tab[i + G_Y] = 38470 * i;
    rgb_ycc_tab[i + B_Y] = 7471 * i + kHalf;
    rgb_ycc_tab[i + R_CB] = -11059 * i;
    rgb_ycc_tab[i + G_CB] = -21709 * i;
    rgb_ycc_tab[i + B_CB] = 32768 * i + kChromaOffset;
    rgb_ycc_tab[i + G_CR] = -27439 * i;
    rgb_ycc_tab[i + B_CR] = -5329 * i;
    const int32_t x = i - 128;
    Cr_r_tab[i] = (91881 * x + kHalf) >> kScaleBits;
    Cb_b_tab[i] = (116130 * x + kHalf) >> kScaleBits;
    Cr_g_tab[i] = -46802 * x;
    Cb_g_tab[i] = -22554 * x + kHalf;
  }
  for (int k = 0; k < 768; ++k) range_table[k] = static_cast<unsigned char>(k < 256 ? 0 : k < 512 ? k - 256 : 255);
  range_limit = range_table + 256;
}

inline RGB2YCCTor::~RGB2YCCTor() {
  delete[] rgb_ycc_tab;
  delete[] Cr_g_tab;
  delete[] Cb_g_tab;
  delete[] Cr_r_tab;
  delete[] Cb_b_tab;
  delete[] range_table;
}

// The sums are taken modulo 2^32: the negative entries cancel exactly.
inline void RGB2YCCTor::rgb_ycc(unsigned char r, unsigned char g, unsigned char b, unsigned char& y,
                         unsigned char& cr, unsigned char& cb) const {
  using namespace ycc;
  if (!Ready()) return;
  const uint32_t* t = reinterpret_cast<const uint32_t*>(rgb_ycc_tab);
  y = static_cast<unsigned char>((t[r + R_Y] + t[g + G_Y] + t[b + B_Y]) >> kScaleBits);
  cb = static_cast<unsigned char>((t[r + R_CB] + t[g + G_CB] + t[b + B_CB]) >> kScaleBits);
  cr = static_cast<unsigned char>((t[r + R_CR] + t[g + G_CR] + t[b + B_CR]) >> kScaleBits);
}

inline void RGB2YCCTor::rgb_ycc_row(unsigned char* data, int width) const {
  for (int x = 0; x < width; ++x, data += 3) rgb_ycc(data[0], data[1], data[2], data[0], data[1], data[2]);
}

inline void RGB2YCCTor::ycc_rgb_row(unsigned char* data, int width) const {
  using namespace ycc;
  if (!Ready()) return;
  for (int x = 0; x < width; ++x, data += 3) {
    const int y = data[0], cr = data[1], cb = data[2];
    data[0] = range_limit[y + Cr_r_tab[cr]];
    data[1] = range_limit[y + ((Cb_g_tab[cb] + Cr_g_tab[cr]) >> kScaleBits)];
    data[2] = range_limit[y + Cb_b_tab[cb]];
  }
}

} // namespace common
} // namespace tessal
