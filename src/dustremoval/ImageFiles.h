// The file formats of the dust image library: the codec core's readers and
// writers with this library's texts (see ImageReader.h and ImageWriter.h
// for the protocol).
//
// Output names: TIFWriter appends ".tif" to a name longer than four
// characters that lacks it; JPGWriter and BMPWriter append ".jpg" and
// ".bmp" to every name that lacks it, short ones included; PNMWriter fits
// ".pgm" (grey) or ".ppm" (other colours) as described with it. A name
// that no longer fits the name field is refused. Files are written under
// their own names.
#pragma once

#include "codec/BmpCodec.h"
#include "codec/JpegCodec.h"
#include "codec/PnmCodec.h"
#include "codec/TiffCodec.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {

// 1, 2, 4 or 8 bits of grey (through the grey map) and palette, 8-bit RGB
// (a fourth sample dropped), separated (CMYK) and old-style JPEG YCbCr;
// libtiff's error handler is switched off for the process. The file's
// resolutions become the image's.
class TIFReader : public CodecImageReader {
public:
  TIFReader();

private:
  codec::TiffReadFile file_;
};

// Uncompressed 8-bit grey, RGB or CMYK, one strip per row, with the
// resolutions in dots per inch.
class TIFWriter : public CodecImageWriter {
public:
  TIFWriter();

private:
  codec::TiffWriteFile file_;
};

// 1-, 4-, 8- and 24-bit uncompressed bitmaps; grey when every palette
// entry is grey. Resolutions are not read. The file stays open after a
// successful ReadImage.
class BMPReader : public CodecImageReader {
public:
  BMPReader();

private:
  codec::BmpReadFile file_;
};

// 24-bit (RGB) or 8-bit palette (grey) bitmaps stored top-down, 2925
// pixels per metre.
class BMPWriter : public CodecImageWriter {
public:
  BMPWriter();

private:
  codec::BmpWriteFile file_;
};

// "P1" to "P8": grey, RGB, CMYK ("P7") and lightness-hue-chroma codes
// ("P8"), samples scaled to 0..255 (codec/PnmCodec.h).
class PNMReader : public CodecImageReader {
public:
  PNMReader();

private:
  codec::PnmReadFile file_;
};

// Raw "P5" (grey), "P6" (RGB), "P7" (CMYK) and "P8" (LHC codes), maximum
// 255. A grey image gets ".pgm": a name of five or more characters ending
// in ".ppm" or ".pbm" has its next-to-last character made "g", one ending
// in ".pgm" is kept, any other gets ".pgm" appended; the other colours get
// ".ppm" by the same rule.
class PNMWriter : public CodecImageWriter {
public:
  PNMWriter();

private:
  codec::PnmWriteFile file_;
};

// Grey, RGB (YCbCr and YCCK files decoded to RGB) and CMYK. Library errors
// fail the call they happen in, the library's text printed on stderr; so
// does a file that ends early, from the first row libjpeg would pad. A
// close finishes the decoding once every row is read and otherwise
// releases it. Resolutions are not read.
class JPGReader : public CodecImageReader {
public:
  JPGReader();

private:
  codec::JpegReadFile file_;
};

// Grey, RGB or CMYK at quality 100 with baseline tables. A library error
// fails the call and removes the file: no partial JPEG file is left.
class JPGWriter : public CodecImageWriter {
public:
  JPGWriter();

private:
  codec::JpegWriteFile file_;
};

} // namespace dustremoval
} // namespace tessal
