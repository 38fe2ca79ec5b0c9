/*
 * Moves images between files and tightly packed 8-bit RGB or RGBA buffers. Probing and full
 * reading share one path: the first bytes of the file pick libjpeg or stb, the chosen reader
 * reports size and alpha, and it stops there when it was given no image to fill. Writing goes by
 * the extension instead: alpha is dropped where the format won't keep it, the file is encoded in
 * memory, and the finished bytes go to the atomic writer. Failure reasons travel as strings up to
 * the public functions, which decide whether to print them.
 */
#include "tessal/ImageFiles.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "codec/ImageLimits.h"
#include "codec/JpegCodec.h"
#include "tessal/AtomicFile.h"
#include "tessal/FilePaths.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

constexpr int kJpegQuality = 95;

struct FileCloser {
  void operator()(FILE* fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The readers below keep the reason for a failure in *why and return
// false; the public functions print it.
bool Refuse(std::string* why, const char* reason) {
  *why = reason != nullptr ? reason : "";
  // The constant result lets a reader record its reason and leave in a single return statement.
  return false;
}

bool Refuse(std::string* why, const std::string& reason) { return Refuse(why, reason.c_str()); }

// The size rule of every input: an RGBA buffer of at most 2 GiB, which also
// keeps the bitmap's buffer size within its 32-bit field.
bool CheckSize(int width, int height, std::string* why) {
  size_t bytes = 0;
  if (!codec::ImageBytes(width, height, 4, &bytes))
    return Refuse(why, "the image (" + std::to_string(width) + " x " + std::to_string(height) + ") is too large");
  return true;
}

// Rewinds whatever the outcome, since the decoder chosen next must see the file from its first
// byte. A file shorter than 3 bytes counts as no JPEG.
bool StartsLikeJpeg(FILE* fp) {
  unsigned char magic[3] = {0, 0, 0};
  const bool jpeg = std::fread(magic, 1, 3, fp) == 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
  std::rewind(fp);
  return jpeg;
}

// The colour of the rows asked of the decoder: grey stays grey (and is
// widened here), everything else is converted to RGB by libjpeg. CMYK and
// YCCK files, which libjpeg cannot turn into RGB, are refused.
bool JpegRowColor(codec::JpegColor file, codec::JpegColor* rows) {
  switch (file) {
  case codec::JpegColor::Gray: *rows = codec::JpegColor::Gray; return true;
  case codec::JpegColor::Cmyk:
  case codec::JpegColor::Ycck: return false;
  default: *rows = codec::JpegColor::Rgb; return true;
  }
}

bool ReadJpeg(FILE* fp, ImageInfo* info, HostImage* image, std::string* why) {
  codec::JpegDecoder decoder(false);
  if (!decoder.ReadHeader(fp)) return Refuse(why, decoder.LibraryMessage());
  codec::JpegColor rows = codec::JpegColor::Rgb;
  if (!JpegRowColor(decoder.FileColor(), &rows)) return Refuse(why, "CMYK JPEG files are not supported");
  const int width = decoder.Width(), height = decoder.Height();
  // Comes before the pixel buffer is allocated, so dimensions claimed by a header cannot ask for
  // more than the limit.
  if (!CheckSize(width, height, why)) return false;
  *info = ImageInfo{width, height, false};
  if (image == nullptr) return true;

  if (!decoder.Start(rows)) return Refuse(why, decoder.LibraryMessage());
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  image->width = width;
  image->height = height;
  image->channels = 3;
  image->pixels.assign(rowBytes * static_cast<size_t>(height), 0);
  // Also serves as the flag for grey files. For colour it is empty, so rows are decoded straight
  // into the image and the widening loop below runs zero times.
  std::vector<uint8_t> grey(rows == codec::JpegColor::Gray ? static_cast<size_t>(width) : 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image->pixels.data() + rowBytes * static_cast<size_t>(y);
    if (!decoder.ReadRow(grey.empty() ? row : grey.data())) return Refuse(why, decoder.LibraryMessage());
    // Grey pixel x fills bytes 3x to 3x + 2: a value of 7 at x = 2 puts 7 in bytes 6, 7 and 8.
    for (size_t x = 0; x < grey.size(); ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[x];
  }
  if (!decoder.Finish()) return Refuse(why, decoder.LibraryMessage());
  return true;
}

bool ReadWithStb(const std::string& path, FILE* fp, ImageInfo* info, HostImage* image, std::string* why) {
  int width = 0, height = 0, channels = 0;
  // stb's query functions put the file position back where it was, so the queries and the load can
  // follow one another without a rewind.
  if (!stbi_info_from_file(fp, &width, &height, &channels)) return Refuse(why, stbi_failure_reason());
  if (!CheckSize(width, height, why)) return false;
  // stb counts 2 channels for grey with alpha and 4 for RGBA; 1 and 3 have no alpha.
  const bool alpha = channels == 2 || channels == 4;
  *info = ImageInfo{width, height, alpha};
  if (image == nullptr) return true;

  // Sits after the early return so that a probe followed by a full read prints the note once.
  if (stbi_is_16_bit_from_file(fp) || stbi_is_hdr_from_file(fp))
    Note(path + " has more than 8 bits per sample; they are reduced to 8");
  const int wanted = alpha ? 4 : 3;
  stbi_uc* data = stbi_load_from_file(fp, &width, &height, &channels, wanted);
  if (data == nullptr) return Refuse(why, stbi_failure_reason());
  image->width = width;
  image->height = height;
  // The load stores the file's own channel count in channels, but the data has the count asked
  // for. A grey file gives 1 there and still arrives with 3 bytes per pixel.
  image->channels = wanted;
  image->pixels.assign(data, data + static_cast<size_t>(width) * static_cast<size_t>(height) * wanted);
  stbi_image_free(data);
  return true;
}

// Goes by content, not extension, so a JPEG named "a.png" still reaches the JPEG reader. Passing a
// null image asks for the header information alone.
bool ReadImage(const std::string& path, ImageInfo* info, HostImage* image, std::string* why) {
  File fp(std::fopen(path.c_str(), "rb"));
  if (fp == nullptr) return Refuse(why, SystemReason(errno));
  return StartsLikeJpeg(fp.get()) ? ReadJpeg(fp.get(), info, image, why)
                                  : ReadWithStb(path, fp.get(), info, image, why);
}

int CannotRead(const std::string& path, const std::string& why) {
  return Fail("cannot read " + path + (why.empty() ? "" : ": " + why));
}

// Expects 3 bytes per pixel, as the row step below shows; WriteImageFile strips alpha before it
// gets here.
bool EncodeJpeg(const HostImage& image, std::vector<uint8_t>* bytes, std::string* reason) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) {
    *reason = SystemReason(errno);
    return false;
  }
  codec::JpegEncoder encoder;
  bool ok = encoder.Create() &&
            encoder.Start(memory, image.width, image.height, codec::JpegColor::Rgb, kJpegQuality);
  const size_t rowBytes = static_cast<size_t>(image.width) * 3;
  for (int y = 0; ok && y < image.height; ++y)
    ok = encoder.WriteRow(image.pixels.data() + rowBytes * static_cast<size_t>(y));
  ok = ok && encoder.Finish();
  if (!ok) *reason = encoder.LibraryMessage();
  // The stream must be closed before buffer and size are used, because they are brought up to date
  // on a flush or close. A close error is recorded only if encoding succeeded, which keeps the
  // encoder's earlier message.
  if (std::fclose(memory) != 0 && ok) {
    *reason = SystemReason(errno);
    ok = false;
  }
  if (ok) bytes->assign(buffer, buffer + size);
  // The memory stream's buffer belongs to the caller, so it is released on failure as well as
  // success.
  std::free(buffer);
  return ok;
}

// stb's writers hand their output to this callback piece by piece.
void AppendBytes(void* context, void* data, int size) {
  std::vector<uint8_t>* bytes = static_cast<std::vector<uint8_t>*>(context);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Must append rather than assign, since one image can arrive in several calls.
  bytes->insert(bytes->end(), p, p + size);
}

bool Encode(ImageFormat format, const HostImage& image, std::vector<uint8_t>* bytes, std::string* reason) {
  const int w = image.width, h = image.height, n = image.channels;
  const void* data = image.pixels.data();
  int ok = 0;
  switch (format) {
  case ImageFormat::Jpeg: return EncodeJpeg(image, bytes, reason);
  // The PNG writer takes the row step in bytes; rows have no padding, so 5 RGBA pixels give 20.
  case ImageFormat::Png: ok = stbi_write_png_to_func(AppendBytes, bytes, w, h, n, data, w * n); break;
  case ImageFormat::Bmp: ok = stbi_write_bmp_to_func(AppendBytes, bytes, w, h, n, data); break;
  case ImageFormat::Tga: ok = stbi_write_tga_to_func(AppendBytes, bytes, w, h, n, data); break;
  }
  if (!ok) *reason = "the encoder failed (out of memory?)";
  return ok != 0;
}

// Decides whether WriteImageFile passes a 4-channel image on whole or reduces it to RGB first.
bool KeepsAlpha(ImageFormat format) { return format == ImageFormat::Png || format == ImageFormat::Tga; }

} // namespace

