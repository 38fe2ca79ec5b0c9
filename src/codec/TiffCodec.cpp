// The only file that includes tiffio.h.
#include "codec/TiffCodec.h"

#include <tiffio.h>

namespace tessal {
namespace codec {

void SilenceTiffErrors() { TIFFSetErrorHandler(nullptr); }

bool TiffReadFile::Open(const char* path) {
  Close();
  tif_ = TIFFOpen(path, "r");
  return tif_ != nullptr;
}

void TiffReadFile::Close() {
  if (tif_ != nullptr) TIFFClose(tif_);
  tif_ = nullptr;
}

TiffFields TiffReadFile::ReadFields() const {
  TiffFields f;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &f.bitsPerSample);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &f.samplesPerPixel);
  TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &f.width);
  TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &f.height);
  TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &f.xResolution);
  TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &f.yResolution);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &f.compression);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &f.planarConfig);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_MINSAMPLEVALUE, &f.minSampleValue);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_MAXSAMPLEVALUE, &f.maxSampleValue);
  TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &f.photometric);
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  f.hasColorMap = TIFFGetField(tif_, TIFFTAG_COLORMAP, &red, &green, &blue) == 1;
  const tmsize_t scanline = TIFFScanlineSize(tif_);
  f.scanlineBytes = scanline > 0 ? static_cast<size_t>(scanline) : 0;
  return f;
}

bool TiffReadFile::ReadColorMapHighBytes(int count, const PaletteMaps& maps) const {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (TIFFGetField(tif_, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) return false;
  // libtiff holds 2^BitsPerSample entries; callers ask for at most that.
  for (int i = 0; i < count && i < 256; ++i) {
    maps.red[i] = static_cast<unsigned char>(red[i] >> 8);
    maps.green[i] = static_cast<unsigned char>(green[i] >> 8);
    maps.blue[i] = static_cast<unsigned char>(blue[i] >> 8);
  }
  return true;
}

bool TiffReadFile::ReadScanline(void* buffer, uint32_t row) {
  return TIFFReadScanline(tif_, buffer, row, 0) >= 0;
}

bool TiffWriteFile::Open(const char* path) {
  Close();
  tif_ = TIFFOpen(path, "w");
  return tif_ != nullptr;
}

void TiffWriteFile::Close() {
  if (tif_ != nullptr) TIFFClose(tif_);
  tif_ = nullptr;
}

bool TiffWriteFile::SetUInt32(TiffTag tag, uint32_t value) {
  return TIFFSetField(tif_, tag, value) == 1;
}

// Variadic arguments promote 16-bit values to int, which libtiff expects.
bool TiffWriteFile::SetUInt16(TiffTag tag, uint16_t value) {
  return TIFFSetField(tif_, tag, static_cast<int>(value)) == 1;
}

bool TiffWriteFile::SetFloat(TiffTag tag, float value) {
  return TIFFSetField(tif_, tag, static_cast<double>(value)) == 1;
}

bool TiffWriteFile::SetText(TiffTag tag, const char* value) {
  return TIFFSetField(tif_, tag, value) == 1;
}

bool TiffWriteFile::WriteStrip(uint32_t strip, const void* data, size_t bytes) {
  const tmsize_t size = static_cast<tmsize_t>(bytes);
  return TIFFWriteEncodedStrip(tif_, strip, const_cast<void*>(data), size) == size;
}

} // namespace codec
} // namespace tessal
