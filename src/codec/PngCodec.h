// PNG decoding and encoding over libpng for the export stand-in's importer
// and exporter.
//
// libpng reports a fatal error by a longjmp to the jump buffer of the call
// that entered it; every call here arms its own, so a library error makes
// that call return false with the library's text kept (Message) and
// releases the library objects. The FILE streams belong to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tessal {
namespace codec {

// Rows as exchanged: 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA)
// samples of 8 or 16 bits, 16-bit samples stored most significant byte
// first, as in the file.
struct PngImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;
  int bitDepth = 0;
  double xDotsPerInch = 0; // 0 when the file gives no physical size
  double yDotsPerInch = 0;
};

struct PngDecoderState;
struct PngEncoderState;

class PngDecoder {
public:
  PngDecoder();
  ~PngDecoder();
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  // Reads the signature and the header. Palettes are expanded to RGB,
  // transparency chunks to an alpha channel and grey of 1, 2 or 4 bits to
  // 8 bits; the info describes the rows so delivered.
  bool ReadHeader(FILE* fp);
  const PngImageInfo& Info() const { return info_; }
  // Decodes the whole image (interlaced or not) into `pixels`, rows of
  // `rowBytes` bytes each, and finishes; the decoder is released either way.
  bool ReadImage(unsigned char* pixels, size_t rowBytes);
  const char* Message() const;

private:
  PngDecoderState* state_;
  PngImageInfo info_;
};

class PngEncoder {
public:
  PngEncoder();
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // Writes the header (non-interlaced, the physical size when the
  // resolutions are positive) for rows described by `info`.
  bool Start(FILE* fp, const PngImageInfo& info);
  bool WriteRow(const unsigned char* row);
  // Writes the end of the file and releases the encoder.
  bool Finish();
  const char* Message() const;

private:
  PngEncoderState* state_;
};

} // namespace codec
} // namespace tessal