const char kOutputExtensions[] = ".png, .jpg, .jpeg, .bmp or .tga";

// Both counts must be at least 3, as three colour bytes are copied for each pixel. Going from 4 to
// 3 discards alpha without blending the colours.
HostImage WithChannels(const HostImage& image, int channels) {
  if (image.channels == channels) return image;
  HostImage converted;
  converted.width = image.width;
  converted.height = image.height;
  converted.channels = channels;
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  // Filling with 255 first makes an added alpha opaque: (10, 20, 30) becomes (10, 20, 30, 255).
  converted.pixels.assign(pixels * channels, 255);
  for (size_t i = 0; i < pixels; ++i)
    std::copy_n(image.pixels.data() + i * image.channels, 3, converted.pixels.data() + i * channels);
  return converted;
}

// CheckImageOutput and WriteImageFile both ask here, so the early check and the writer accept the
// same extensions. On false the format is not set.
bool OutputFormatOf(const std::string& path, ImageFormat* format) {
  const std::string ext = LowerCaseExtension(path);
  if (ext == "png") *format = ImageFormat::Png;
  else if (ext == "jpg" || ext == "jpeg") *format = ImageFormat::Jpeg;
  else if (ext == "bmp") *format = ImageFormat::Bmp;
  else if (ext == "tga") *format = ImageFormat::Tga;
  else return false;
  return true;
}

