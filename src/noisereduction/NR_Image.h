// The noise-reduction library's image classes: NR_Image and its four
// concrete classes, each owning one buffer of pixels stored row after row
// from the top, samples of a pixel interleaved, as the library's readers
// deliver them. Every image a function returns belongs to the caller; a
// failure returns null (or -1 from WriteImageFile).
#pragma once

#include <cstdint>

#include "noisereduction/ImageFiles.h"

namespace tessal {
namespace noisereduction {

enum FILE_FORMAT { FF_JPG = 0, FF_TIF = 1, FF_BMP = 2, FF_PNM = 3, FF_DPX = 4 };

class NR_Image;
class RGBImage8;
class RGBImage16;
class GRAYImage8;
class GRAYImage16;

// The argument of an image operator; concrete operators derive their own.
class OperatorArg {
public:
  virtual void dummy() {}
  virtual ~OperatorArg() = default;
};

// An operation on an image of any of the four classes, returning a new
// image (or null); concrete operators derive from it.
class ImageOperator {
public:
  virtual NR_Image* Process(RGBImage8* image, OperatorArg* arg) = 0;
  virtual NR_Image* Process(RGBImage16* image, OperatorArg* arg) = 0;
  virtual NR_Image* Process(GRAYImage8* image, OperatorArg* arg) = 0;
  virtual NR_Image* Process(GRAYImage16* image, OperatorArg* arg) = 0;
  virtual ~ImageOperator() = default;
};

class NR_Image {
public:
  NR_Image() = default;
  virtual ~NR_Image() = default;
  NR_Image(const NR_Image&) = delete;
  NR_Image& operator=(const NR_Image&) = delete;

  // The pixel buffer (null when the image has none).
  virtual void* GetData() = 0;
  // A new image of the same class at the new size, through the row scaler
  // (scale_mode as ScaleImage8); null when the scaler refuses the sizes.
  virtual NR_Image* Scale(int new_width, int new_height, int scale_mode) = 0;
  // A new image of the same class with a copy of the pixels.
  virtual NR_Image* Clone() = 0;
  // A new 8-bit image of the same colour: a clone, or the high byte of
  // every 16-bit sample.
  virtual NR_Image* Make8BitCopy() = 0;
  // op's Process for this image's class; null when op is null.
  virtual NR_Image* ApplyOperator(ImageOperator* op, OperatorArg* arg) = 0;

  // The first image of a TIFF, JPEG, PNM, BMP or DPX file as an image of
  // the matching class; null, with a message on standard error, when the
  // file cannot be read or holds CMYK or other than 8 or 16 bits a sample.
  static NR_Image* ReadImageFile(const char* filename);
  // Writes the image as format: JPEG, BMP and PNM get 8-bit samples (the
  // high bytes of 16-bit ones), TIFF and DPX the samples as they are.
  // 0, or -1 when the file could not be written.
  int WriteImageFile(const char* filename, FILE_FORMAT format);
  // Colour or grey correction in place (ColorCorrect8 and its siblings).
  void ColorCorrect();
  // The number stamped into the top-left corner (ImprintNumberColor8 and
  // its siblings).
  void ImprintNumber(int number, int size);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetSamplesPerPixel() const { return m_samplesPerPixel; }
  int GetBitsPerSample() const { return m_bitsPerSample; }
  Ulx_COLOR GetColor() const { return m_color; }
  void GetResolutions(float& xres, float& yres) const {
    xres = m_xres;
    yres = m_yres;
  }
  void SetResolutions(float xres, float yres) {
    m_xres = xres;
    m_yres = yres;
  }

protected:
  int m_width = 0;
  int m_height = 0;
  int m_samplesPerPixel = 0;
  int m_bitsPerSample = 0;
  float m_xres = 0; // pixels per inch
  float m_yres = 0;
  Ulx_COLOR m_color = Ulx_UNKNOWN;
};

// The four classes written once: Sample the sample type, kSamples samples a
// pixel, Derived the class itself and Narrow its 8-bit counterpart.
template <typename Sample, int kSamples, Ulx_COLOR kColor, typename Derived, typename Narrow>
class PixelImage : public NR_Image {
public:
  // Size 0, no buffer.
  PixelImage();
  // A buffer of width x height pixels, not initialised; without one (and
  // of size 0) when a size is below 1 or the buffer cannot be allocated.
  PixelImage(int width, int height, float xres, float yres);
  // Takes over data, which must come from new unsigned char[] (as the
  // readers deliver their images) and hold width x height pixels.
  PixelImage(void* data, int width, int height, float xres, float yres);
  ~PixelImage() override;

  void* GetData() override { return m_data; }
  NR_Image* Scale(int new_width, int new_height, int scale_mode) override;
  NR_Image* Clone() override;
  NR_Image* Make8BitCopy() override;
  NR_Image* ApplyOperator(ImageOperator* op, OperatorArg* arg) override;

  // The first sample of a row; null for a row outside the image.
  Sample* GetRowPointer(int row);

protected:
  Sample* m_data = nullptr;

private:
  size_t SampleCount() const { return size_t(m_width) * size_t(m_height) * kSamples; }
};

class RGBImage8 : public PixelImage<uint8_t, 3, Ulx_RGB, RGBImage8, RGBImage8> {
public:
  using PixelImage::PixelImage;
};
class RGBImage16 : public PixelImage<uint16_t, 3, Ulx_RGB, RGBImage16, RGBImage8> {
public:
  using PixelImage::PixelImage;
};
class GRAYImage8 : public PixelImage<uint8_t, 1, Ulx_GRAY, GRAYImage8, GRAYImage8> {
public:
  using PixelImage::PixelImage;
};
class GRAYImage16 : public PixelImage<uint16_t, 1, Ulx_GRAY, GRAYImage16, GRAYImage8> {
public:
  using PixelImage::PixelImage;
};

// Formats its arguments into 1023 characters at most and prints them and a
// line feed to standard error; a null format prints nothing.
void PostErrMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace noisereduction
} // namespace tessal
