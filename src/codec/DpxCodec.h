// DPX files (version 1.0, the SMPTE 268M layout) for the image libraries'
// readers and writers: one image element, grey or RGB, 10-bit samples
// "filled" into 32-bit words, delivered and taken as 16-bit samples (a
// 10-bit value shifted left by 6).
//
// The 2048-byte header is five records (file, image, orientation, film and
// television); the image data begin at the file header's ImageOffset. RGB
// pixels are one word each, red in bits 31 to 22, green in 21 to 12, blue
// in 11 to 2. Grey samples are three to a word, the first in bits 0 to 9,
// and run as one stream through the whole image: a row does not start a
// new word, and the last word holds the last one or two samples.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "codec/ImageFileProtocol.h"
#include "codec/OutputFile.h"

namespace tessal {
namespace codec {

// A file's byte order is told by its magic read as a native word: `big`
// is the word whose bytes are "SDPX", `little` the one of "XPDS", and
// `machine` the one of them this machine stores as its own order. A
// file's fields and words need swapping when its magic is not `machine`.
struct DpxByteOrder {
  uint32_t big;
  uint32_t little;
  uint32_t machine;
};

// The words of this machine.
DpxByteOrder NativeDpxByteOrder();

// The header fields the reader acts on, in machine order.
struct DpxFields {
  uint32_t imageOffset = 0;
  uint16_t numberElements = 0;
  uint32_t pixelsPerLine = 0;
  uint32_t linesPerElement = 0;
  uint8_t descriptor = 0; // element 0: 6 luminance, 50 RGB
  uint8_t bitSize = 0;
  uint16_t packing = 0; // 0 packed, 1 filled to 32-bit words
  bool swapped = false; // the file's byte order is not the machine's
};

// Refusals at Open: CannotOpen; ShortHeader (the detail's text names the
// record: "GENERICFILEHEADER" or "GENERICIMAGEHEADER"); NotFormat (not a
// DPX magic); Elements (none, or more than one); BitsPerSample (not 8 or
// 10); Packing (above 1); ColorSpace (a descriptor other than 6 and 50);
// ImageSize. Rows of 8-bit or packed 10-bit files are refused with
// BitsPerSample or Packing; a row the file does not hold fails with
// ShortRead and reads as 0 where it ends.
class DpxReadFile : public ImageFileReader {
public:
  explicit DpxReadFile(const DpxByteOrder& order) : order_(order) {}
  ~DpxReadFile() override { Close(); }
  DpxReadFile(const DpxReadFile&) = delete;
  DpxReadFile& operator=(const DpxReadFile&) = delete;

  FileStatus Open(const char* path) override;
  bool IsOpen() const override { return fp_ != nullptr; }
  FileStatus ReadRow(void* row) override;
  void Close() override;
  const DpxFields& Fields() const { return fields_; }

private:
  FileStatus FailOpen(FileStatus status, const StatusDetail& detail = StatusDetail());
  FileStatus ReadHeader();
  bool ReadWords(size_t count);
  FileStatus ReadRgbRow(uint16_t* row);
  FileStatus ReadGreyRow(uint16_t* row);

  DpxByteOrder order_;
  FILE* fp_ = nullptr;
  DpxFields fields_;
  std::unique_ptr<uint32_t[]> words_; // one row of data words, machine order
  size_t wordsRead_ = 0;
  uint32_t bitsLeft_ = 0; // the last grey word, partly delivered
  int pending_ = 0;       // its samples still to be delivered
  int nextRow_ = 0;
};

// Grey or RGB images of 16-bit samples as 10-bit filled big-endian files
// with the image data at byte 8192; the header's creator is `creator`.
// Images of 8 bits get their header (BitSize 8) and then refuse their rows
// (BitsPerSample). Refusals: CannotOpen; ColorSpace; BitsPerSample;
// ImageSize; HeaderWriteFailed; WriteFailed; BeyondImage; Incomplete (a
// file finished before its last row is removed); CloseFailed.
class DpxWriteFile : public StreamImageWriter {
public:
  DpxWriteFile(WriteTarget target, const char* creator) : StreamImageWriter(target), creator_(creator) {}

  FileStatus StartImage(const ImageLayout& layout) override;
  FileStatus WriteRow(const void* row) override;

private:
  bool PutWords(size_t count);

  const char* creator_;
  ImageLayout layout_;
  std::unique_ptr<unsigned char[]> stored_; // one row of data words as stored
  uint32_t bitsLeft_ = 0;                   // the grey word being filled
  int filled_ = 0;                          // samples already in it
};

} // namespace codec
} // namespace tessal
