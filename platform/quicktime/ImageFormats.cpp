/*
 * Reads and writes JPEG, PNG, TIFF and BMP through one form of picture: an ImageHeader with its
 * PixelLayout, and rows of interleaved samples. On the way in, SniffImageFormat picks the format
 * and its reader fills the header, checks the size and, when given a PixelImage, allocates and
 * decodes into it. On the way out, ExportLayout settles which layout a format is to hold,
 * ConvertRow can bring a row to that layout, and WriteImageFile pulls rows from a RowProducer into
 * the encoder. Samples of 16 bits travel most significant byte first.
 */
#include "quicktime/ImageFormats.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codec/BmpCodec.h"
#include "codec/ImageLimits.h"
#include "codec/JpegCodec.h"
#include "codec/ImageFileProtocol.h"
#include "codec/PaletteMaps.h"
#include "codec/PngCodec.h"
#include "codec/TiffCodec.h"
#include "carbon/SafeFiles.h"

namespace tessal {
namespace platform {
namespace {

constexpr double kDefaultDotsPerInch = 72;
constexpr double kCentimetresPerInch = 2.54;
constexpr double kMetresPerInch = 0.0254;

// The size checks every decoder runs before it allocates.
OSErr CheckSize(ImageHeader* header) {
  // An empty picture is reported as bad data, an oversized one as lack of memory. The readers run
  // this in header-only calls too, so such a file is refused when it is opened and not first at
  // decoding.
  if (header->width <= 0 || header->height <= 0) return codecErr;
  if (header->width > kMaxImageSide || header->height > kMaxImageSide) return memFullErr;
  size_t bytes = 0;
  if (!codec::ImageBytes(header->width, header->height,
                         static_cast<int64_t>(header->layout.PixelBytes()), &bytes))
    return memFullErr;
  return noErr;
}

OSErr Allocate(const ImageHeader& header, PixelImage* image) {
  // The header goes in first because the row size is then asked of the image itself. The buffer
  // starts out zeroed, and a failed allocation becomes a status instead of an exception.
  image->header = header;
  try {
    image->pixels.assign(image->RowBytes() * static_cast<size_t>(header.height), 0);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

// Zero, negative and NaN resolutions all fail the comparison and become 72.
double PositiveOr72(double dotsPerInch) { return dotsPerInch > 0 ? dotsPerInch : kDefaultDotsPerInch; }

// ---- JPEG ----

OSErr ReadJpeg(FILE* fp, ImageHeader* header, PixelImage* image) {
  codec::JpegDecoder decoder(false);
  if (!decoder.ReadHeader(fp)) return codecErr;
  header->width = decoder.Width();
  header->height = decoder.Height();
  // RGB rows are the default for whatever the file holds, apart from two cases below: grey stays
  // at one channel, and both CMYK and YCCK are asked for as four-channel CMYK.
  codec::JpegColor rows = codec::JpegColor::Rgb;
  header->layout = PixelLayout{3, 1, false};
  const codec::JpegColor file = decoder.FileColor();
  if (file == codec::JpegColor::Gray) {
    rows = codec::JpegColor::Gray;
    header->layout = PixelLayout{1, 1, false};
  } else if (file == codec::JpegColor::Cmyk || file == codec::JpegColor::Ycck) {
    rows = codec::JpegColor::Cmyk;
    header->layout = PixelLayout{4, 1, true};
  }
  // Unit 2 counts dots per centimetre, so 118 becomes 299.72 dpi. With a unit other than 1 or 2
  // the density is multiplied by 0, and PositiveOr72 turns that into 72.
  const double unit = decoder.DensityUnit() == 1 ? 1 : decoder.DensityUnit() == 2 ? kCentimetresPerInch : 0;
  header->xDotsPerInch = PositiveOr72(decoder.XDensity() * unit);
  header->yDotsPerInch = PositiveOr72(decoder.YDensity() * unit);
  if (const OSErr err = CheckSize(header)) return err;
  // A null image asks for the header alone. The other readers stop at the same point, after the
  // size check and before allocating.
  if (image == nullptr) return noErr;
  if (const OSErr err = Allocate(*header, image)) return err;
  // The rows were sized from the layout, so the decoder must agree on the samples per pixel before
  // ReadRow writes into them.
  if (!decoder.Start(rows) || decoder.RowSamples() != header->layout.channels) return codecErr;
  for (int y = 0; y < header->height; ++y)
    if (!decoder.ReadRow(image->Row(y))) return codecErr;
  return decoder.Finish() ? noErr : codecErr;
}

codec::JpegColor JpegColorOf(const PixelLayout& layout) {
  // CMYK has to be tested first, since by channel count alone it would be taken for RGB.
  if (layout.cmyk) return codec::JpegColor::Cmyk;
  return layout.channels == 1 ? codec::JpegColor::Gray : codec::JpegColor::Rgb;
}

OSErr WriteJpeg(FILE* fp, const ImageHeader& header, RowProducer* rows, CodecQ quality) {
  codec::JpegEncoder encoder;
  if (!encoder.Create()) return memFullErr;
  // The resolution in whole dots per inch; one the header cannot state is
  // left at the library's default.
  const long x = std::lround(header.xDotsPerInch), y = std::lround(header.yDotsPerInch);
  // The clamp keeps the casts to int in range. Its upper end is one more than a 16-bit JFIF
  // density can hold, so a resolution that is too large stays recognisable instead of turning into
  // a valid 65535.
  encoder.SetDensity(1, static_cast<int>(std::clamp(x, 0L, 65536L)), static_cast<int>(std::clamp(y, 0L, 65536L)));
  if (!encoder.Start(fp, header.width, header.height, JpegColorOf(header.layout), JpegQualityFor(quality)))
    return ioErr;
  for (int y = 0; y < header.height; ++y)
    if (!encoder.WriteRow(rows->Row(y))) return ioErr;
  return encoder.Finish() ? noErr : ioErr;
}

// ---- PNG ----

OSErr ReadPng(FILE* fp, ImageHeader* header, PixelImage* image) {
  codec::PngDecoder decoder;
  if (!decoder.ReadHeader(fp)) return codecErr;
  const codec::PngImageInfo& info = decoder.Info();
  // Compared while still unsigned: a huge width cast to int first could turn negative, and
  // CheckSize would then report bad data instead of a picture that is too large.
  if (info.width > static_cast<uint32_t>(kMaxImageSide) || info.height > static_cast<uint32_t>(kMaxImageSide))
    return memFullErr;
  header->width = static_cast<int>(info.width);
  header->height = static_cast<int>(info.height);
  header->layout = PixelLayout{info.channels, info.bitDepth / 8, false};
  header->xDotsPerInch = PositiveOr72(info.xDotsPerInch);
  header->yDotsPerInch = PositiveOr72(info.yDotsPerInch);
  if (const OSErr err = CheckSize(header)) return err;
  if (image == nullptr) return noErr;
  if (const OSErr err = Allocate(*header, image)) return err;
  return decoder.ReadImage(image->pixels.data(), image->RowBytes()) ? noErr : codecErr;
}

OSErr WritePng(FILE* fp, const ImageHeader& header, RowProducer* rows) {
  codec::PngImageInfo info;
  info.width = static_cast<uint32_t>(header.width);
  info.height = static_cast<uint32_t>(header.height);
  info.channels = header.layout.channels;
  info.bitDepth = header.layout.bytesPerSample * 8;
  info.xDotsPerInch = header.xDotsPerInch;
  info.yDotsPerInch = header.yDotsPerInch;
  codec::PngEncoder encoder;
  if (!encoder.Start(fp, info)) return ioErr;
  for (int y = 0; y < header.height; ++y)
    if (!encoder.WriteRow(rows->Row(y))) return ioErr;
  return encoder.Finish() ? noErr : ioErr;
}

// ---- TIFF ----

// libtiff reads through a descriptor of its own, from the file's start.
int DuplicateAtStart(FILE* fp) {
  // A duplicate shares its file offset with the original, so this seek moves the position under
  // `fp` as well. DecodeImage rewinds before it reads, and so does not depend on where an earlier
  // read stopped.
  const int fd = dup(fileno(fp));
  if (fd >= 0 && lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The codec's 16-bit rows hold native values; pictures here hold them most
// significant byte first.
void SwapSamples(unsigned char* row, size_t bytes) {
  // The bound looks one byte ahead, so a trailing odd byte would be left as it is.
  for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(row[i], row[i + 1]);
}

bool NativeIsBigEndian() {
  const uint16_t one = 1;
  unsigned char first;
  // The byte of the value 1 at the lowest address is 0 only when the most significant byte is
  // stored first.
  std::memcpy(&first, &one, 1);
  return first == 0;
}

double DotsPerInchOf(const codec::ImageLayout& layout, float density) {
  // A density without a unit says nothing about physical size, so it is ignored and 72 is used.
  if (layout.densityUnit == codec::DensityUnit::Inch) return PositiveOr72(density);
  if (layout.densityUnit == codec::DensityUnit::Centimetre) return PositiveOr72(density * kCentimetresPerInch);
  return kDefaultDotsPerInch;
}

OSErr ReadTiff(FILE* fp, ImageHeader* header, PixelImage* image) {
  const int fd = DuplicateAtStart(fp);
  if (fd < 0) return ioErr;
  codec::TiffReadOptions options;
  options.maxBitsPerSample = 16;
  options.extraSamples = true;
  codec::TiffReadFile file(options);
  // The descriptor is closed here only when the open fails; after a successful open this function
  // leaves it to the TIFF file object.
  if (file.OpenQuietDescriptor(fd, "input") != codec::FileStatus::Ok) {
    close(fd);
    return codecErr;
  }
  const codec::FileStatus started = file.StartImage(0);
  if (started == codec::FileStatus::ImageSize) return memFullErr;
  const codec::ImageLayout& layout = file.Layout();
  if (started != codec::FileStatus::Ok || layout.color == codec::SampleColor::Cmyk) return codecErr;
  header->width = layout.width;
  header->height = layout.height;
  // Samples deeper than 8 bits take two bytes in the picture, the others one.
  header->layout = PixelLayout{layout.samplesPerPixel, layout.bitsPerSample > 8 ? 2 : 1, false};
  header->xDotsPerInch = DotsPerInchOf(layout, layout.xDensity);
  header->yDotsPerInch = DotsPerInchOf(layout, layout.yDensity);
  if (const OSErr err = CheckSize(header)) return err;
  if (image == nullptr) return noErr;
  if (const OSErr err = Allocate(*header, image)) return err;
  const bool swap = header->layout.bytesPerSample == 2 && !NativeIsBigEndian();
  for (int y = 0; y < header->height; ++y) {
    if (file.ReadRow(image->Row(y)) != codec::FileStatus::Ok) return codecErr;
    if (swap) SwapSamples(image->Row(y), image->RowBytes());
  }
  return noErr;
}

OSErr WriteTiff(const char* path, const ImageHeader& header, RowProducer* rows) {
  codec::TiffWriteFile file(codec::WriteTarget::Destination);
  if (file.Open(path) != codec::FileStatus::Ok) return ioErr;
  codec::ImageLayout layout;
  layout.width = header.width;
  layout.height = header.height;
  layout.samplesPerPixel = header.layout.channels;
  layout.bitsPerSample = header.layout.bytesPerSample * 8;
  // Every channel count other than 1 is labelled RGB. This relies on a layout from ExportLayout,
  // which drops alpha for TIFF and turns down CMYK.
  layout.color = header.layout.channels == 1 ? codec::SampleColor::Gray : codec::SampleColor::Rgb;
  layout.densityUnit = codec::DensityUnit::Inch;
  layout.xDensity = static_cast<float>(header.xDotsPerInch);
  layout.yDensity = static_cast<float>(header.yDotsPerInch);
  if (file.StartImage(layout) != codec::FileStatus::Ok) return ioErr;
  const bool swap = header.layout.bytesPerSample == 2 && !NativeIsBigEndian();
  std::vector<unsigned char> native;
  if (swap) native.resize(layout.RowBytes());
  for (int y = 0; y < header.height; ++y) {
    const unsigned char* row = rows->Row(y);
    if (swap) {
      // The producer's row is const, so the byte swap is done on a copy.
      std::memcpy(native.data(), row, native.size());
      SwapSamples(native.data(), native.size());
      row = native.data();
    }
    if (file.WriteRow(row) != codec::FileStatus::Ok) return ioErr;
  }
  if (file.EndImage() != codec::FileStatus::Ok || file.Finish() != codec::FileStatus::Ok) return ioErr;
  return noErr;
}

// ---- BMP ----

OSErr ReadBmp(FILE* fp, ImageHeader* header, PixelImage* image) {
  codec::PaletteMaps maps = {};
  codec::BmpHeader bmp;
  if (std::fseek(fp, 0, SEEK_SET) != 0) return ioErr;
  const codec::FileStatus status = codec::ReadBmpHeader(fp, &bmp, &maps);
  if (status == codec::FileStatus::ImageSize) return memFullErr;
  if (status != codec::FileStatus::Ok) return codecErr;
  header->width = bmp.width;
  header->height = bmp.height;
  header->layout = PixelLayout{bmp.grey ? 1 : 3, 1, false};
  // The header counts pixels per metre: 11811 gives about 300 dpi, and 0 gives 72.
  header->xDotsPerInch = PositiveOr72(bmp.biXPelsPerMeter * kMetresPerInch);
  header->yDotsPerInch = PositiveOr72(bmp.biYPelsPerMeter * kMetresPerInch);
  if (const OSErr err = CheckSize(header)) return err;
  if (image == nullptr) return noErr;
  if (const OSErr err = Allocate(*header, image)) return err;
  std::vector<unsigned char> stored;
  try {
    stored.resize(bmp.storedRowBytes);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  for (int y = 0; y < header->height; ++y) {
    if (!codec::ReadBmpStoredRow(fp, bmp, y, stored.data())) return codecErr;
    codec::DecodeBmpRow(bmp, maps, bmp.grey, stored.data(), image->Row(y));
  }
  return noErr;
}

int32_t PelsPerMeter(double dotsPerInch) {
  // Adding a half before the truncating cast rounds to nearest: 72 dpi is 2834.65 per metre and is
  // written as 2835. NaN and values out of range give 0.
  const double v = dotsPerInch / kMetresPerInch + 0.5;
  return v >= 0 && v < 2147483647.0 ? static_cast<int32_t>(v) : 0;
}

OSErr WriteBmp(FILE* fp, const ImageHeader& header, RowProducer* rows) {
  codec::BmpWriteLayout layout;
  layout.width = header.width;
  layout.storedHeight = header.height; // bottom row first, as most readers expect
  layout.bitsPerPixel = header.layout.channels == 1 ? 8 : 24;
  layout.xPelsPerMeter = PelsPerMeter(header.xDotsPerInch);
  layout.yPelsPerMeter = PelsPerMeter(header.yDotsPerInch);
  if (!codec::WriteBmpHeader(fp, layout)) return ErrorFromErrno(errno);
  const size_t storedBytes = codec::BmpStoredRowBytes(header.width, layout.bitsPerPixel);
  std::vector<unsigned char> stored;
  try {
    stored.resize(storedBytes);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  // Rows are requested from last to first here, while the other writers go from top to bottom. A
  // RowProducer must therefore serve both orders.
  for (int y = header.height - 1; y >= 0; --y) {
    codec::EncodeBmpRow(rows->Row(y), header.layout.channels, header.width, stored.data(), storedBytes);
    if (std::fwrite(stored.data(), 1, storedBytes, fp) != storedBytes) return ErrorFromErrno(errno);
  }
  return noErr;
}

// ---- conversions ----

uint32_t Sample16(const unsigned char* p, int bytes) {
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
  // 0x8080. Full scale stays full scale at either depth.
  return bytes == 2 ? (uint32_t(p[0]) << 8) | p[1] : uint32_t(p[0]) * 257;
}

void PutSample(unsigned char* p, int bytes, uint32_t v16) {
  if (bytes == 2) {
    p[0] = static_cast<unsigned char>(v16 >> 8);
    p[1] = static_cast<unsigned char>(v16);
  } else {
    // Rounds to the nearest 8-bit value and undoes the widening of Sample16 exactly: 0x8080 comes
    // back as 128.
    p[0] = static_cast<unsigned char>((v16 * 255 + 32767) / 65535);
  }
}

} // namespace

ImageFormat SniffImageFormat(FILE* fp) {
  unsigned char b[8] = {};
  // A file shorter than 8 bytes is allowed; each test below first checks that enough bytes were
  // read. The rewind lets the header reader start at the beginning again.
  const size_t n = std::fread(b, 1, sizeof b, fp);
  std::rewind(fp);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n == 8 && std::memcmp(b, kPng, 8) == 0) return ImageFormat::Png;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
  // The two TIFF byte orders: "II" stores 42, the code of '*', low byte first, and "MM" stores it
  // high byte first.
  if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == '*' && b[3] == 0) ||
                 (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == '*')))
    return ImageFormat::Tiff;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::Bmp;
  return ImageFormat::None;
}

OSErr ReadImageHeader(FILE* fp, ImageFormat format, ImageHeader* header) {
  switch (format) {
  case ImageFormat::Jpeg: return ReadJpeg(fp, header, nullptr);
  case ImageFormat::Png: return ReadPng(fp, header, nullptr);
  case ImageFormat::Tiff: return ReadTiff(fp, header, nullptr);
  case ImageFormat::Bmp: return ReadBmp(fp, header, nullptr);
  case ImageFormat::None: break;
  }
  // This is the status GetGraphicsImporterForFile returns for content that matches no known
  // signature.
  return cantFindHandler;
}

OSErr DecodeImage(FILE* fp, ImageFormat format, PixelImage* image) {
  // Reading the header, or an earlier decode, has moved the file position. The header is then
  // parsed afresh from the file, so the layout of the image comes from this pass.
  std::rewind(fp);
  ImageHeader header;
  switch (format) {
  case ImageFormat::Jpeg: return ReadJpeg(fp, &header, image);
  case ImageFormat::Png: return ReadPng(fp, &header, image);
  case ImageFormat::Tiff: return ReadTiff(fp, &header, image);
  case ImageFormat::Bmp: return ReadBmp(fp, &header, image);
  case ImageFormat::None: break;
  }
  return cantFindHandler;
}

bool ExportLayout(ImageFormat format, const PixelLayout& source, PixelLayout* written) {
  if (format == ImageFormat::None) return false;
  // CMYK is never converted: JPEG takes it as it is and every other format refuses it, although
  // `written` is filled in either case.
  if (source.cmyk) {
    *written = source;
    return format == ImageFormat::Jpeg;
  }
  *written = source;
  // PNG keeps alpha and 16-bit samples. TIFF keeps the sample size but loses alpha, while JPEG and
  // BMP lose both: 16-bit RGBA becomes 16-bit RGB in a TIFF and 8-bit RGB in a JPEG.
  if (format == ImageFormat::Png) return true;
  if (format != ImageFormat::Tiff) written->bytesPerSample = 1;
  written->channels = source.ColorChannels();
  return true;
}

OSErr EncodeImage(FILE* fp, ImageFormat format, const ImageHeader& header, RowProducer* rows,
                  CodecQ quality) {
  switch (format) {
  case ImageFormat::Jpeg: return WriteJpeg(fp, header, rows, quality);
  case ImageFormat::Png: return WritePng(fp, header, rows);
  case ImageFormat::Bmp: return WriteBmp(fp, header, rows);
  // TIFF is refused here because WriteTiff opens its file by path and cannot use `fp`;
  // WriteImageFile branches off to it before opening one.
  case ImageFormat::Tiff:
  case ImageFormat::None: break;
  }
  return paramErr;
}

OSErr WriteImageFile(const char* path, ImageFormat format, const ImageHeader& header, RowProducer* rows,
                     CodecQ quality) {
  if (format == ImageFormat::None) return cantFindHandler;
  if (format == ImageFormat::Tiff) return WriteTiff(path, header, rows);
  OSErr err = noErr;
  FILE* fp = OpenRegularForWriting(path, &err);
  if (fp == nullptr) return err;
  err = EncodeImage(fp, format, header, rows, quality);
  // Runs after a failed encode too, so the opened file is finished on both paths. The encoder's
  // error takes precedence, and an error from finishing counts only when encoding went well.
  const OSErr finished = FinishWrittenFile(fp);
  return err != noErr ? err : finished;
}

int JpegQualityFor(CodecQ quality) {
  // The steps are tested from the top down, so a value between two constants takes the lower step:
  // 0x2FF still gives 75, and 0x3FF gives 95.
  if (quality >= codecLosslessQuality) return 100;
  if (quality >= codecMaxQuality) return 95;
  if (quality >= codecHighQuality) return 85;
  if (quality >= codecNormalQuality) return 75;
  if (quality >= codecLowQuality) return 50;
  return 25;
}

void ConvertRow(const PixelLayout& from, const PixelLayout& to, const unsigned char* in,
                unsigned char* out, int width) {
  if (from == to) {
    std::memcpy(out, in, static_cast<size_t>(width) * from.PixelBytes());
    return;
  }
  // The colour count of `from` is used for both sides, so the two layouts must have the same
  // number of colour channels. Only alpha and the sample size may differ.
  const int colors = from.ColorChannels();
  const int inBytes = from.bytesPerSample, outBytes = to.bytesPerSample;
  for (int x = 0; x < width; ++x) {
    // A source without alpha counts as opaque, which makes the blend below return each sample
    // unchanged. With 8-bit samples, black at alpha 128 widens to 0 and 32896, blends to 32639 and
    // is stored as 127.
    const uint32_t alpha = from.HasAlpha() ? Sample16(in + colors * inBytes, inBytes) : 65535;
    for (int c = 0; c < colors; ++c) {
      uint32_t v = Sample16(in + c * inBytes, inBytes);
      // Composed over white when the alpha channel goes.
      if (!to.HasAlpha()) v = static_cast<uint32_t>((uint64_t(v) * alpha + 65535ull * (65535 - alpha) + 32767) / 65535);
      PutSample(out + c * outBytes, outBytes, v);
    }
    if (to.HasAlpha()) PutSample(out + colors * outBytes, outBytes, alpha);
    in += from.PixelBytes();
    out += to.PixelBytes();
  }
}

} // namespace platform
} // namespace tessal
