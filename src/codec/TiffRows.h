// How the 8-bit TIFF readers turn a file's scanlines into rows: the checks
// that decide whether a file can be delivered safely, the grey map, and the
// row conversion. No libtiff here; the fields come from TiffReadFile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/PaletteMaps.h"
#include "codec/TiffCodec.h"

namespace tessal {
namespace codec {

enum class TiffRowKind {
  Grey,      // photometric 0 or 1: packed samples through the grey map
  Palette,   // photometric 3: packed indices through the colour map
  Rgb,       // photometric 2, or 6 decoded by libtiff's old-style JPEG codec
  Separated, // photometric 5: four bytes a pixel
};

// Why a file cannot be delivered as rows, in the order the checks run.
enum class TiffRefusal {
  None,
  BitsPerSample,   // above 8, or a depth the kind cannot be delivered with
  SamplesPerPixel, // not 1, 3 or 4, or too few for the kind
  MissingColorMap,
  YCbCr,           // YCbCr without old-style JPEG compression
  Photometric,     // a photometric interpretation no reader handles
  SeparatePlanes,  // samples of a pixel not contiguous
  ImageSize,       // width or height 0, or more than kMaxImageBytes of rows
  ShortScanline,   // scanlines too short for the conversion
};

struct TiffRowFormat {
  TiffRowKind kind = TiffRowKind::Grey;
  int bitsPerSample = 8;
  int fileSamples = 1; // samples per pixel in the scanline
  int rowSamples = 1;  // samples per pixel delivered
  size_t width = 0;
};

// The checks of the 8-bit readers, first refusal first: bits per sample
// above 8; samples per pixel other than 1, 3 or 4; the photometric
// interpretation (a palette needs its colour map, YCbCr old-style JPEG);
// then what the conversion of that kind needs: 1, 2, 4 or 8 bits and one
// sample for grey and palette files, 8 bits and at least three (separated:
// four) contiguous samples for the others; the image size; and scanlines
// long enough for the conversion.
TiffRefusal ClassifyTiff(const TiffFields& fields, TiffRowFormat* format);

// The grey map of a photometric 0 (min-is-white) or 1 (min-is-black) file,
// indexed by the raw sample: entry i = i x 255 / range for min-is-black and
// (range - i) x 255 / range for min-is-white, range = max - min, samples
// above range taken as range. A MinSampleValue and MaxSampleValue pair is
// used only when 0 <= min < max < 2^bits; otherwise the defaults 0 and
// 2^bits - 1 apply. All 2^bits entries are filled.
void BuildTiffGreyMap(uint16_t photometric, int bitsPerSample, uint16_t minSampleValue,
                      uint16_t maxSampleValue, unsigned char greyMap[256]);

// Converts one scanline into width x rowSamples bytes. Grey rows go through
// maps.red only.
void DecodeTiffRow(const TiffRowFormat& format, const PaletteMaps& maps, const unsigned char* scan,
                   unsigned char* row);

} // namespace codec
} // namespace tessal