int ProbeImageFile(const std::string& path, ImageInfo* info) {
  std::string why;
  return ReadImage(path, info, nullptr, &why) ? kExitSuccess : CannotRead(path, why);
}

// Same probe as ProbeImageFile, but the reason is dropped and nothing is printed for a file that
// is not an image.
bool IsImageFile(const std::string& path, ImageInfo* info) {
  std::string why;
  return ReadImage(path, info, nullptr, &why);
}

int ReadImageFile(const std::string& path, HostImage* image) {
  ImageInfo info;
  std::string why;
  return ReadImage(path, &info, image, &why) ? kExitSuccess : CannotRead(path, why);
}

int WriteImageFile(const std::string& path, const HostImage& image) {
  ImageFormat format;
  if (!OutputFormatOf(path, &format))
    return UsageError("cannot write " + path + ": the output must end in " + kOutputExtensions);
  // Declared outside the block below because source may point to it until encoding is done.
  HostImage opaque;
  const HostImage* source = &image;
  if (image.channels == 4 && !KeepsAlpha(format)) {
    Note(path + ": " + (format == ImageFormat::Jpeg ? "JPEG" : "BMP") +
         " has no alpha channel; the image's alpha was dropped");
    opaque = WithChannels(image, 3);
    source = &opaque;
  }
  std::vector<uint8_t> bytes;
  std::string reason;
  // Encoding finishes in memory before the destination is touched, so a failure here leaves an
  // existing file as it was.
  if (!Encode(format, *source, &bytes, &reason)) return Fail("cannot write " + path + ": " + reason);
  return WriteFileAtomically(path, bytes);
}

} // namespace host
} // namespace tessal
