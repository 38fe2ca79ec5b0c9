// Which TIFF layouts the 8-bit readers deliver, the grey map's bounds, and
// the row conversion of packed grey and palette samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codec/TiffRows.h"

namespace tessal {
namespace codec {
namespace {

using Bytes = std::vector<unsigned char>;

// Starts from an uncompressed, interleaved image two rows high. A colour map is claimed only for
// photometric 3, the palette type, so palette cases pass until a test removes it.
TiffFields Fields(uint16_t photometric, uint16_t bits, uint16_t samples, uint32_t width = 4) {
  TiffFields f;
  f.width = width;
  f.height = 2;
  f.bitsPerSample = bits;
  f.samplesPerPixel = samples;
  f.photometric = photometric;
  f.compression = 1;
  f.planarConfig = 1;
  f.hasColorMap = photometric == 3;
  // Rounds the bits of a row up to whole bytes: 4 one-bit pixels give (4 + 7) / 8 = 1. The cast
  // comes first so that the product is not formed in 32 bits, where a width of 2^30 would wrap.
  f.scanlineBytes = (static_cast<size_t>(width) * samples * bits + 7) / 8;
  return f;
}

// Palette rows count three samples although the file stores one index a pixel, and four-sample RGB
// counts three because its extra sample is not delivered.
TEST(TiffClassify, DeliverableLayouts) {
  const struct {
    TiffFields fields;
    TiffRowKind kind;
    int rowSamples;
  } cases[] = {
      {Fields(0, 1, 1), TiffRowKind::Grey, 1},      {Fields(1, 2, 1), TiffRowKind::Grey, 1},
      {Fields(1, 8, 1), TiffRowKind::Grey, 1},      {Fields(3, 1, 1), TiffRowKind::Palette, 3},
      {Fields(3, 2, 1), TiffRowKind::Palette, 3},   {Fields(3, 8, 1), TiffRowKind::Palette, 3},
      {Fields(2, 8, 3), TiffRowKind::Rgb, 3},       {Fields(2, 8, 4), TiffRowKind::Rgb, 3},
      {Fields(5, 8, 4), TiffRowKind::Separated, 4},
  };
  for (const auto& c : cases) {
    TiffRowFormat format;
    StatusDetail detail;
    EXPECT_EQ(ClassifyTiff(c.fields, TiffReadOptions(), &format, &detail), FileStatus::Ok) << c.fields.photometric;
    EXPECT_EQ(format.kind, c.kind);
    EXPECT_EQ(format.rowSamples, c.rowSamples);
  }
  // The helper sets compression 1, so YCbCr is built apart from the table: 6 is delivered as RGB,
  // while 5 is refused in the next test.
  TiffFields ycbcr = Fields(6, 8, 3);
  ycbcr.compression = 6;
  TiffRowFormat format;
  StatusDetail detail;
  EXPECT_EQ(ClassifyTiff(ycbcr, TiffReadOptions(), &format, &detail), FileStatus::Ok);
  EXPECT_EQ(format.kind, TiffRowKind::Rgb);
}

TEST(TiffClassify, RefusalsComeInTheirOrder) {
  auto with = [](TiffFields f, auto change) {
    change(f);
    return f;
  };
  // An entry breaking two rules shows which check runs first. Width 2^30 fits an int, but three
  // samples over two rows come to 6 * 2^30 bytes. The last entry needs 4 * 4 = 16 bytes a row and
  // claims 12.
  const struct {
    TiffFields fields;
    FileStatus refusal;
  } cases[] = {
      {Fields(1, 16, 1), FileStatus::BitsPerSample},
      {Fields(1, 16, 2), FileStatus::BitsPerSample}, // depth is checked before samples
      {Fields(1, 8, 2), FileStatus::SamplesPerPixel},
      {with(Fields(3, 8, 1), [](TiffFields& f) { f.hasColorMap = false; }), FileStatus::MissingColorMap},
      {with(Fields(6, 8, 3), [](TiffFields& f) { f.compression = 5; }), FileStatus::YCbCr},
      {Fields(4, 1, 1), FileStatus::Photometric},
      {Fields(8, 8, 3), FileStatus::Photometric},
      {Fields(1, 3, 1), FileStatus::BitsPerSample},
      {Fields(2, 4, 3), FileStatus::BitsPerSample},  // RGB needs 8-bit samples
      {Fields(2, 8, 1), FileStatus::SamplesPerPixel}, // RGB needs three samples
      {Fields(5, 8, 3), FileStatus::SamplesPerPixel}, // CMYK needs four
      {Fields(1, 8, 3), FileStatus::SamplesPerPixel},
      {with(Fields(2, 8, 3), [](TiffFields& f) { f.planarConfig = 2; }), FileStatus::SeparatePlanes},
      {Fields(2, 8, 3, 0), FileStatus::ImageSize},
      {with(Fields(2, 8, 3), [](TiffFields& f) { f.height = 0; }), FileStatus::ImageSize},
      {Fields(2, 8, 3, 1u << 30), FileStatus::ImageSize},
      // One grey row of 2^31 pixels is within the byte limit, but its width
      // does not fit an int.
      {with(Fields(1, 8, 1, 1u << 31), [](TiffFields& f) { f.height = 1; }), FileStatus::ImageSize},
      {with(Fields(2, 8, 4), [](TiffFields& f) { f.scanlineBytes = 12; }), FileStatus::ShortScanline},
  };
  for (const auto& c : cases) {
    TiffRowFormat format;
    StatusDetail detail;
    EXPECT_EQ(ClassifyTiff(c.fields, TiffReadOptions(), &format, &detail), c.refusal)
        << "photometric " << c.fields.photometric << ", " << c.fields.bitsPerSample << " bits, "
        << c.fields.samplesPerPixel << " samples";
  }
}

// Photometric 1 puts black at sample 0 and photometric 0 puts white there, so maps for 0 run
// downwards. The factors are 255 / 15 = 17 and 255 / 3 = 85, both exact, so no rounding enters.
TEST(TiffGreyMap, DefaultRangesGiveTheFullScale) {
  uint16_t map[256];
  BuildTiffGreyMap(1, 1, 0, 1, 8, map);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 255);
  BuildTiffGreyMap(0, 1, 0, 1, 8, map);
  EXPECT_EQ(map[0], 255);
  EXPECT_EQ(map[1], 0);
  BuildTiffGreyMap(1, 4, 0, 15, 8, map);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(map[i], 17 * i);
  BuildTiffGreyMap(1, 2, 0, 3, 8, map);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(map[i], 85 * i);
  BuildTiffGreyMap(0, 8, 0, 255, 8, map);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(map[i], 255 - i);
}

// A range is unusable when its ends are equal or reversed, or when the high end exceeds the
// largest sample, as 16 and 300 do for 4 bits, whose largest is 15.
TEST(TiffGreyMap, UnusableRangesFallBackToTheDefaultsAndFillEveryEntry) {
  const struct {
    int bits;
    uint16_t low, high;
  } unusable[] = {{8, 10, 10}, {8, 200, 100}, {4, 0, 16}, {4, 0, 300}, {1, 1, 1}, {8, 0, 0}};
  for (const auto& c : unusable) {
    uint16_t map[256], reference[256];
    // A marker, so that an entry left unwritten shows up against the reference. Only the 2^bits
    // entries a sample can index are compared.
    std::fill(map, map + 256, 7);
    BuildTiffGreyMap(1, c.bits, c.low, c.high, 8, map);
    BuildTiffGreyMap(1, c.bits, 0, static_cast<uint16_t>((1 << c.bits) - 1), 8, reference);
    EXPECT_TRUE(std::equal(map, map + (1 << c.bits), reference)) << c.low << ".." << c.high;
  }
  // A usable range above 0: samples beyond the range read as its end.
  uint16_t map[256];
  // The expected values scale by the span, 200 - 100 = 100, with nothing taken off the sample
  // first: 50 gives 12750 / 100 = 127, and 100 already gives 255.
  BuildTiffGreyMap(1, 8, 100, 200, 8, map);
  EXPECT_EQ(map[50], 50 * 255 / 100);
  EXPECT_EQ(map[100], 255);
  EXPECT_EQ(map[255], 255);
  BuildTiffGreyMap(0, 8, 100, 200, 8, map);
  EXPECT_EQ(map[0], 255);
  EXPECT_EQ(map[255], 0);
}

TEST(TiffRows, PackedSamplesAreTakenMostSignificantFirst) {
  PaletteMaps maps;
  // Grey rows are looked up in the red map, so one set of maps serves both kinds below.
  uint16_t* grey = maps.red;
  uint16_t* green = maps.green;
  uint16_t* blue = maps.blue;
  // The maps differ so that a swapped channel shows. The casts wrap at 256, as 3 * 100 = 300
  // becomes 44, which keeps each entry within a row's byte.
  for (int i = 0; i < 256; ++i) {
    grey[i] = static_cast<unsigned char>(i * 3);
    green[i] = static_cast<unsigned char>(i + 100);
    blue[i] = static_cast<unsigned char>(200 - i);
  }
  // Below 8 bits, five pixels leave the last byte partly used. 0xA8 is 10101 and three padding
  // bits; 0x1B is 00 01 10 11, and the top two bits of 0x80 give the fifth index, 2.
  const struct {
    int bits;
    Bytes scan;
    Bytes indices; // five pixels
  } cases[] = {
      {1, {0xA8}, {1, 0, 1, 0, 1}},
      {2, {0x1B, 0x80}, {0, 1, 2, 3, 2}},
      {4, {0x12, 0x34, 0x50}, {1, 2, 3, 4, 5}},
      {8, {9, 8, 7, 6, 5}, {9, 8, 7, 6, 5}},
  };
  for (const auto& c : cases) {
    TiffRowFormat format;
    format.bitsPerSample = c.bits;
    format.width = 5;
    format.kind = TiffRowKind::Grey;
    Bytes row(5);
    DecodeTiffRow(format, maps, c.scan.data(), row.data());
    for (int x = 0; x < 5; ++x) EXPECT_EQ(row[x], grey[c.indices[x]]) << c.bits << " bits, pixel " << x;
    format.kind = TiffRowKind::Palette;
    format.rowSamples = 3;
    Bytes rgb(15);
    DecodeTiffRow(format, maps, c.scan.data(), rgb.data());
    for (int x = 0; x < 5; ++x) {
      const unsigned char i = c.indices[x];
      EXPECT_EQ(Bytes(rgb.begin() + 3 * x, rgb.begin() + 3 * x + 3), (Bytes{static_cast<uint8_t>(grey[i]), static_cast<uint8_t>(green[i]), static_cast<uint8_t>(blue[i])}))
          << c.bits << " bits, pixel " << x;
    }
  }
}

TEST(TiffRows, InterleavedSamplesAreCopiedWithoutAFourth) {
  const PaletteMaps none = {};
  TiffRowFormat format;
  format.kind = TiffRowKind::Rgb;
  // The scan line advances four samples a pixel and the row three, so each 99 is passed over.
  format.fileSamples = 4;
  format.rowSamples = 3;
  format.width = 2;
  const Bytes scan = {1, 2, 3, 99, 4, 5, 6, 99};
  Bytes row(6);
  DecodeTiffRow(format, none, scan.data(), row.data());
  EXPECT_EQ(row, (Bytes{1, 2, 3, 4, 5, 6}));
  format.kind = TiffRowKind::Separated;
  format.rowSamples = 4;
  Bytes cmyk(8);
  DecodeTiffRow(format, none, scan.data(), cmyk.data());
  EXPECT_EQ(cmyk, scan);
}

} // namespace
} // namespace codec
} // namespace tessal
