// Portable bitmap, greymap and pixmap files ("P1" to "P6") and the private
// raw variants "P7" (C, M, Y, K) and "P8" (lightness, hue and chroma codes)
// for the image libraries' readers and writers.
//
// Header: the magic, then width, height and (except "P1" and "P4") the
// maximum sample value as decimal numbers; "#" starts a comment that runs
// to the end of the line; blanks, tabs, carriage returns, line feeds and
// commas separate; the character that ends a number is consumed, so one
// separator after the last number precedes a raw raster. Raw samples are
// one byte when the maximum is below 256, else two, most significant first.
//
// Rows of 8 bits: every sample v of every variant becomes
// (v >> bitshift) x 255 / maxv, where maxv is the maximum halved bitshift
// times until it is at most 255, and 255 when v exceeds the maximum. Files
// with maximum 255 or 65535 read as their bytes (or high bytes).
// Rows of 16 bits: v x 65535 / maximum, 65535 above the maximum, so that
// files with maximum 65535 read as their samples.
#pragma once

#include <cstdint>
#include <cstdio>

#include <memory>

#include "codec/ImageFileProtocol.h"
#include "codec/OutputFile.h"

namespace tessal {
namespace codec {

struct PnmHeader {
  int type = 0; // the digit after "P"
  int width = 0;
  int height = 0;
  int holdmaxv = 0; // the maximum as written; 0 for "P1" and "P4"
  int maxv = 0;     // the maximum halved until it is at most 255
  int bitshift = 0; // how often it was halved
  int samplesPerPixel = 0;
};

// The number and bit reader of headers and plain rasters. `garbage` is set
// by any character that is neither a digit, a separator nor in a comment,
// and stays set until cleared; `truncated` by the end of the file before a
// number or bit.
class PnmScanner {
public:
  explicit PnmScanner(FILE* fp = nullptr) : fp_(fp) {}
  // The next number; 0 at the end of the file, INT_MAX when it overflows.
  int ReadNumber();
  // The next "0" or "1" of a plain bitmap; 0 at the end of the file.
  int ReadBit();

  bool garbage = false;
  bool truncated = false;

private:
  void SkipComment();
  FILE* fp_;
};

class PnmDecoder {
public:
  // Reads the header from the start of `fp`, which stays the caller's and
  // is read again by ReadRow. Types 1 to `highestType` are accepted; rows
  // have samples of `rowBits` (8 or 16). Ok; NotFormat (no "P" and digit
  // from 1 to the highest type); BadMaximum (below 1 or above 65535, or
  // stray characters before it); ImageSize (width or height 0, or more
  // than kMaxImageBytes of rows).
  FileStatus ReadHeader(FILE* fp, int highestType, int rowBits = 8);
  const PnmHeader& Header() const { return header_; }

  // The next row, width x samplesPerPixel samples. Whatever the status, the
  // row is filled: what the file lacks reads as white for bitmaps and 0
  // for samples. Ok; Garbage (stray characters in a plain raster, from then
  // on every plain row); Truncated (the file ended inside a plain or
  // raw-bits row); ShortRead (the file ended inside a raw row of samples).
  FileStatus ReadRow(void* row);

private:
  template <class Sample>
  FileStatus ReadRowOf(Sample* row);
  unsigned Scale(unsigned value) const;
  template <class Sample>
  FileStatus ReadPlainBits(Sample* row);
  template <class Sample>
  FileStatus ReadPlainSamples(Sample* row, size_t count);
  template <class Sample>
  FileStatus ReadRawBits(Sample* row);
  template <class Sample>
  FileStatus ReadRawBytes(Sample* row, size_t count);
  template <class Sample>
  FileStatus ReadRawPairs(Sample* row, size_t count);

  FILE* fp_ = nullptr;
  PnmScanner scanner_;
  PnmHeader header_;
  int rowBits_ = 8;
  unsigned white_ = 255; // the largest delivered sample
  uint16_t byteScale_[256] = {};
  bool identity_ = true; // one-byte samples with maximum 255 into rows of 8 bits
};

// Writes the raw header "P<type>\n<width> <height>\n<maximum>\n".
bool WritePnmHeader(FILE* fp, int type, int width, int height, int maximum = 255);

// The variant of rows of a colour: "P5" grey, "P6" RGB, "P7" CMYK, "P8"
// lightness-hue-chroma codes; 0 for none.
int PnmTypeOfColor(SampleColor color);

// "P1" to `highestType` (at most 8) as rows of 8 or 16 bits; grey for "P1",
// "P2", "P4", "P5", RGB for "P3", "P6", CMYK for "P7", lightness-hue-chroma
// codes for "P8". Refusals: CannotOpen and those of PnmDecoder, whose
// details are the width and height for ImageSize.
class PnmReadFile : public ImageFileReader {
public:
  PnmReadFile(int highestType, int rowBits = 8) : highestType_(highestType), rowBits_(rowBits) {}
  ~PnmReadFile() override { Close(); }
  PnmReadFile(const PnmReadFile&) = delete;
  PnmReadFile& operator=(const PnmReadFile&) = delete;

  FileStatus Open(const char* path) override;
  bool IsOpen() const override { return fp_ != nullptr; }
  FileStatus ReadRow(void* row) override;
  void Close() override;
  const PnmHeader& Header() const { return decoder_.Header(); }

private:
  int highestType_;
  int rowBits_;
  FILE* fp_ = nullptr;
  PnmDecoder decoder_;
};

// Raw "P5" to "P8" (PnmTypeOfColor), maximum 255 for rows of 8 bits and
// 65535, two bytes a sample most significant first, for 16. Refusals:
// CannotOpen; ColorSpace; BitsPerSample; Memory; HeaderWriteFailed; WriteFailed;
// Incomplete (a file finished before its last row is removed); CloseFailed.
class PnmWriteFile : public StreamImageWriter {
public:
  explicit PnmWriteFile(WriteTarget target) : StreamImageWriter(target) {}

  FileStatus StartImage(const ImageLayout& layout) override;
  FileStatus WriteRow(const void* row) override;

private:
  size_t samples_ = 0; // of a row
  int bits_ = 8;
  RowBlocks blocks_;
};

} // namespace codec
} // namespace tessal
