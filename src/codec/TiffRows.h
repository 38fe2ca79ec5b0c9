// How the TIFF readers turn a file's scanlines into rows: the checks that
// decide whether a file can be delivered safely, the grey map, and the row
// conversion. No libtiff here; the fields come from TiffReadFile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/ImageFileProtocol.h"
#include "codec/PaletteMaps.h"

namespace tessal {
namespace codec {

// The fields of a directory that the readers act on, as stored
// (MinSampleValue and MaxSampleValue with libtiff's defaults; resolutions 0
// when absent).
struct TiffFields {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitsPerSample = 0;
  uint16_t samplesPerPixel = 0;
  uint16_t photometric = 0;
  uint16_t compression = 0;
  uint16_t planarConfig = 0;
  uint16_t minSampleValue = 0;
  uint16_t maxSampleValue = 0;
  uint16_t resolutionUnit = 0; // 1 none, 2 inch, 3 centimetre
  float xResolution = 0;
  float yResolution = 0;
  bool hasColorMap = false;
  bool tiled = false;
  size_t scanlineBytes = 0;
};

// What a library takes from TIFF files.
struct TiffReadOptions {
  // 8: samples of at most 8 bits, delivered as bytes. 16: grey, RGB and
  // separated samples of 16 bits are delivered as 16-bit values as well.
  int maxBitsPerSample = 8;
  // False: SamplesPerPixel must be 1, 3 or 4. True: grey and RGB pixels
  // may carry further samples (alpha), which are skipped.
  bool extraSamples = false;
  // libtiff's error handler is always switched off; its warning handler
  // too when this is set. Both are process-wide and stay off.
  bool silenceWarnings = false;
};

enum class TiffRowKind {
  Grey,      // photometric 0 or 1: packed samples through the grey map, or 16-bit samples
  Palette,   // photometric 3: packed indices through the colour map
  Rgb,       // photometric 2, or 6 decoded by libtiff's old-style JPEG codec
  Separated, // photometric 5: four samples a pixel
};

struct TiffRowFormat {
  TiffRowKind kind = TiffRowKind::Grey;
  int bitsPerSample = 8; // in the file
  int fileSamples = 1;   // samples per pixel in the scanline
  int rowSamples = 1;    // samples per pixel delivered
  int rowBits = 8;       // bits per delivered sample: 8 or 16
  bool invert = false;   // 16-bit white-is-zero: deliver 65535 - v
  size_t width = 0;
};

// The checks, first refusal first: bits per sample above the options'
// maximum (BitsPerSample); samples per pixel other than 1, 3 or 4 unless
// extra samples are taken (SamplesPerPixel); the photometric interpretation
// (Photometric; a palette needs its colour map, MissingColorMap; YCbCr
// old-style JPEG, YCbCr); then what the conversion of that kind needs: 1,
// 2, 4 or 8 bits, or 16 for grey, and one sample (grey: at least one) for
// grey and palette files, 8 or 16 bits and at least three (separated:
// four) for the others; contiguous samples (SeparatePlanes); strips, not
// tiles (Tiled: their rows cannot be read one by one); the image
// size (ImageSize); scanlines long enough for the conversion
// (ShortScanline). The details are the values refused.
FileStatus ClassifyTiff(const TiffFields& fields, const TiffReadOptions& options, TiffRowFormat* format,
                        StatusDetail* detail);

// The grey map of a photometric 0 (min-is-white) or 1 (min-is-black) file
// of at most 8 bits, indexed by the raw sample: entry i = i x top / range
// for min-is-black and (range - i) x top / range for min-is-white, range =
// max - min, samples above range taken as range, top 255 for rows of 8 bits
// and 65535 for 16. A MinSampleValue and MaxSampleValue pair is used only
// when 0 <= min < max < 2^bits; otherwise the defaults 0 and 2^bits - 1
// apply. All 2^bits entries are filled.
void BuildTiffGreyMap(uint16_t photometric, int bitsPerSample, uint16_t minSampleValue, uint16_t maxSampleValue,
                      int rowBits, uint16_t greyMap[256]);

// Converts one scanline into width x rowSamples samples of rowBits. Grey
// rows of up to 8 bits go through maps.red only.
void DecodeTiffRow(const TiffRowFormat& format, const PaletteMaps& maps, const unsigned char* scan, void* row);

} // namespace codec
} // namespace tessal
