// Uncompressed Windows bitmap files for the image libraries' readers and
// writers: header parsing with the palette, row access by absolute file
// offset (bottom-up or top-down alike), row decoding; header and row
// encoding for the writers. All values little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <memory>

#include "codec/ImageFileProtocol.h"
#include "codec/OutputFile.h"
#include "codec/PaletteMaps.h"

namespace tessal {
namespace codec {

struct BmpHeader {
  // As stored. The 12-byte core header has 16-bit width and height and no
  // compression, image size, densities or colour counts (all 0 here).
  uint32_t bfSize = 0;
  uint32_t bfOffBits = 0;
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;

  // Derived.
  bool coreHeader = false;
  int width = 0;
  int height = 0;        // |biHeight|
  bool bottomUp = false; // a positive height stores the bottom row first
  size_t storedRowBytes = 0;
  int paletteEntries = 0; // entries read into the maps
  bool grey = false;      // every palette entry read has red = green = blue
};

// Reads the header from the start of `fp`. The header sizes: 12 is the core
// header; 40 and above (64, 108, 124, ...) are the information header
// followed by fields that are skipped. For 1, 4 and 8 bits the palette is
// read into `maps`: at most min(colours used, or 2^depth when 0, 2^depth,
// 256) entries (blue, green, red and, except under the core header, one
// reserved byte); the other entries repeat the first, so that indices
// beyond the palette read as its entry 0. Ok; NotFormat (no "BM",
// or the file ends inside the header or palette); HeaderSize (not 12, and
// below 40); Compressed; BitsPerSample (not 1, 4, 8 or 24); ImageSize
// (width or height 0 or less, or more than kMaxImageBytes of rows).
FileStatus ReadBmpHeader(FILE* fp, BmpHeader* header, PaletteMaps* maps);

// Reads the stored row of image row `row` (0 = top) into `stored`.
bool ReadBmpStoredRow(FILE* fp, const BmpHeader& header, int row, unsigned char* stored);

// Decodes a stored row into one byte (grey: the palette's red) or three
// (red, green, blue) a pixel.
void DecodeBmpRow(const BmpHeader& header, const PaletteMaps& maps, bool greyRows,
                  const unsigned char* stored, unsigned char* row);

// Bytes of a stored row of 24- or 8-bit pixels, padded to 4 bytes.
size_t BmpStoredRowBytes(int width, int bitsPerPixel);

struct BmpWriteLayout {
  int width = 0;
  int32_t storedHeight = 0; // negative: rows stored top-down
  int bitsPerPixel = 24;    // 24, or 8 with a 256-entry grey palette
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
};

// Offset of the pixel rows: 54, or 1078 with the grey palette.
uint32_t BmpPixelOffset(int bitsPerPixel);

// Writes the 54-byte header (information header of 40 bytes) and, for 8
// bits, the palette (i, i, i, 0). False on a short write.
bool WriteBmpHeader(FILE* fp, const BmpWriteLayout& layout);

// One image row (one or three samples a pixel) as a stored row: red, green,
// blue turned into blue, green, red, then zero padding.
void EncodeBmpRow(const unsigned char* row, int samples, int width, unsigned char* stored,
                  size_t storedBytes);

// 1-, 4-, 8- and 24-bit uncompressed bitmaps as rows of 8 bits: grey when
// every palette entry read is grey, RGB otherwise; densities in pixels per
// metre. Refusals: CannotOpen; Memory; those of ReadBmpHeader, with the
// header size, the bit count or the width and height as details; ShortRead
// for a row the file does not hold.
class BmpReadFile : public ImageFileReader {
public:
  BmpReadFile() = default;
  ~BmpReadFile() override { Close(); }
  BmpReadFile(const BmpReadFile&) = delete;
  BmpReadFile& operator=(const BmpReadFile&) = delete;

  FileStatus Open(const char* path) override;
  bool IsOpen() const override { return fp_ != nullptr; }
  FileStatus StartImage(int index) override;
  FileStatus ReadRow(void* row) override;
  void Close() override;
  const BmpHeader& Header() const { return header_; }

private:
  FILE* fp_ = nullptr;
  BmpHeader header_;
  PaletteMaps maps_ = {};
  std::unique_ptr<unsigned char[]> stored_;
  int nextRow_ = 0;
};

// 24-bit (RGB) or 8-bit grey-palette (grey) bitmaps, stored top-down or
// bottom-up, with the layout's densities taken as pixels per metre.
// Refusals: CannotOpen; ColorSpace; BitsPerSample; ImageSize (rows the
// header's 32-bit sizes cannot hold); Memory; HeaderWriteFailed;
// WriteFailed; Incomplete (a file finished before its last row is removed);
// CloseFailed.
class BmpWriteFile : public StreamImageWriter {
public:
  BmpWriteFile(WriteTarget target, bool bottomUp) : StreamImageWriter(target), bottomUp_(bottomUp) {}

  FileStatus StartImage(const ImageLayout& layout) override;
  FileStatus WriteRow(const void* row) override;

private:
  bool bottomUp_;
  ImageLayout layout_;
  size_t storedRowBytes_ = 0;
  RowBlocks blocks_;
};

} // namespace codec
} // namespace tessal
