#include "codec/TiffRows.h"

#include <cstring>

#include "codec/ImageLimits.h"

namespace tessal {
namespace codec {
namespace {

bool IsPackedDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// Picks the kind from the photometric interpretation, or the refusal.
TiffRefusal KindOf(const TiffFields& f, TiffRowKind* kind) {
  switch (f.photometric) {
  case 0:
  case 1: *kind = TiffRowKind::Grey; return TiffRefusal::None;
  case 2: *kind = TiffRowKind::Rgb; return TiffRefusal::None;
  case 3:
    *kind = TiffRowKind::Palette;
    return f.hasColorMap ? TiffRefusal::None : TiffRefusal::MissingColorMap;
  case 5: *kind = TiffRowKind::Separated; return TiffRefusal::None;
  case 6:
    *kind = TiffRowKind::Rgb;
    return f.compression == 6 ? TiffRefusal::None : TiffRefusal::YCbCr;
  default: return TiffRefusal::Photometric;
  }
}

TiffRefusal CheckDepthAndSamples(TiffRowKind kind, const TiffFields& f) {
  switch (kind) {
  case TiffRowKind::Grey:
  case TiffRowKind::Palette:
    if (!IsPackedDepth(f.bitsPerSample)) return TiffRefusal::BitsPerSample;
    return f.samplesPerPixel == 1 ? TiffRefusal::None : TiffRefusal::SamplesPerPixel;
  case TiffRowKind::Rgb:
    if (f.bitsPerSample != 8) return TiffRefusal::BitsPerSample;
    return f.samplesPerPixel >= 3 ? TiffRefusal::None : TiffRefusal::SamplesPerPixel;
  case TiffRowKind::Separated:
    if (f.bitsPerSample != 8) return TiffRefusal::BitsPerSample;
    return f.samplesPerPixel == 4 ? TiffRefusal::None : TiffRefusal::SamplesPerPixel;
  }
  return TiffRefusal::None;
}

int RowSamplesOf(TiffRowKind kind) {
  switch (kind) {
  case TiffRowKind::Grey: return 1;
  case TiffRowKind::Separated: return 4;
  default: return 3;
  }
}

// Bytes of a scanline the conversion reads.
size_t ScanlineBytesNeeded(const TiffRowFormat& format) {
  return (format.width * format.fileSamples * format.bitsPerSample + 7) / 8;
}

} // namespace

TiffRefusal ClassifyTiff(const TiffFields& f, TiffRowFormat* format) {
  if (f.bitsPerSample > 8) return TiffRefusal::BitsPerSample;
  if (f.samplesPerPixel != 1 && f.samplesPerPixel != 3 && f.samplesPerPixel != 4)
    return TiffRefusal::SamplesPerPixel;
  TiffRowKind kind = TiffRowKind::Grey;
  TiffRefusal refusal = KindOf(f, &kind);
  if (refusal != TiffRefusal::None) return refusal;
  refusal = CheckDepthAndSamples(kind, f);
  if (refusal != TiffRefusal::None) return refusal;
  if (f.samplesPerPixel > 1 && f.planarConfig != 1) return TiffRefusal::SeparatePlanes;
  size_t bytes = 0;
  if (!ImageBytes(f.width, f.height, RowSamplesOf(kind), &bytes)) return TiffRefusal::ImageSize;
  format->kind = kind;
  format->bitsPerSample = f.bitsPerSample;
  format->fileSamples = f.samplesPerPixel;
  format->rowSamples = RowSamplesOf(kind);
  format->width = f.width;
  if (f.scanlineBytes < ScanlineBytesNeeded(*format)) return TiffRefusal::ShortScanline;
  return TiffRefusal::None;
}

void BuildTiffGreyMap(uint16_t photometric, int bitsPerSample, uint16_t minSampleValue,
                      uint16_t maxSampleValue, unsigned char greyMap[256]) {
  const int entries = 1 << bitsPerSample;
  int low = minSampleValue, high = maxSampleValue;
  if (!(low < high && high < entries)) {
    low = 0;
    high = entries - 1;
  }
  const int range = high - low;
  for (int i = 0; i < entries; ++i) {
    const int v = i < range ? i : range;
    const int level = photometric == 0 ? range - v : v;
    greyMap[i] = static_cast<unsigned char>(level * 255 / range);
  }
}

void DecodeTiffRow(const TiffRowFormat& format, const PaletteMaps& maps, const unsigned char* scan,
                   unsigned char* row) {
  const size_t width = format.width;
  switch (format.kind) {
  case TiffRowKind::Grey:
  case TiffRowKind::Palette:
    ExpandIndexedRow(scan, format.bitsPerSample, width, maps, format.kind == TiffRowKind::Grey, row);
    return;
  case TiffRowKind::Rgb:
    if (format.fileSamples == 3) {
      std::memcpy(row, scan, width * 3);
      return;
    }
    for (size_t x = 0; x < width; ++x) std::memcpy(row + 3 * x, scan + format.fileSamples * x, 3);
    return;
  case TiffRowKind::Separated: std::memcpy(row, scan, width * 4); return;
  }
}

} // namespace codec
} // namespace tessal
