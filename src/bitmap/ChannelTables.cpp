#include "bitmap/ChannelTables.h"

#include <cstring>

namespace tessal {
namespace bitmap {
namespace {

// The pixel size is a template argument so that each row loop steps by a
// constant. The table pointers are copied into locals: the stores into the
// row could otherwise alias them and force a reload per pixel.
template <size_t kBytesPerPixel>
void MapChannelsRow(BYTE* p, size_t width, const ChannelTables& tables) {
  const BYTE* red = tables.channel[0];
  const BYTE* green = tables.channel[1];
  const BYTE* blue = tables.channel[2];
  for (size_t x = 0; x < width; ++x, p += kBytesPerPixel) {
    const BYTE r = red[p[0]], g = green[p[1]], b = blue[p[2]];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
}

// The three tables' entries for each grey level packed into bytes 0..2 of
// one word, so that a pixel takes one lookup; `identity` when every entry
// is its own level and a 32-bit pixel can do without the lookup.
struct PackedGreyTable {
  uint32_t pixel[256];
  bool identity;

  explicit PackedGreyTable(const ChannelTables& tables) : identity(true) {
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned r = tables.channel[0][i], g = tables.channel[1][i], b = tables.channel[2][i];
      pixel[i] = r | g << 8 | b << 16;
      identity = identity && r == i && g == i && b == i;
    }
  }
};

template <size_t kBytesPerPixel>
void MapGreyRow(BYTE* p, size_t width, const GreyWeights& weights, const PackedGreyTable& table) {
  // A 24-bit quad reads the first byte of the pixel after it.
  constexpr size_t kReach = kBytesPerPixel == 3 ? 5 : 4;
  const GreyWeights grey = weights;
  const uint32_t* packed = table.pixel;
  size_t x = 0;
  if (kBytesPerPixel == 3) {
    // The looked-up pixels are packed into the quad's 12 bytes in general
    // registers, faster than through a vector even for the identity.
    for (; x + kReach <= width; x += 4, p += 4 * kBytesPerPixel) {
      const Words4 level = grey.OfQuad(LoadQuad<kBytesPerPixel>(p));
      const uint64_t first = packed[level[0]], second = packed[level[1]], third = packed[level[2]];
      const uint32_t fourth = packed[level[3]];
      const uint64_t low = first | second << 24 | third << 48;
      const uint32_t high = static_cast<uint32_t>(third >> 16) | fourth << 8;
      std::memcpy(p, &low, 8);
      std::memcpy(p + 8, &high, 4);
    }
  } else if (table.identity) {
    for (; x + kReach <= width; x += 4, p += 4 * kBytesPerPixel) {
      const Words4 pixels = LoadQuad<kBytesPerPixel>(p);
      const Words4 level = grey.OfQuad(pixels);
      StoreQuad<kBytesPerPixel>(p, (pixels & 0xFF000000u) | level | level << 8 | level << 16);
    }
  } else {
    for (; x + kReach <= width; x += 4, p += 4 * kBytesPerPixel) {
      const Words4 pixels = LoadQuad<kBytesPerPixel>(p);
      const Words4 level = grey.OfQuad(pixels);
      const Words4 mapped{packed[level[0]], packed[level[1]], packed[level[2]], packed[level[3]]};
      StoreQuad<kBytesPerPixel>(p, (pixels & 0xFF000000u) | mapped);
    }
  }
  for (; x < width; ++x, p += kBytesPerPixel) {
    const uint32_t mapped = packed[grey.Of(p)];
    p[0] = static_cast<BYTE>(mapped);
    p[1] = static_cast<BYTE>(mapped >> 8);
    p[2] = static_cast<BYTE>(mapped >> 16);
  }
}

} // namespace

ChannelTables ChannelTables::Identity() {
  ChannelTables t;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t.channel[c][i] = static_cast<BYTE>(i);
  return t;
}

ChannelTables ChannelTables::Same(const BYTE table[256]) {
  ChannelTables t;
  for (int c = 0; c < 3; ++c) std::memcpy(t.channel[c], table, 256);
  return t;
}

void MapChannels(BYTE* pImageData, const BitmapLayout& layout, const ChannelTables& tables) {
  for (size_t y = 0; y < layout.height; ++y) {
    BYTE* row = layout.Row(pImageData, y);
    if (layout.bytesPerPixel == 3)
      MapChannelsRow<3>(row, layout.width, tables);
    else
      MapChannelsRow<4>(row, layout.width, tables);
  }
}

GreyWeights::GreyWeights(int wR, int wG, int wB) {
  weight_[0] = static_cast<unsigned>(wR);
  weight_[1] = static_cast<unsigned>(wG);
  weight_[2] = static_cast<unsigned>(wB);
  const uint64_t divisor = static_cast<uint64_t>(wR) + wG + wB;
  reciprocal_ = ((uint64_t{1} << 40) + divisor - 1) / divisor;
  floatWeight_[0] = static_cast<float>(wR);
  floatWeight_[1] = static_cast<float>(wG);
  floatWeight_[2] = static_cast<float>(wB);
  floatReciprocal_ = 1.0f / static_cast<float>(divisor);
}

void MapGrey(BYTE* pImageData, const BitmapLayout& layout, const GreyWeights& grey,
             const ChannelTables& tables) {
  const PackedGreyTable packed(tables);
  for (size_t y = 0; y < layout.height; ++y) {
    BYTE* row = layout.Row(pImageData, y);
    if (layout.bytesPerPixel == 3)
      MapGreyRow<3>(row, layout.width, grey, packed);
    else
      MapGreyRow<4>(row, layout.width, grey, packed);
  }
}

} // namespace bitmap
} // namespace tessal
