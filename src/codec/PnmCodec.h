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
// Every sample v of every variant becomes (v >> bitshift) x 255 / maxv,
// where maxv is the maximum halved bitshift times until it is at most 255,
// and 255 when v exceeds the maximum. Files with maximum 255 or 65535 read
// as their bytes (or high bytes).
#pragma once

#include <cstdio>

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

enum class PnmStatus {
  Ok,
  NotPnm,     // no "P" and digit from 1 to the reader's highest type
  BadMaximum, // maximum below 1 or above 65535, or stray characters before it
  ImageSize,  // width or height 0, or more than kMaxImageBytes of rows
};

enum class PnmRowStatus {
  Ok,
  Garbage,   // stray characters in a plain raster (from then on every plain row)
  Truncated, // the file ended inside a plain or raw-bits row
  ShortRead, // the file ended inside a raw row of samples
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
  // is read again by ReadRow. Types 1 to `highestType` are accepted.
  PnmStatus ReadHeader(FILE* fp, int highestType);
  const PnmHeader& Header() const { return header_; }

  // The next row, width x samplesPerPixel bytes. Whatever the status, the
  // row is filled: what the file lacks reads as white for bitmaps and 0
  // for samples.
  PnmRowStatus ReadRow(unsigned char* row);

private:
  unsigned char Scale(unsigned value) const;
  PnmRowStatus ReadPlainBits(unsigned char* row);
  PnmRowStatus ReadPlainSamples(unsigned char* row, size_t count);
  PnmRowStatus ReadRawBits(unsigned char* row);
  PnmRowStatus ReadRawBytes(unsigned char* row, size_t count);
  PnmRowStatus ReadRawPairs(unsigned char* row, size_t count);

  FILE* fp_ = nullptr;
  PnmScanner scanner_;
  PnmHeader header_;
  unsigned char byteScale_[256] = {};
  bool identity_ = true; // one-byte samples with maximum 255
};

// Writes the raw header "P<type>\n<width> <height>\n255\n".
bool WritePnmHeader(FILE* fp, int type, int width, int height);

} // namespace codec
} // namespace tessal
