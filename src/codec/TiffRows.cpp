/*
 * Decides from a directory's fields whether its scanlines can be converted, and then converts them
 * one at a time. ClassifyTiff runs first and records its verdict in a TiffRowFormat, and
 * DecodeTiffRow relies on that record without checking it again. Grey samples of up to 8 bits are
 * scaled and inverted by a table that BuildTiffGreyMap fills beforehand, while 16-bit samples are
 * copied or inverted directly. No state is kept between calls.
 */
#include "codec/TiffRows.h"

#include <cstring>

#include "codec/ImageLimits.h"

namespace tessal {
namespace codec {
namespace {

bool IsPackedDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// Picks the kind from the photometric interpretation, or the refusal.
FileStatus KindOf(const TiffFields& f, TiffRowKind* kind) {
  switch (f.photometric) {
  case 0:
  case 1: *kind = TiffRowKind::Grey; return FileStatus::Ok;
  case 2: *kind = TiffRowKind::Rgb; return FileStatus::Ok;
  case 3:
    *kind = TiffRowKind::Palette;
    return f.hasColorMap ? FileStatus::Ok : FileStatus::MissingColorMap;
  case 5: *kind = TiffRowKind::Separated; return FileStatus::Ok;
  case 6:
    *kind = TiffRowKind::Rgb;
    return f.compression == 6 ? FileStatus::Ok : FileStatus::YCbCr;
  default: return FileStatus::Photometric;
  }
}

// A depth that passes the options' maximum can still fail here: 12 bits under a maximum of 16 is
// neither packed nor wide, so it is refused.
FileStatus CheckDepthAndSamples(TiffRowKind kind, const TiffFields& f, const TiffReadOptions& options) {
  const int bits = f.bitsPerSample, samples = f.samplesPerPixel;
  const bool wide = bits == 16 && options.maxBitsPerSample >= 16;
  const bool extra = options.extraSamples;
  switch (kind) {
  case TiffRowKind::Grey:
    if (!IsPackedDepth(bits) && !wide) return FileStatus::BitsPerSample;
    return samples == 1 || (extra && samples > 1) ? FileStatus::Ok : FileStatus::SamplesPerPixel;
  case TiffRowKind::Palette:
    if (!IsPackedDepth(bits)) return FileStatus::BitsPerSample;
    return samples == 1 ? FileStatus::Ok : FileStatus::SamplesPerPixel;
  case TiffRowKind::Rgb:
    if (bits != 8 && !wide) return FileStatus::BitsPerSample;
    // A fourth sample passes even without extraSamples; CopySamples then steps over it.
    return samples >= 3 ? FileStatus::Ok : FileStatus::SamplesPerPixel;
  case TiffRowKind::Separated:
    if (bits != 8 && !wide) return FileStatus::BitsPerSample;
    return samples == 4 || (extra && samples > 4) ? FileStatus::Ok : FileStatus::SamplesPerPixel;
  }
  return FileStatus::Ok;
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
  // Rounds up to whole bytes: 10 pixels of one 1-bit sample need (10 + 7) / 8 = 2 bytes. Widening
  // the factors to size_t keeps the product from being computed in int.
  return (format.width * static_cast<size_t>(format.fileSamples) * static_cast<size_t>(format.bitsPerSample) + 7) /
         8;
}

// Copies the first `taken` of every `stride` samples.
template <class Sample>
void CopySamples(const Sample* scan, size_t width, int stride, int taken, bool invert, Sample* row) {
  // Whole rows can be copied only when no sample is dropped or inverted; memcpy also requires that
  // scan and row do not overlap.
  if (stride == taken && !invert) {
    std::memcpy(row, scan, width * static_cast<size_t>(taken) * sizeof(Sample));
    return;
  }
  for (size_t x = 0; x < width; ++x, scan += stride, row += taken)
    for (int c = 0; c < taken; ++c) row[c] = invert ? static_cast<Sample>(~scan[c]) : scan[c];
}

} // namespace

FileStatus ClassifyTiff(const TiffFields& f, const TiffReadOptions& options, TiffRowFormat* format,
                        StatusDetail* detail) {
  if (f.bitsPerSample > options.maxBitsPerSample) {
    *detail = Numbers(f.bitsPerSample);
    return FileStatus::BitsPerSample;
  }
  if (!options.extraSamples && f.samplesPerPixel != 1 && f.samplesPerPixel != 3 && f.samplesPerPixel != 4) {
    *detail = Numbers(f.samplesPerPixel);
    return FileStatus::SamplesPerPixel;
  }
  TiffRowKind kind = TiffRowKind::Grey;
  FileStatus status = KindOf(f, &kind);
  if (status == FileStatus::Ok) status = CheckDepthAndSamples(kind, f, options);
  // Plane layout matters only with several samples a pixel, so a single-sample file passes
  // whatever its planarConfig.
  if (status == FileStatus::Ok && f.samplesPerPixel > 1 && f.planarConfig != 1) status = FileStatus::SeparatePlanes;
  if (status == FileStatus::Ok && f.tiled) status = FileStatus::Tiled;
  switch (status) {
  case FileStatus::Ok: break;
  case FileStatus::Photometric: *detail = Numbers(f.photometric); return status;
  case FileStatus::BitsPerSample: *detail = Numbers(f.bitsPerSample); return status;
  case FileStatus::SamplesPerPixel: *detail = Numbers(f.samplesPerPixel); return status;
  default: *detail = StatusDetail(); return status;
  }
  // The format is written only once these checks pass, but the size and scanline refusals below
  // leave it filled, so only an Ok status makes it usable.
  format->kind = kind;
  format->bitsPerSample = f.bitsPerSample;
  format->fileSamples = f.samplesPerPixel;
  format->rowSamples = RowSamplesOf(kind);
  format->rowBits = f.bitsPerSample > 8 ? 16 : 8;
  // Inversion at lower depths belongs to the grey map; setting the flag for 16 bits alone avoids
  // doing it twice.
  format->invert = kind == TiffRowKind::Grey && format->rowBits == 16 && f.photometric == 0;
  format->width = f.width;
  size_t bytes = 0;
  // Only the verdict is used, not the byte count. 16-bit RGB is checked at 3 x 2 = 6 bytes a
  // pixel.
  if (!ImageBytes(f.width, f.height, format->rowSamples * (format->rowBits / 8), &bytes)) {
    *detail = Numbers(f.width, f.height);
    return FileStatus::ImageSize;
  }
  if (f.scanlineBytes < ScanlineBytesNeeded(*format)) {
    *detail = StatusDetail();
    return FileStatus::ShortScanline;
  }
  return FileStatus::Ok;
}

// bitsPerSample must be 1 to 8: more would overrun the 256 entries, and 0 would make the range,
// which is the divisor, zero.
void BuildTiffGreyMap(uint16_t photometric, int bitsPerSample, uint16_t minSampleValue, uint16_t maxSampleValue,
                      int rowBits, uint16_t greyMap[256]) {
  const int entries = 1 << bitsPerSample;
  const long top = rowBits > 8 ? 65535 : 255;
  int low = minSampleValue, high = maxSampleValue;
  if (!(low < high && high < entries)) {
    low = 0;
    high = entries - 1;
  }
  const int range = high - low;
  for (int i = 0; i < entries; ++i) {
    const int v = i < range ? i : range;
    // For 2-bit min-is-white with the default limits, range is 3, so sample 1 gives level 2 and 2
    // x 255 / 3 = 170.
    const long level = photometric == 0 ? range - v : v;
    greyMap[i] = static_cast<uint16_t>(level * top / range);
  }
}

void DecodeTiffRow(const TiffRowFormat& format, const PaletteMaps& maps, const unsigned char* scan, void* row) {
  const size_t width = format.width;
  if (format.kind == TiffRowKind::Grey || format.kind == TiffRowKind::Palette) {
    if (format.bitsPerSample <= 8) {
      ExpandIndexedRow(scan, format.bitsPerSample, format.fileSamples, width, maps,
                       format.kind == TiffRowKind::Grey, 8, row);
      return;
    }
  }
  // Reached by RGB and separated rows and by 16-bit grey. The 16-bit path reads scan as host-order
  // uint16_t, so both buffers must be aligned for that type.
  if (format.rowBits > 8)
    CopySamples(reinterpret_cast<const uint16_t*>(scan), width, format.fileSamples, format.rowSamples,
                format.invert, static_cast<uint16_t*>(row));
  else
    CopySamples(scan, width, format.fileSamples, format.rowSamples, false, static_cast<unsigned char*>(row));
}

} // namespace codec
} // namespace tessal
