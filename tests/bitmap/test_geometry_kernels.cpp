// The quarter turn's pixel movers, each one this processor runs, against
// the turn's mapping pixel by pixel: sizes around the 4 x 4 blocks and the
// tiles, single rows and columns, padded rows on either side, a destination
// that is not 16-byte aligned, and images large enough to be streamed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bitmap/Geometry.h"

namespace tessal {
namespace bitmap {
namespace {

constexpr BYTE kUntouched = 0xA5;

struct TurnCase {
  size_t width, height, bytesPerPixel;
  size_t sourcePadding;      // bytes after each source row
  size_t destinationPadding; // bytes after each destination row
  size_t destinationOffset;  // bytes from a 16-byte boundary to the first row
};

const TurnCase kCases[] = {
    {1, 1, 3, 0, 0, 0},       {1, 37, 3, 0, 0, 0},      {37, 1, 3, 0, 0, 0},     {1, 37, 4, 0, 0, 0},
    {37, 1, 4, 0, 0, 0},      {5, 2, 3, 0, 0, 0},       {2, 5, 4, 0, 0, 0},      {6, 7, 3, 1, 3, 4},
    {64, 64, 3, 0, 0, 0},     {64, 64, 4, 0, 0, 0},     {65, 130, 3, 0, 4, 8},   {131, 67, 4, 8, 0, 4},
    {200, 9, 3, 2, 1, 0},     {9, 200, 4, 0, 4, 12},    {150, 70, 3, 0, 0, 0},   {129, 257, 3, 3, 0, 0},
    // Streamed: over 16 MB of destination, whose rows are aligned one in four.
    {2600, 2304, 3, 0, 4, 0}, {1500, 3000, 4, 0, 4, 0},
};

const TurnKernel kKernels[] = {TurnKernel::PixelByPixel, TurnKernel::Sse2Tiles, TurnKernel::Ssse3Tiles};

const char* NameOf(TurnKernel kernel) {
  switch (kernel) {
  case TurnKernel::PixelByPixel: return "pixel by pixel";
  case TurnKernel::Sse2Tiles: return "SSE2 tiles";
  default: return "SSSE3 tiles";
  }
}

// A source whose buffer ends with the last pixel, so that a read past the
// image is a read outside the allocation; every byte differs from its
// neighbours.
struct Source {
  BitmapLayout layout;
  std::unique_ptr<BYTE[]> pixels;

  explicit Source(const TurnCase& c) {
    layout.width = c.width;
    layout.height = c.height;
    layout.bytesPerPixel = c.bytesPerPixel;
    layout.stride = c.width * c.bytesPerPixel + c.sourcePadding;
    const size_t size = layout.stride * (c.height - 1) + layout.RowBytes();
    pixels.reset(new BYTE[size]);
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i) {
      state = state * 1103515245u + 12345u;
      pixels[i] = static_cast<BYTE>(state >> 23);
    }
  }
  const BYTE* PixelAt(size_t x, size_t y) const {
    return pixels.get() + y * layout.stride + x * layout.bytesPerPixel;
  }
};

// Checks every destination pixel against the source pixel the mapping
// names, and that the bytes around the pixels were not written.
void ExpectTurned(const Source& s, bool counterclockwise, const BYTE* d, size_t stride, size_t size,
                  const std::string& what) {
  const size_t bpp = s.layout.bytesPerPixel, newWidth = s.layout.height, newHeight = s.layout.width;
  for (size_t y = 0; y < newHeight; ++y) {
    for (size_t x = 0; x < newWidth; ++x) {
      const size_t sx = counterclockwise ? s.layout.width - 1 - y : y;
      const size_t sy = counterclockwise ? x : s.layout.height - 1 - x;
      ASSERT_EQ(std::memcmp(d + y * stride + x * bpp, s.PixelAt(sx, sy), bpp), 0)
          << what << " at " << x << ", " << y;
    }
    for (size_t i = newWidth * bpp; i < stride && y * stride + i < size; ++i)
      ASSERT_EQ(d[y * stride + i], kUntouched) << what << ": padding of row " << y;
  }
}

TEST(TurnPixels, EveryKernelFollowsTheMapping) {
  for (const TurnCase& c : kCases) {
    const Source source(c);
    const size_t stride = c.height * c.bytesPerPixel + c.destinationPadding;
    const size_t size = stride * c.width + c.destinationOffset;
    std::vector<BYTE> buffer(size + 16);
    const size_t misalignment = reinterpret_cast<uintptr_t>(buffer.data()) % 16;
    BYTE* destination = buffer.data() + (16 - misalignment) % 16 + c.destinationOffset;
    for (TurnKernel kernel : kKernels) {
      if (!TurnKernelRuns(kernel)) continue;
      for (bool counterclockwise : {false, true}) {
        std::memset(destination, kUntouched, stride * c.width);
        TurnPixels(source.pixels.get(), source.layout, counterclockwise, destination, stride, kernel);
        const std::string what = std::string(NameOf(kernel)) +
                                 (counterclockwise ? ", counterclockwise, " : ", clockwise, ") +
                                 std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                                 std::to_string(c.bytesPerPixel);
        ExpectTurned(source, counterclockwise, destination, stride, stride * c.width, what);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(TurnPixels, TheFastestKernelRuns) {
  EXPECT_TRUE(TurnKernelRuns(FastestTurnKernel()));
  EXPECT_TRUE(TurnKernelRuns(TurnKernel::PixelByPixel));
}

} // namespace
} // namespace bitmap
} // namespace tessal
