// The file formats the importers read and the exporters write here, on the
// codec core: JPEG (grey, RGB, CMYK), PNG (grey or RGB, with or without
// alpha, 8 or 16 bits), TIFF (grey or RGB of 8 or 16 bits, extra samples
// skipped) and BMP. Every other format has no importer or exporter on this
// system.
#pragma once

#include <cstdio>

#include "carbon/MacErrors.h"
#include "quicktime/ImageCompression.h"
#include "quicktime/PixelImage.h"

namespace tessal {
namespace platform {

enum class ImageFormat { None, Jpeg, Png, Tiff, Bmp };

// The largest side a picture may have: rectangles hold 16-bit coordinates.
constexpr int kMaxImageSide = 32767;

// The format of the file's content, from its first bytes; the stream is
// left at its start.
ImageFormat SniffImageFormat(FILE* fp);

// Reads the header of `fp`, from its start, as `format`. Sides above
// kMaxImageSide or pixel counts above the codec core's cap give memFullErr
// before anything is allocated; a header the format cannot deliver gives
// codecErr.
OSErr ReadImageHeader(FILE* fp, ImageFormat format, ImageHeader* header);
// Decodes the whole picture of `fp` after the same checks.
OSErr DecodeImage(FILE* fp, ImageFormat format, PixelImage* image);

// The layout the exporter of `format` writes for pictures of `source`:
// 16-bit samples become 8-bit (JPEG, BMP) and alpha is composed over white
// (all but PNG) where the format cannot hold them. False when the format cannot take the picture's
// colours at all (CMYK outside JPEG).
bool ExportLayout(ImageFormat format, const PixelLayout& source, PixelLayout* written);

// Hands out the rows of the picture being written, in any order.
class RowProducer {
public:
  virtual ~RowProducer() = default;
  // Row `y` in the written layout, valid until the next call.
  virtual const unsigned char* Row(int y) = 0;
};

// Encodes `header.height` rows of `header.width` pixels of `header.layout`
// (one ExportLayout gave) into the existing regular file at `path`,
// truncated first, checking every write, the flush to the disk and the
// close. `quality` matters to JPEG alone, the other formats being lossless.
OSErr WriteImageFile(const char* path, ImageFormat format, const ImageHeader& header, RowProducer* rows,
                     CodecQ quality);
// The same for the formats written as a stream (JPEG, PNG, BMP; paramErr
// for TIFF) into `fp`; nothing is flushed or closed here.
OSErr EncodeImage(FILE* fp, ImageFormat format, const ImageHeader& header, RowProducer* rows,
                  CodecQ quality);

// libjpeg's quality (1..100) for an exporter quality: lossless 100, maximum
// 95, high 85, normal 75, low 50, minimum 25; values between the steps take
// the step below them.
int JpegQualityFor(CodecQ quality);

// Converts `width` pixels of `from` into `to` (one of ExportLayout's
// results for `from`).
void ConvertRow(const PixelLayout& from, const PixelLayout& to, const unsigned char* in,
                unsigned char* out, int width);

} // namespace platform
} // namespace tessal
