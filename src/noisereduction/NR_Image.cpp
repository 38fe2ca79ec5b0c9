/*
 * Holds images as packed 8- or 16-bit grey or RGB samples and moves them between files, copies and
 * in-place operations. ReadImageFile lets a reader deliver the first image of a file and wraps its
 * buffer in the matching class; WriteImageFile narrows the samples where the format needs it and
 * passes them to a writer. Each image owns its buffer, and the methods that make a new image
 * return it to the caller, or null on failure.
 */
#include "noisereduction/NR_Image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "noisereduction/ColorCorrection.h"
#include "noisereduction/NumberImprint.h"
#include "noisereduction/RowScaler.h"

namespace tessal {
namespace noisereduction {
namespace {

// A buffer of width x height pixels of `bytes` bytes; null when a size is
// below 1, the size overflows or memory is short.
unsigned char* NewPixels(int width, int height, size_t bytes) {
  if (width < 1 || height < 1) return nullptr;
  const size_t pixels = size_t(width) * size_t(height);
  // Dividing the limit avoids a multiplication that could itself wrap around.
  if (pixels > SIZE_MAX / bytes) return nullptr;
  return new (std::nothrow) unsigned char[pixels * bytes];
}

// The two overloads let Scale choose the 8- or 16-bit routine from its sample type alone.
int ScaleSamples(uint8_t* in, int w, int h, int samples, int mode, uint8_t* out, int nw, int nh) {
  return ScaleImage8(in, w, h, samples, mode, out, nw, nh);
}

int ScaleSamples(uint16_t* in, int w, int h, int samples, int mode, uint16_t* out, int nw, int nh) {
  return ScaleImage16(in, w, h, samples, mode, out, nw, nh);
}

// The writer of a format; DPX for any value not named.
std::unique_ptr<NR_ImageWriter> WriterFor(const char* filename, FILE_FORMAT format) {
  switch (format) {
  case FF_JPG: return std::make_unique<NR_JPGWriter>(filename);
  case FF_TIF: return std::make_unique<NR_TIFWriter>(filename);
  case FF_BMP: return std::make_unique<NR_BMPWriter>(filename);
  case FF_PNM: return std::make_unique<NR_PNMWriter>(filename);
  default: return std::make_unique<DPXWriter>(filename);
  }
}

// The image that wraps a buffer the reader delivered, or null (releasing
// the buffer) when the description fits none of the four classes.
NR_Image* WrapImage(void* data, int width, int height, int samples, int bits, Ulx_COLOR color, float xres,
                    float yres) {
  NR_Image* image = nullptr;
  // Colour and sample count must agree, so CMYK and RGB with a fourth sample are both refused.
  const bool rgb = color == Ulx_RGB && samples == 3, grey = color == Ulx_GRAY && samples == 1;
  if (!rgb && !grey) {
    std::fputs("CreateImage: unknown color space\n", stderr);
    delete[] static_cast<unsigned char*>(data);
    return nullptr;
  }
  if (rgb && bits == 8) image = new (std::nothrow) RGBImage8(data, width, height, xres, yres);
  if (rgb && bits == 16) image = new (std::nothrow) RGBImage16(data, width, height, xres, yres);
  if (grey && bits == 8) image = new (std::nothrow) GRAYImage8(data, width, height, xres, yres);
  if (grey && bits == 16) image = new (std::nothrow) GRAYImage16(data, width, height, xres, yres);
  // Also reached when the depth is neither 8 nor 16, as no class was chosen. From here on the
  // buffer belongs to the image, or is released.
  if (image == nullptr) {
    std::fputs("CreateImage: failed creating new image!\n", stderr);
    delete[] static_cast<unsigned char*>(data);
  }
  return image;
}

} // namespace

template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
PixelImage<Sample, kSamples, kColor, Derived, Narrow>::PixelImage() {
  // The format fields come from the template arguments, so they always match the type of the
  // samples; the other constructors run this one first.
  m_samplesPerPixel = kSamples;
  m_bitsPerSample = int(sizeof(Sample) * 8);
  m_color = kColor;
}

template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
PixelImage<Sample, kSamples, kColor, Derived, Narrow>::PixelImage(int width, int height, float xres, float yres)
    : PixelImage() {
  // A constructor cannot return a failure: m_data stays null, and the size is then not set. Code
  // that creates an image this way must check the data before using it.
  m_data = reinterpret_cast<Sample*>(NewPixels(width, height, sizeof(Sample) * kSamples));
  if (m_data != nullptr) {
    m_width = width;
    m_height = height;
  }
  m_xres = xres;
  m_yres = yres;
}

template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
PixelImage<Sample, kSamples, kColor, Derived, Narrow>::PixelImage(void* data, int width, int height, float xres,
                                                                   float yres)
    : PixelImage() {
  // Takes over the buffer without copying. It must come from new unsigned char[] and hold width x
  // height x kSamples samples, since the destructor releases it.
  m_data = static_cast<Sample*>(data);
  m_width = width;
  m_height = height;
  m_xres = xres;
  m_yres = yres;
}

template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
PixelImage<Sample, kSamples, kColor, Derived, Narrow>::~PixelImage() {
  // Released as the unsigned char array it was allocated as, both by NewPixels and by the readers,
  // whatever the sample type.
  delete[] reinterpret_cast<unsigned char*>(m_data);
}

template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
NR_Image* PixelImage<Sample, kSamples, kColor, Derived, Narrow>::Scale(int new_width, int new_height,
                                                                       int scale_mode) {
  // The new image is held by a unique_ptr, so it is freed on each failing path, including a scaler
  // result other than 0.
  std::unique_ptr<Derived> scaled(new (std::nothrow) Derived(new_width, new_height, m_xres, m_yres));
  if (!scaled || !m_data || !scaled->m_data ||
      ScaleSamples(m_data, m_width, m_height, kSamples, scale_mode, scaled->m_data, new_width, new_height) != 0)
    return nullptr;
  return scaled.release();
}

template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
NR_Image* PixelImage<Sample, kSamples, kColor, Derived, Narrow>::Clone() {
  std::unique_ptr<Derived> copy(new (std::nothrow) Derived(m_width, m_height, m_xres, m_yres));
  if (!copy || !m_data || !copy->m_data) return nullptr;
  std::memcpy(copy->m_data, m_data, SampleCount() * sizeof(Sample));
  return copy.release();
}

template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
NR_Image* PixelImage<Sample, kSamples, kColor, Derived, Narrow>::Make8BitCopy() {
  // An 8-bit image needs no narrowing. Narrow is the 8-bit class with the same number of samples
  // per pixel.
  if constexpr (sizeof(Sample) == 1) {
    return Clone();
  } else {
    std::unique_ptr<Narrow> copy(new (std::nothrow) Narrow(m_width, m_height, m_xres, m_yres));
    if (!copy || !m_data || !copy->GetData()) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(copy->GetData());
    const size_t count = SampleCount();
    // Keeps the high byte and does not round: 65535 becomes 255, 4660 becomes 18, and 255 becomes
    // 0.
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(m_data[i] >> 8);
    return copy.release();
  }
}

template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
NR_Image* PixelImage<Sample, kSamples, kColor, Derived, Narrow>::ApplyOperator(ImageOperator* op,
                                                                               OperatorArg* arg) {
  // The cast gives Process the concrete image class, not the template base.
  return op != nullptr ? op->Process(static_cast<Derived*>(this), arg) : nullptr;
}

template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
Sample* PixelImage<Sample, kSamples, kColor, Derived, Narrow>::GetRowPointer(int row) {
  if (!m_data || row < 0 || row >= m_height) return nullptr;
  // The offset counts samples, not bytes: row 2 of an RGB image 100 pixels wide starts at sample 2
  // x 100 x 3 = 600.
  return m_data + size_t(row) * size_t(m_width) * kSamples;
}

// The member functions are defined in this source file, so the classes other files link against
// must be instantiated here. A new pixel class needs its own line.
template class PixelImage<uint8_t, 3, Ulx_RGB, RGBImage8, RGBImage8>;
template class PixelImage<uint16_t, 3, Ulx_RGB, RGBImage16, RGBImage8>;
template class PixelImage<uint8_t, 1, Ulx_GRAY, GRAYImage8, GRAYImage8>;
template class PixelImage<uint16_t, 1, Ulx_GRAY, GRAYImage16, GRAYImage8>;

NR_Image* NR_Image::ReadImageFile(const char* filename) {
  // The reader comes back with its file open, so ReadNextImage can start the first image directly;
  // further images in the file are not read.
  std::unique_ptr<NR_ImageReader> reader(NR_ImageReader::CreateReader(filename));
  if (!reader) {
    std::fprintf(stderr, "ReadImage: Can't read image file '%s' !!", filename ? filename : "");
    return nullptr;
  }
  void* data = nullptr;
  int width = 0, height = 0, samples = 0, bits = 0;
  Ulx_COLOR color = Ulx_UNKNOWN;
  float xres = 0, yres = 0;
  if (!reader->ReadNextImage(&data, width, height, samples, bits, color, xres, yres)) {
    std::fputs("ReadNextImage: no more image !!\n", stderr);
    return nullptr;
  }
  // The file is closed before the image is built. The pixels are in a buffer of their own, so they
  // outlast the reader, but each exit from here on must release them or pass them on.
  reader.reset();
  if (bits != 8 && bits != 16) {
    std::fprintf(stderr, "ReadImage: cannot handle image of %d bits per sample !!\n", bits);
    delete[] static_cast<unsigned char*>(data);
    return nullptr;
  }
  return WrapImage(data, width, height, samples, bits, color, xres, yres);
}

int NR_Image::WriteImageFile(const char* filename, FILE_FORMAT format) {
  void* data = GetData();
  if (data == nullptr) return -1;
  std::unique_ptr<NR_ImageWriter> writer = WriterFor(filename, format);
  // JPEG, BMP and PNM files hold 8-bit samples.
  std::unique_ptr<NR_Image> narrow;
  const bool eight_bit_format = format == FF_JPG || format == FF_BMP || format == FF_PNM;
  if (eight_bit_format && m_bitsPerSample == 16) {
    // `narrow` keeps the 8-bit copy alive while the writer reads its rows. The image itself is not
    // changed and keeps its 16-bit samples.
    narrow.reset(Make8BitCopy());
    if (!narrow) return -1;
    data = narrow->GetData();
  }
  // The depth must describe the buffer that is passed, so it is 8 as soon as a narrowed copy
  // exists.
  const int bits = narrow ? 8 : m_bitsPerSample;
  const int written = writer->WriteNextImage(data, m_width, m_height, bits, m_color, m_xres, m_yres);
  // Destroying the writer closes the file before this function returns.
  writer.reset();
  return written ? 0 : -1;
}

void NR_Image::ColorCorrect() {
  void* data = GetData();
  if (data == nullptr) return;
  // The buffer is changed in place. An image without three samples per pixel is treated as grey,
  // and without data nothing happens.
  if (m_samplesPerPixel == 3) {
    if (m_bitsPerSample == 8) ColorCorrect8(m_width, m_height, static_cast<unsigned char*>(data));
    if (m_bitsPerSample == 16) ColorCorrect16(m_width, m_height, static_cast<unsigned short*>(data));
  } else {
    if (m_bitsPerSample == 8) ColorCorrectGray8(m_width, m_height, static_cast<unsigned char*>(data));
    if (m_bitsPerSample == 16) ColorCorrectGray16(m_width, m_height, static_cast<unsigned short*>(data));
  }
}

void NR_Image::ImprintNumber(int number, int size) {
  void* data = GetData();
  if (data == nullptr) return;
  // Draws into the image's own samples, with the same choice by sample count and depth as
  // ColorCorrect.
  if (m_samplesPerPixel == 3) {
    if (m_bitsPerSample == 8) ImprintNumberColor8(number, size, m_width, m_height, static_cast<unsigned char*>(data));
    if (m_bitsPerSample == 16)
      ImprintNumberColor16(number, size, m_width, m_height, static_cast<unsigned short*>(data));
  } else {
    if (m_bitsPerSample == 8) ImprintNumberGray8(number, size, m_width, m_height, static_cast<unsigned char*>(data));
    if (m_bitsPerSample == 16)
      ImprintNumberGray16(number, size, m_width, m_height, static_cast<unsigned short*>(data));
  }
}

void PostErrMessage(const char* format, ...) {
  if (format == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut off, and the result is still terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Printed through "%s", so a percent sign in the finished text is not taken for a format.
  std::fprintf(stderr, "%s\n", text);
}

} // namespace noisereduction
} // namespace tessal
