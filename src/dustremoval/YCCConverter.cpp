#include "dustremoval/YCCConverter.h"

#include <cstdio>
#include <new>

namespace tessal {
namespace dustremoval {
namespace {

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

} // namespace

RGB2YCCTor::RGB2YCCTor()
    : rgb_ycc_tab(nullptr), Cr_g_tab(nullptr), Cb_g_tab(nullptr), Cr_r_tab(nullptr),
      Cb_b_tab(nullptr), range_limit(nullptr), range_table(nullptr) {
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

RGB2YCCTor::~RGB2YCCTor() {
  delete[] rgb_ycc_tab;
  delete[] Cr_g_tab;
  delete[] Cb_g_tab;
  delete[] Cr_r_tab;
  delete[] Cb_b_tab;
  delete[] range_table;
}

// The sums are taken modulo 2^32: the negative entries cancel exactly.
void RGB2YCCTor::rgb_ycc(unsigned char r, unsigned char g, unsigned char b, unsigned char& y,
                         unsigned char& cr, unsigned char& cb) const {
  if (!Ready()) return;
  const uint32_t* t = reinterpret_cast<const uint32_t*>(rgb_ycc_tab);
  y = static_cast<unsigned char>((t[r + R_Y] + t[g + G_Y] + t[b + B_Y]) >> kScaleBits);
  cb = static_cast<unsigned char>((t[r + R_CB] + t[g + G_CB] + t[b + B_CB]) >> kScaleBits);
  cr = static_cast<unsigned char>((t[r + R_CR] + t[g + G_CR] + t[b + B_CR]) >> kScaleBits);
}

void RGB2YCCTor::rgb_ycc_row(unsigned char* data, int width) const {
  for (int x = 0; x < width; ++x, data += 3) rgb_ycc(data[0], data[1], data[2], data[0], data[1], data[2]);
}

void RGB2YCCTor::ycc_rgb_row(unsigned char* data, int width) const {
  if (!Ready()) return;
  for (int x = 0; x < width; ++x, data += 3) {
    const int y = data[0], cr = data[1], cb = data[2];
    data[0] = range_limit[y + Cr_r_tab[cr]];
    data[1] = range_limit[y + ((Cb_g_tab[cb] + Cr_g_tab[cr]) >> kScaleBits)];
    data[2] = range_limit[y + Cb_b_tab[cb]];
  }
}

} // namespace dustremoval
} // namespace tessal
