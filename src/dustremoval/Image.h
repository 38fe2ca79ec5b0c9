// The dust image library: images of four colour types over a shared,
// reference-counted pixel store, the reader and writer contracts, the tone
// tables and halftoning. An Image owns its store through a holder; several
// images may share one store, which dies with the last of them.
#pragma once

#include "common/Rect.h"
#include "common/RefCount.h"
#include "dustremoval/ImageData.h"
#include "dustremoval/ImageReader.h"
#include "dustremoval/ImageWriter.h"

namespace tessal {
namespace dustremoval {

class RGBImage;
class GRAYImage;
class CMYKImage;
class LHCImage;
class DefectImage;

// Room GetPixelInfo needs for the longest description and its terminator.
constexpr int kPixelInfoSize = 32;

class Image {
public:
  // A fresh, empty store (no buffer); no store at all when memory is short.
  Image();
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A new image of the same class with a copy of the rectangle (right and
  // bottom exclusive; null = everything); null when memory is short.
  virtual Image* Duplicate(common::tagRECT* pRect) = 0;
  // Describes the pixel into `info` (kPixelInfoSize bytes); an empty text
  // for a position outside the image.
  virtual void GetPixelInfo(unsigned int row, unsigned int col, char* info) = 0;
  // Converting to the image's own class returns the image itself. Any other
  // conversion consumes the image (created with new): on success it is
  // deleted and the result holds its pixels; on failure the result is null
  // and the image lives on.
  virtual RGBImage* convert_to_RGB() = 0;
  virtual LHCImage* convert_to_LHC() = 0;
  virtual GRAYImage* convert_to_GRAY() = 0;
  virtual CMYKImage* convert_to_CMYK() = 0;
  // Tone and threshold operations (ToneOperations.cpp). Each class works
  // on its own key value: grey of RGB, the sample, grey of the CMYK
  // colour, the L code.
  // Removes the colour inside the rectangle (right and bottom exclusive);
  // a rectangle that is not inside the image changes nothing.
  virtual void StripColor(common::tagRECT& roi) = 0;
  virtual void HistEq() = 0;
  // A thin edge map: Sobel gradients, suppressed across the edge; 1, or
  // 0 with the image unchanged when memory is short.
  virtual int EdgeDetect() = 0;
  virtual int Binarize(int th) = 0;
  // Binarise at the threshold of a histogram rule, printed on stdout; 0,
  // the image unchanged, when the rule finds 0.
  virtual int KIThresholding() = 0;
  virtual int Entropy2Thresholding() = 0;
  virtual int Factor2Thresholding() = 0;
  // Ordered and edge-adaptive dithering with the matrices of a file.
  virtual int ColorSmoothDither(const char* dmatFileName) = 0;
  virtual int TesminDither(const char* dmatFileName, float alphaTh) = 0;
  virtual int FSErrorDiffusion() = 0;
  virtual void AdjLevels(double gamma, double cgamma, int shadow, int highlight) = 0;
  virtual void AdjBrightContrast(int bright, int contrast) = 0;
  // Sharpens the text of a scanned page and whitens its paper.
  virtual int TextEnh() = 0;
  // Stamps the size into the writer, opens it with the class's colour
  // space, writes every row and closes it; 1, or 0 after printing the
  // writer's message (the writer is then left open).
  virtual int SaveImage(ImageWriter* writer, const char* namePath) = 0;

  int GetWidth() const;
  int GetHeight() const;
  int GetSamplesPerPixel() const;
  int GetBytesPerSample() const;
  float GetXResolution() const;
  float GetYResolution() const;
  const char* GetImageName() const;
  const char* GetImageDescription() const;
  void SetImageName(const char* iname);
  void SetImageDescription(const char* idescrip);
  void SetXResolution(float xres);
  void SetYResolution(float yres);

  // Fills the allocated store from an open reader of the same size and
  // sample count, top row first. A failed row is reported on stderr; a
  // failure in one of the last two rows is tolerated, the row then copied
  // from the row above (zeros for a first row). 0 for a null reader, a
  // reader of another size or an earlier failed row.
  int LoadImage(ImageReader* reader);
  int AllocMemory(int samplesPerPixel, unsigned int width, unsigned int height);
  int Crop(common::tagRECT& roi);

  // Geometry and filters on the store (Geometry.cpp, Filters.cpp); 1, or
  // 0 with the image unchanged. Rotate takes exactly 90 (clockwise) or
  // -90; Interpolate enlarges by integer factors by replication (order 1)
  // or bilinearly (order 2); Resize samples the nearest neighbour (order
  // 1 only).
  int Rotate(float degree);
  int Interpolate(int hscale, int vscale, int order);
  int Resize(double hscale, double vscale, int interp_order);
  int Resize(int width, int height, int interp_order);
  // Windows and masks are odd squares; outside the image they read the
  // image mirrored about its edge pixels (row -1 reads row 0), repeatedly
  // when the window is larger than the image. Every output sample comes
  // from the unfiltered image.
  int MedianFilt(int wsize);
  // The same median, sorting every window (the plain form the sliding
  // one is checked against).
  int MedianFiltOld(int wsize);
  // mask: msize x msize floats, row by row. Convolv clips the sums to
  // 0..255; ConvolvAndScale stretches the smallest sum of the image to 0
  // and the largest to 255.
  int Convolv(float* mask, int msize);
  int ConvolvAndScale(float* mask, int msize);

  // Reads a dither-matrix file: a first line beginning "DMF", the width W
  // and height H, then four W x H matrices of thresholds (one per sample
  // index), row by row. The matrices are new[]'d into mat[0..3] and belong
  // to the caller. 0 after a message on stderr.
  int ReadDitherMatrices(const char* matFileName, int& matW, int& matH, int** mat);

protected:
  // Tone tables of 256 entries, each 0..255, indexed by the input sample.
  static void MakeLevelsLUT(int* lut, double gamma, double cgamma, int shadow, int highlight);
  static void MakeBrightContrastLUT(int* lut, int bright, int contrast);

  // Halftoning in place, every sample to 0 or 255, any samples per pixel.
  int DoColorSmoothDither(int** dmat, int dmatW, int dmatH);
  int DoTesminDither(int** dmat, int dmatW, int dmatH, float alphaTh);
  int DoFSErrorDiffusion();
  // Reads the four matrices of the file, turns each entry e into 256 - e
  // and dithers with them (edge-adaptive when `tesmin`); 0 when the file
  // cannot be read.
  int DitherWithFile(const char* dmatFileName, float alphaTh, bool tesmin);

  int SaveWithColorSpace(ImageWriter* writer, const char* namePath, Ovk_COLOR_SPACE colorSpace);

  // The conversion driver of the colour classes (ColorImages.cpp): hands
  // this image's store to a new Target, rewrites its pixels to `toSamples`
  // a pixel and consumes this image.
  template <class Target, class Convert>
  Target* ConvertInto(int toSamples, const char* description, Convert convert);

  // `image` (new, of this image's class) takes a duplicate of this store;
  // null, with `image` deleted, when it cannot be made.
  Image* GiveDuplicateTo(Image* image, common::tagRECT* pRect);

  // The store of another image, for the copy-converting assignments.
  static ImageData* StoreOf(const Image& image) { return image.imdata; }

  common::SP<ImageData> imdata;

  // The detection works on the store of the image it repairs.
  friend class DefectImage;
};

} // namespace dustremoval
} // namespace tessal

#include "dustremoval/ColorImages.h"
