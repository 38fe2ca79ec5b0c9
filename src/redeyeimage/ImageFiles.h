// The file formats of the red-eye image library. Each reader and writer is
// a codec file with this library's texts (CodecFiles.h).
//
// Output names: the JPEG, BMP and TIFF writers append ".jpg", ".bmp" and
// ".tif" to a name longer than four characters that does not end in it (in
// any letter case); shorter names are used as they are. The PNM writer
// fits ".pgm" (grey) or ".ppm" (other colours): a name of five or more
// characters ending in another of ".pgm", ".ppm", ".pbm" has its
// next-to-last character changed, any other name lacking the extension
// gets it appended. A name that no longer fits is refused. Empty names are
// refused by every reader and writer.
#pragma once

#include "codec/BmpCodec.h"
#include "codec/JpegCodec.h"
#include "codec/PnmCodec.h"
#include "codec/TiffCodec.h"
#include "redeyeimage/CodecFiles.h"

namespace tessal {
namespace redeyeimage {

// Grey, RGB (YCbCr-coded files and RGB-coded ones alike) and CMYK files.
// libjpeg's texts reach the standard error stream; a close before the last
// row abandons the decoding.
class RR_JPGReader : public RR_CodecReader {
public:
  explicit RR_JPGReader(const char* filename);

protected:
  codec::ImageFileReader& File() override { return file_; }

private:
  codec::JpegReadFile file_;
};

// Grey, RGB or CMYK at quality 100 with baseline tables.
class RR_JPGWriter : public RR_CodecWriter {
public:
  explicit RR_JPGWriter(const char* filename);

protected:
  codec::ImageFileWriter& File() override { return file_; }
  bool TakesColor(Ovk_COLOR color) const override;
  const char* Extension() const override { return ".jpg"; }

private:
  codec::JpegWriteFile file_;
};

// Uncompressed 1-, 4-, 8- and 24-bit bitmaps; grey rows when every palette
// entry is grey. The resolution is the pixels per metre / 39.0. A row that
// cannot be read is counted all the same, so the next call reads the next
// row.
class RR_BMPReader : public RR_CodecReader {
public:
  explicit RR_BMPReader(const char* filename);

protected:
  codec::ImageFileReader& File() override { return file_; }
  void TakeResolution(const codec::ImageLayout& layout) override;

private:
  codec::BmpReadFile file_;
};

// Grey as 8-bit grey-palette bitmaps, RGB as 24-bit bitmaps, stored
// bottom-up, with (int)(resolution x 39.0) pixels per metre.
class RR_BMPWriter : public RR_CodecWriter {
public:
  explicit RR_BMPWriter(const char* filename);

protected:
  codec::ImageFileWriter& File() override { return file_; }
  bool TakesColor(Ovk_COLOR color) const override;
  const char* Extension() const override { return ".bmp"; }
  void PutResolution(codec::ImageLayout* layout) const override;

private:
  codec::BmpWriteFile file_;
};

// "P1" to "P6", "P7" (CMYK) and "P8" (lightness-hue-chroma codes), every
// sample scaled to 0..255 by the file's maximum. Rows are counted before
// they are decoded, so a failed row counts.
class RR_PNMReader : public RR_CodecReader {
public:
  explicit RR_PNMReader(const char* filename);

protected:
  codec::ImageFileReader& File() override { return file_; }

private:
  codec::PnmReadFile file_;
};

// Raw "P5" (grey), "P6" (RGB), "P7" (CMYK), "P8" (LHC), maximum 255.
class RR_PNMWriter : public RR_CodecWriter {
public:
  explicit RR_PNMWriter(const char* filename);

protected:
  codec::ImageFileWriter& File() override { return file_; }
  bool TakesColor(Ovk_COLOR color) const override;
  const char* Extension() const override;

private:
  codec::PnmWriteFile file_;
};

// The first image of a TIFF file: 1, 2, 4 or 8 bits of grey and palette,
// 8-bit RGB (a fourth sample dropped), separated (CMYK) and old-style JPEG
// YCbCr, contiguous samples only; the resolutions as stored. libtiff's
// error handler is switched off for the process.
class RR_TIFReader : public RR_CodecReader {
public:
  explicit RR_TIFReader(const char* filename);

protected:
  codec::ImageFileReader& File() override { return file_; }
  void TakeResolution(const codec::ImageLayout& layout) override;

private:
  codec::TiffReadFile file_;
};

// Uncompressed 8-bit grey, RGB or CMYK, one row a strip, resolutions in
// dots per inch.
class RR_TIFWriter : public RR_CodecWriter {
public:
  explicit RR_TIFWriter(const char* filename);

protected:
  codec::ImageFileWriter& File() override { return file_; }
  bool TakesColor(Ovk_COLOR color) const override;
  const char* Extension() const override { return ".tif"; }
  void PutResolution(codec::ImageLayout* layout) const override;

private:
  codec::TiffWriteFile file_;
};

} // namespace redeyeimage
} // namespace tessal
