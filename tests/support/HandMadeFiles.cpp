/*
 * Builds image files for tests from small descriptions. The bitmap is assembled in memory and
 * returned as bytes, while the TIFF and JPEG writers go through libtiff and libjpeg straight to a
 * path and return whether that worked. The TIFF writer sets every tag before any data, because the
 * layout tags decide how large a scanline or tile is.
 */
#include "support/HandMadeFiles.h"

#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>

namespace tessal {
namespace test {

Bytes MakeBmp(const BmpFixture& s) {
  const bool core = s.headerSize == 12;
  const uint32_t entryBytes = core ? 3 : 4;
  // Core palette entries take 3 bytes and the others 4, so a core header with 2 colours puts the
  // pixels at 14 + 12 + 6 = 32.
  const uint32_t offset = 14 + s.headerSize + entryBytes * static_cast<uint32_t>(s.palette.size());
  Bytes b = {'B', 'M'};
  Put32(b, offset + static_cast<uint32_t>(s.pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, s.headerSize);
  if (core) {
    Put16(b, static_cast<uint32_t>(s.width));
    Put16(b, static_cast<uint32_t>(s.height));
    Put16(b, 1);
    Put16(b, s.bits);
  } else {
    Put32(b, static_cast<uint32_t>(s.width));
    Put32(b, static_cast<uint32_t>(s.height));
    Put16(b, 1);
    Put16(b, s.bits);
    Put32(b, s.compression);
    Put32(b, static_cast<uint32_t>(s.pixels.size()));
    Put32(b, static_cast<uint32_t>(s.pelsPerMeter));
    Put32(b, static_cast<uint32_t>(s.pelsPerMeter));
    Put32(b, s.colorsUsed);
    Put32(b, 0);
    // Headers longer than 40 bytes are filled up with a byte other than zero, so a reader that
    // uses these fields gets noticeable values.
    b.resize(b.size() + (s.headerSize > 40 ? s.headerSize - 40 : 0), 0xEE);
  }
  for (const auto& e : s.palette) {
    b.push_back(e[2]);
    b.push_back(e[1]);
    b.push_back(e[0]);
    if (!core) b.push_back(0);
  }
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// Tiles of `side` x `side` pixels, all 0, over the image; closes `tif`.
bool WriteZeroTiles(TIFF* tif, uint32_t side) {
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
  // The size depends on the tile, depth and sample tags, so it can be asked for only once they are
  // set.
  const Bytes tile(static_cast<size_t>(TIFFTileSize(tif)), 0);
  bool ok = true;
  for (uint32_t t = 0; t < TIFFNumberOfTiles(tif) && ok; ++t)
    ok = TIFFWriteEncodedTile(tif, t, const_cast<unsigned char*>(tile.data()), static_cast<tmsize_t>(tile.size())) >= 0;
  TIFFClose(tif);
  return ok;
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
  // One row per strip; a tiled file gets its tile size instead.
  if (s.tileSide == 0) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
  // The fourth sample of an RGB image has to be declared, here as alpha that is not multiplied
  // into the colours.
  if (s.samples == 4 && s.photometric == PHOTOMETRIC_RGB) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // A negative value leaves the tag out of the file.
  if (s.minSample >= 0) TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, static_cast<uint16_t>(s.minSample));
  if (s.maxSample >= 0) TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, static_cast<uint16_t>(s.maxSample));
  if (!s.colorMap.empty()) {
    // The map holds all reds, then all greens, then all blues, n of each.
    const size_t n = s.colorMap.size() / 3;
    std::vector<uint16_t> map = s.colorMap;
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  // Without subsampling each pixel has its own chroma samples.
  if (s.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
  if (s.tileSide != 0) return WriteZeroTiles(tif, s.tileSide);
  const size_t scanline = static_cast<size_t>(TIFFScanlineSize(tif));
  const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
  // Too few bytes make the result false before a row is copied, but the file is still closed.
  bool ok = s.rows.size() >= scanline * s.height * planes;
  for (int plane = 0; plane < planes && ok; ++plane)
    for (uint32_t y = 0; y < s.height && ok; ++y) {
      // Separate planes follow one another: with 2 rows of 4 bytes, row 0 of plane 1 starts at
      // (1·2 + 0)·4 = 8. The copy gives libtiff a buffer it may modify.
      Bytes row(s.rows.begin() + static_cast<long>((plane * s.height + y) * scanline),
                s.rows.begin() + static_cast<long>((plane * s.height + y + 1) * scanline));
      ok = TIFFWriteScanline(tif, row.data(), y, static_cast<uint16_t>(plane)) == 1;
    }
  TIFFClose(tif);
  return ok;
}

bool WriteJpeg(const std::string& path, int width, int height, int components, int inputColor,
               int fileColor, const Bytes& pixels, int densityUnit, int density) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard handler ends the process on a fatal error, so false means only that the file
  // could not be opened.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, fp);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = static_cast<J_COLOR_SPACE>(inputColor);
  // The defaults depend on the input colour space, so that is set before. They also choose the
  // file's colour space and density, so those are set after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, static_cast<J_COLOR_SPACE>(fileColor));
  cinfo.density_unit = static_cast<UINT8>(densityUnit);
  cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(density);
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

} // namespace test
} // namespace tessal
