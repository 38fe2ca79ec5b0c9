#include "Fixtures.h"

#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>

namespace tessal {
namespace dust {
namespace testing {
namespace {

class StoreAccess : public GRAYImage {
public:
  static ImageData* Of(Image& image) { return StoreOf(image); }
};

} // namespace

ImageData* StoreOfImage(Image& image) { return StoreAccess::Of(image); }

Bytes PixelsOf(Image& image) {
  ImageData* store = StoreOfImage(image);
  if (store == nullptr || store->data == nullptr) return {};
  return Bytes(store->data, store->data + store->ByteCount());
}

Bytes Pattern(int width, int height, int samples, int seed) {
  Bytes b(static_cast<size_t>(width) * height * samples);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 37 + seed * 101 + i / 7) & 0xFF);
  return b;
}

std::string ClassOf(Image* image) {
  if (dynamic_cast<RGBImage*>(image)) return "RGB";
  if (dynamic_cast<GRAYImage*>(image)) return "GRAY";
  if (dynamic_cast<CMYKImage*>(image)) return "CMYK";
  if (dynamic_cast<LHCImage*>(image)) return "LHC";
  return "?";
}

bool WriteTiff(const std::string& path, const TiffFixture& s) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
  if (s.samples == 4 && s.photometric == PHOTOMETRIC_RGB) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (s.minSample >= 0) TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, static_cast<uint16_t>(s.minSample));
  if (s.maxSample >= 0) TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, static_cast<uint16_t>(s.maxSample));
  if (!s.colorMap.empty()) {
    const size_t n = s.colorMap.size() / 3;
    std::vector<uint16_t> map = s.colorMap;
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  if (s.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
  const size_t scanline = static_cast<size_t>(TIFFScanlineSize(tif));
  const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
  bool ok = s.rows.size() >= scanline * s.height * planes;
  for (int plane = 0; plane < planes && ok; ++plane)
    for (uint32_t y = 0; y < s.height && ok; ++y) {
      Bytes row(s.rows.begin() + static_cast<long>((plane * s.height + y) * scanline),
                s.rows.begin() + static_cast<long>((plane * s.height + y + 1) * scanline));
      ok = TIFFWriteScanline(tif, row.data(), y, static_cast<uint16_t>(plane)) == 1;
    }
  TIFFClose(tif);
  return ok;
}

bool WriteJpeg(const std::string& path, int width, int height, int components, int inputColor,
               int fileColor, const Bytes& pixels) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, fp);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = static_cast<J_COLOR_SPACE>(inputColor);
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, static_cast<J_COLOR_SPACE>(fileColor));
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < height; ++y) {
    JSAMPROW row = const_cast<JSAMPLE*>(pixels.data() + static_cast<size_t>(y) * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(fp);
  return true;
}

} // namespace testing
} // namespace dust
} // namespace tessal
