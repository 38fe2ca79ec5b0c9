// The file formats of the dust image library: thin readers and writers
// over the codec core, each with this library's messages and protocol
// (see ImageReader.h and ImageWriter.h).
//
// Output names: TIFWriter appends ".tif" to a name longer than four
// characters that lacks it; JPGWriter and BMPWriter append ".jpg" and
// ".bmp" to every name that lacks it, short ones included; PNMWriter fits
// ".pgm" (grey) or ".ppm" (other colours) as described with it. A name
// that no longer fits the name field is refused.
#pragma once

#include <cstdio>

#include "codec/BmpCodec.h"
#include "codec/JpegCodec.h"
#include "codec/PnmCodec.h"
#include "codec/TiffCodec.h"
#include "codec/TiffRows.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {

// 1, 2, 4 or 8 bits of grey (through the grey map) and palette, 8-bit RGB
// (a fourth sample dropped), separated (CMYK) and old-style JPEG YCbCr;
// libtiff's error handler is switched off for the process.
class TIFReader : public ImageReader {
public:
  TIFReader();
  ~TIFReader() override;
  Image* ReadImage() override;
  int OpenInputFile(const char* iFilePath) override;
  int ReadNextRow(unsigned char* data) override;
  void CloseInputFile() override;

private:
  void Refuse(codec::TiffRefusal refusal, const codec::TiffFields& fields);
  // The colour space and, for grey and palette files, the maps.
  void TakeColors();

  codec::TiffReadFile tif;
  uint16_t bitspersample;
  uint16_t maxsamplevalue;
  uint16_t minsamplevalue;
  uint16_t photometric;
  uint16_t ncolors; // 2^bitspersample, the palette entries
  codec::TiffRowFormat format_;
};

// Uncompressed 8-bit grey, RGB or CMYK, one strip per row, with the
// resolutions in dots per inch.
class TIFWriter : public ImageWriter {
public:
  TIFWriter();
  ~TIFWriter() override;
  int OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) override;
  int WriteNextRow(unsigned char* data) override;
  void CloseOutputFile() override;

private:
  void SetTags(int photometricValue);

  codec::TiffWriteFile tif;
};

// 1-, 4-, 8- and 24-bit uncompressed bitmaps; grey when every palette
// entry is grey. Resolutions are not read. The file stays open after a
// successful ReadImage.
class BMPReader : public ImageReader {
public:
  BMPReader();
  ~BMPReader() override;
  Image* ReadImage() override;
  int OpenInputFile(const char* iFilePath) override;
  int ReadNextRow(unsigned char* data) override;
  void CloseInputFile() override;

private:
  void CloseFile();
  // The message of a header the reader cannot take.
  void RefuseHeader(codec::BmpStatus status);

  FILE* fp;
  codec::BmpHeader header; // the file's fields, the stored row size
  bool isGray;
};

// 24-bit (RGB) or 8-bit palette (grey) bitmaps stored top-down, 2925
// pixels per metre.
class BMPWriter : public ImageWriter {
public:
  BMPWriter();
  ~BMPWriter() override;
  int OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) override;
  int WriteNextRow(unsigned char* data) override;
  void CloseOutputFile() override;

private:
  // Creates the file and writes the header; 0 with a message on failure.
  int StartFile(int bitsPerPixel);

  FILE* fp;
  size_t storedRowBytes_;
};

// "P1" to "P8": grey, RGB, CMYK ("P7") and lightness-hue-chroma codes
// ("P8"), samples scaled to 0..255 (PnmCodec.h).
class PNMReader : public ImageReader {
public:
  PNMReader();
  ~PNMReader() override;
  Image* ReadImage() override;
  int OpenInputFile(const char* iFilePath) override;
  int ReadNextRow(unsigned char* data) override;
  void CloseInputFile() override;

private:
  void CloseFile();

  FILE* fp;
  codec::PnmDecoder decoder; // the header's type, maximum and bit shift
};

// Raw "P5" (grey), "P6" (RGB), "P7" (CMYK) and "P8" (LHC codes), maximum
// 255. A grey image gets ".pgm": a name of five or more characters ending
// in ".ppm" or ".pbm" has its next-to-last character made "g", one ending
// in ".pgm" is kept, any other gets ".pgm" appended; the other colours get
// ".ppm" by the same rule.
class PNMWriter : public ImageWriter {
public:
  PNMWriter();
  ~PNMWriter() override;
  int OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) override;
  int WriteNextRow(unsigned char* data) override;
  void CloseOutputFile() override;

private:
  int RecordPnmName(const char* name, bool grey);

  FILE* fp;
};

// Grey, RGB (YCbCr and YCCK files decoded to RGB) and CMYK. Library errors
// fail the call they happen in, the library's text printed on stderr; a
// close finishes the decoding once every row is read and otherwise
// releases it.
class JPGReader : public ImageReader {
public:
  JPGReader();
  ~JPGReader() override;
  Image* ReadImage() override;
  int OpenInputFile(const char* iFilePath) override;
  int ReadNextRow(unsigned char* data) override;
  void CloseInputFile() override;

private:
  // Releases decoder and file; `message` (unless null) becomes the reason.
  void FailOpen(const char* message);
  // The colour space of the file's colour, and the colour of the rows the
  // decoder delivers for it; false for a colour the reader cannot take.
  bool TakeColorSpace(codec::JpegColor fileColor, codec::JpegColor* rows);

  FILE* fp;
  codec::JpegDecoder decoder;
};

// Grey, RGB or CMYK at quality 100 with baseline tables. A library error
// fails the call and removes the file: no partial JPEG file is left.
class JPGWriter : public ImageWriter {
public:
  JPGWriter();
  ~JPGWriter() override;
  int OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) override;
  int WriteNextRow(unsigned char* data) override;
  void CloseOutputFile() override;

private:
  void DiscardFile();

  FILE* fp;
  codec::JpegEncoder encoder;
};

} // namespace dustremoval
} // namespace tessal
