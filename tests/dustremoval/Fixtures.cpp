/*
 * Builds the images the dust tests work on and looks inside them. Pixels are read as a copy from
 * the image's store, reached through an inherited accessor. New images go through MakeImage, which
 * allocates the store and fills it.
 */
#include "Fixtures.h"

namespace tessal {
namespace test {
namespace {

// Derives from an image class only to reach the inherited StoreOf.
class StoreAccess : public dustremoval::GRAYImage {
public:
  static dustremoval::ImageData* Of(dustremoval::Image& image) { return StoreOf(image); }
};

} // namespace

dustremoval::ImageData* StoreOfImage(dustremoval::Image& image) { return StoreAccess::Of(image); }

Bytes PixelsOf(dustremoval::Image& image) {
  dustremoval::ImageData* store = StoreOfImage(image);
  if (store == nullptr || store->data == nullptr) return {};
  return Bytes(store->data, store->data + store->ByteCount());
}

std::unique_ptr<dustremoval::Image> MakeImageWithSamples(int width, int height, int samples,
                                                         const Bytes& pixels) {
  // Counts other than 1 and 3 take the CMYK path with four samples, so pixels of another size give
  // null.
  if (samples == 1) return MakeImage<dustremoval::GRAYImage>(width, height, 1, pixels);
  if (samples == 3) return MakeImage<dustremoval::RGBImage>(width, height, 3, pixels);
  return MakeImage<dustremoval::CMYKImage>(width, height, 4, pixels);
}

Bytes Pattern(int width, int height, int samples, int seed) {
  Bytes b(static_cast<size_t>(width) * height * samples);
  // Wraps to a byte: with seed 0, sample 7 is 259 + 1 = 260, stored as 4.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 37 + seed * 101 + i / 7) & 0xFF);
  return b;
}

std::string ClassOf(dustremoval::Image* image) {
  if (dynamic_cast<dustremoval::RGBImage*>(image)) return "RGB";
  if (dynamic_cast<dustremoval::GRAYImage*>(image)) return "GRAY";
  if (dynamic_cast<dustremoval::CMYKImage*>(image)) return "CMYK";
  if (dynamic_cast<dustremoval::LHCImage*>(image)) return "LHC";
  return "?";
}

} // namespace test
} // namespace tessal
