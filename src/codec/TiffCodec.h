// TIFF file access over libtiff for the image libraries' readers and
// writers: open, read the fields a reader decides on, read scanlines and
// the colour map; create a file, set its tags, write strips.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/PaletteMaps.h"

struct tiff; // libtiff's file handle

namespace tessal {
namespace codec {

// Switches libtiff's error handler off for the whole process and for good:
// readers report a refused file by their own message.
void SilenceTiffErrors();

// The fields of the current directory that the readers act on, as stored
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
  float xResolution = 0;
  float yResolution = 0;
  bool hasColorMap = false;
  size_t scanlineBytes = 0;
};

class TiffReadFile {
public:
  TiffReadFile() : tif_(nullptr) {}
  ~TiffReadFile() { Close(); }
  TiffReadFile(const TiffReadFile&) = delete;
  TiffReadFile& operator=(const TiffReadFile&) = delete;

  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return tif_ != nullptr; }

  TiffFields ReadFields() const;
  // The high bytes of the first `count` (at most 256) colour-map entries;
  // false when the file has no colour map.
  bool ReadColorMapHighBytes(int count, const PaletteMaps& maps) const;
  // Scanline `row`, sample plane 0, into `buffer` of scanlineBytes bytes.
  bool ReadScanline(void* buffer, uint32_t row);

private:
  ::tiff* tif_;
};

// Tag numbers the writers set.
enum TiffTag : uint32_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagFillOrder = 266,
  kTagDocumentName = 269,
  kTagImageDescription = 270,
  kTagOrientation = 274,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagPlanarConfig = 284,
  kTagResolutionUnit = 296,
};

class TiffWriteFile {
public:
  TiffWriteFile() : tif_(nullptr) {}
  ~TiffWriteFile() { Close(); }
  TiffWriteFile(const TiffWriteFile&) = delete;
  TiffWriteFile& operator=(const TiffWriteFile&) = delete;

  bool Open(const char* path);
  // Writes the directory and closes the file.
  void Close();
  bool IsOpen() const { return tif_ != nullptr; }

  // Each takes the value type libtiff stores for that tag: 32-bit for the
  // image size and RowsPerStrip, 16-bit for the other numbers.
  bool SetUInt32(TiffTag tag, uint32_t value);
  bool SetUInt16(TiffTag tag, uint16_t value);
  bool SetFloat(TiffTag tag, float value);
  bool SetText(TiffTag tag, const char* value);

  // Encodes `bytes` bytes as strip `strip`; false unless all were written.
  bool WriteStrip(uint32_t strip, const void* data, size_t bytes);

private:
  ::tiff* tif_;
};

} // namespace codec
} // namespace tessal
