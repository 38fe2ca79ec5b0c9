// Every bitmap entry point on fuzzed headers and pixels. Besides the
// sanitizers it checks the documented contracts: a refused header leaves
// buffer and header unchanged; point operations change only bytes 0..2 of
// a pixel (byte 3 of 32-bit pixels and the padding stay) and never the
// header; the placeholders change nothing; nothing is printed on standard
// output.
#include <cstdint>
#include <cstring>
#include <vector>

#include "BitmapInput.h"
#include "FuzzSupport.h"
#include "bitmap/BitmapLayout.h"
#include "tessal.h"

using namespace tessal;

namespace {

enum class Kind { Point, Placeholder, Geometry };

struct EntryPoint {
  TessalBitmapEntryPoint call;
  Kind kind;
};

const EntryPoint kEntryPoints[] = {
    {AutoACE, Kind::Point},         {AutoLACE_Ivro_Ivro, Kind::Point}, {AutoLACE_Ivro_Kesk, Kind::Point},
    {SoftGlow, Kind::Point},        {ColorHue, Kind::Point},           {ColorSaturation, Kind::Point},
    {ColorTemperature, Kind::Point}, {FadeRestore, Kind::Point},       {ConvertToGrayscale, Kind::Point},
    {Antique, Kind::Point},         {Sepia, Kind::Point},              {Litho, Kind::Point},
    {Solarize, Kind::Point},        {Metallic, Kind::Point},           {Posterize, Kind::Point},
    {Oilify, Kind::Placeholder},    {MirrorHorizontal, Kind::Geometry}, {MirrorVertical, Kind::Geometry},
};
constexpr size_t kWithInt = 2; // Rotate, RotateFlip after the table

// Bytes outside the colour bytes of the pixels: byte 3 of 32-bit pixels and
// the padding after each row. True when the operation left them all.
bool OnlyColourBytesChanged(const fuzz::FuzzBitmap& b, const std::vector<BYTE>& before,
                            const bitmap::BitmapLayout& layout) {
  for (size_t y = 0; y < layout.height; ++y) {
    const size_t row = y * layout.stride;
    for (size_t i = 0; i < layout.stride && row + i < b.pixels.size(); ++i) {
      const bool colour = i < layout.width * layout.bytesPerPixel && i % layout.bytesPerPixel < 3;
      if (!colour && b.pixels[row + i] != before[row + i]) return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const uint8_t which = in.Byte();
  const int value = static_cast<int>(in.Word());
  fuzz::FuzzBitmap b(in);
  const BITMAPINFO header = b.info;
  const std::vector<BYTE> before = b.pixels;
  bitmap::BitmapLayout layout;
  const bitmap::BitmapCheck check = bitmap::DescribeBitmap(b.data(), &b.info, &layout);

  const size_t count = sizeof kEntryPoints / sizeof kEntryPoints[0] + kWithInt;
  const size_t index = which % count;
  Kind kind = Kind::Geometry;
  if (index < count - kWithInt) {
    kind = kEntryPoints[index].kind;
    kEntryPoints[index].call(b.data(), &b.info);
  } else if (index == count - kWithInt) {
    // Quarter turns mostly, any angle sometimes.
    const int angles[] = {90, 180, 270, -90, 0, 360, value};
    Rotate(angles[static_cast<unsigned>(value) % 7], b.data(), &b.info);
  } else {
    kind = Kind::Placeholder;
    RotateFlip(value, b.data(), &b.info);
  }

  const bool headerKept = std::memcmp(&header, &b.info, sizeof header) == 0;
  if (check == bitmap::BitmapCheck::Malformed) {
    fuzz::Require(headerKept && b.pixels == before, "a refused bitmap is left as it was");
  } else if (kind == Kind::Placeholder) {
    fuzz::Require(headerKept && b.pixels == before, "a placeholder changes nothing");
  } else if (kind == Kind::Point) {
    fuzz::Require(headerKept, "a point operation keeps the header");
    if (check == bitmap::BitmapCheck::Valid)
      fuzz::Require(OnlyColourBytesChanged(b, before, layout), "a point operation changes only bytes 0..2");
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
