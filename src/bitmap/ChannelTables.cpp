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

template <size_t kBytesPerPixel>
void MapGreyRow(BYTE* p, size_t width, const GreyWeights& weights, const ChannelTables& tables) {
  const GreyWeights grey = weights;
  const BYTE* red = tables.channel[0];
  const BYTE* green = tables.channel[1];
  const BYTE* blue = tables.channel[2];
  for (size_t x = 0; x < width; ++x, p += kBytesPerPixel) {
    const unsigned level = grey.Of(p);
    const BYTE r = red[level], g = green[level], b = blue[level];
    p[0] = r;
    p[1] = g;
    p[2] = b;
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
}

void MapGrey(BYTE* pImageData, const BitmapLayout& layout, const GreyWeights& grey,
             const ChannelTables& tables) {
  for (size_t y = 0; y < layout.height; ++y) {
    BYTE* row = layout.Row(pImageData, y);
    if (layout.bytesPerPixel == 3)
      MapGreyRow<3>(row, layout.width, grey, tables);
    else
      MapGreyRow<4>(row, layout.width, grey, tables);
  }
}

} // namespace bitmap
} // namespace tessal
