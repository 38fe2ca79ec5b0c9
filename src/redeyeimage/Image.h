// The red-eye image library's image: a header (size, resolution, colour
// type, name, description) over a pixel store, with the library's 32
// virtual operations. Every producing operation takes a writer last: null
// gives an image in memory; a writer makes the result stream its rows into
// that writer's file as they are produced (such a result is written, never
// read). Results come back in a SmartPtr with count 1; failures are a null
// image or 0 after one message through Ovk_Message.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/Rect.h"
#include "redeyeimage/ImageData.h"
#include "redeyeimage/ImageReader.h"
#include "redeyeimage/ImageWriter.h"
#include "redeyeimage/Ovk.h"

namespace tessal {
namespace redeyeimage {

using common::tagRECT;

// Room GetPixelInfo fills: the longest text (30 characters) and its
// terminator.
constexpr size_t kPixelInfoBytes = 31;

class RR_Image : public RefCount {
public:
  RR_Image();
  ~RR_Image() override;
  RR_Image(const RR_Image&) = delete;
  RR_Image& operator=(const RR_Image&) = delete;

  // The image over the first of the TIFF, PNM, JPEG and BMP readers that
  // opens the file, of the class of the reader's colour, its rows read on
  // demand into a one-row ring; null after a message.
  static SmartPtr<RR_Image> CreateDiskReadImage(const char* filename);

  // Writes the pixel's values as text into `info` (kPixelInfoBytes bytes),
  // with "?" for values of a row that is not available.
  virtual void GetPixelInfo(unsigned int row, unsigned int col, char* info) = 0;
  virtual SmartPtr<RR_Image> ToGRAY(RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> ToRGB(RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> ToCMYK(RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> ToLHC(RR_ImageWriter* writer);
  // A copy of the rectangle (left and top inclusive, right and bottom
  // exclusive, clamped to the image; null = everything). Every source row
  // is requested in order, those outside the rectangle dropped, so that a
  // file source reaches its end and closes.
  virtual SmartPtr<RR_Image> Copy(tagRECT* pRect, RR_ImageWriter* writer) = 0;
  // Stamps the writer with the image's size, resolution and colour, opens
  // it and writes every row; 1 once the writer has accepted the last row
  // (and so completed its file), else 0 after a message. The writer stays
  // the caller's.
  virtual int operator>>(RR_ImageWriter* writer) = 0;
  // The same in every class, on every sample: a convolution with an odd
  // msize x msize mask (row order, not normalised), a median in an odd
  // window, an enlargement by whole factors (order 1 repeats pixels, 2
  // interpolates bilinearly). Rows outside repeat the edge row, columns
  // outside mirror about the edge pixel.
  virtual SmartPtr<RR_Image> Convolv(float* mask, int msize, RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> MedianFilt(int wsize, RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> Interpolate(int hscale, int vscale, int interp_order,
                                         RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> FSErrorDiffusion(const char* toneLUTFile, RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> Dither(const char* ditherMatrixFile, RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> TesminDither(const char* ditherMatrixFile, const char* edToneLUTFile,
                                          const char* ditherToneLUTFile, float alphaTh,
                                          RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> PartialDotErrorDiffusion(const char* ditherMatrixFile,
                                                      const char* toneLUTFile,
                                                      RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> KIThresholding(int wHeight, RR_ImageWriter* writer);
  // The same in every class: each sample (CMYK: each channel through RGB;
  // lightness-hue-chroma: the lightness code) through the threshold or
  // table, into an image of this class.
  virtual SmartPtr<RR_Image> ManualThresholding(int threshold, RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> ToneAdj(double gamma, double cgamma, int shadow, int highlight,
                                     RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> BrightContrastAdj(int bright, int contrast, RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> HistogramEq(RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> EdgeDetect(RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> TextEnhBackgndRmv(int edgeTH, int minWhite, int mode,
                                               RR_ImageWriter* writer);
  virtual int PageAnalProc(int mode, int colorTH, int edgeTH, int minCharSize, int maxCharHeight,
                           int inhibitSize, SmartPtr<RR_Image>& out0, SmartPtr<RR_Image>& out1,
                           RR_ImageWriter* writer0, RR_ImageWriter* writer1);
  virtual SmartPtr<RR_Image> Rotate(double angle);
  virtual SmartPtr<RR_Image> Scale2Size(int t_h, int t_w);
  virtual SmartPtr<RR_Image> Scale2Col(int t_w);
  virtual SmartPtr<RR_Image> Scale2Row(int t_h);
  // The pixel packed as red << 16 | green << 8 | blue, in the classes that
  // have such a pixel.
  virtual int SetPixelColor(unsigned int row, unsigned int col, unsigned int color);
  virtual unsigned int GetPixelColor(unsigned int row, unsigned int col);
  virtual SmartPtr<RR_Image> AutoContrastAdj(RR_ImageWriter* writer);
  virtual SmartPtr<RR_Image> AutoLevelAdj(RR_ImageWriter* writer, int compIndex);

  // Mean, deviation, and the levels below which `clipRate` of the pixels
  // lie (shadow) and above which the same share lies (highlight), of
  // component compIndex over the rectangle (null = everything); 0, -1 for
  // a component beyond the pixel or an invalid rectangle, -2 for a
  // negative component, -3 when a row cannot be read.
  int GetCompStatistics(tagRECT* pRect, int compIndex, double& aver, double& dev, int& shadow,
                        int& highlight, double clipRate);
  // The 256 counts of component compIndex over the rectangle; the same
  // results.
  int GetHistogram(tagRECT* pRect, int* hist, int compIndex);
  // In place, through SetPixelColor: every pixel whose mask pixel is 0
  // gets `color`, or a random grey of 128..255; -1 for a mask of another
  // size, else 0.
  int MaskImage(SmartPtr<RR_Image>& mask, unsigned int color);
  int MaskImage(SmartPtr<RR_Image>& mask);
  // One-pixel figures between rows x and columns y, end points included;
  // DrawLine draws nothing and gives 0 when an end point lies outside.
  int DrawLine(unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1,
               unsigned int color);
  int DrawRect(unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1,
               unsigned int color);
  int DrawCross(unsigned int row, unsigned int col, unsigned int color);
  // Every sample above threshold becomes 255, the others 0, into the rows
  // of `out` (of this size and samples a pixel); 1, or 0 after a message.
  int DoManualTH(int threshold, RR_Image* out);
  // Turns the image in place a quarter turn clockwise for a positive
  // direction, counter-clockwise for a negative one, not at all for 0
  // (then 1 at once); only its store's buffer and the size change. 1, or 0
  // with the image unchanged after a message.
  int Rotate90(int direction);

  // The workers of Convolv, MedianFilt and Interpolate, into `out` of the
  // result's size; 1, or 0 after a message.
  int DoConvolv(float* mask, int msize, RR_Image* out);
  int DoMedianFilt(int wsize, RR_Image* out);
  int DoInterpolate(int hscale, int vscale, int order, RR_Image* out);
  // The halftoning workers of FSErrorDiffusion, Dither and TesminDither,
  // into `out` of this size and class; a null table is the identity; 1,
  // or 0 after a message.
  int DoFSErrorDiffusion(unsigned char* toneLUT, RR_Image* out);
  int DoDither(int** dmat, int dmatW, int dmatH, RR_Image* out);
  int DoTesminDither(int** dmat, int dmatW, int dmatH, unsigned char* edLUT, unsigned char* dtrLUT,
                     float alphaTh, RR_Image* out);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetSamplesPerPixel() const;
  float GetXResolution() const { return m_xres; }
  float GetYResolution() const { return m_yres; }
  const char* GetImageName() const { return m_name; }
  const char* GetImageDescription() const { return m_descrip; }
  int GetImageType() const { return m_type; }
  const SmartPtr<RR_ImageData>& GetImageData() const { return m_data; }
  void SetImageName(const char* name);
  void SetImageDescription(const char* description);
  void SetImageType(int type) { m_type = type; }
  void SetXResolution(float xres) { m_xres = xres; }
  void SetYResolution(float yres) { m_yres = yres; }

  // The store's rows; null without a store or when the row is not
  // available.
  unsigned char* GetInputRowPointer(int row);
  unsigned char* GetOutputRowPointer(int row);

  // The texts of one class for the operations the classes share.
  struct StoreTexts {
    const char* noStore;  // the store could not be created
    const char* noBuffer; // its buffer could not be allocated
  };
  struct CopyTexts {
    const char* invalidRect; // top, left, bottom, right
    const char* notCreated;
    const char* skippedRow;  // a row above the rectangle
    const char* inputRow;    // a row of the rectangle
    const char* outputRow;   // a row the result did not take
  };
  struct WriteTexts {
    const char* nullWriter;
    const char* notOpened; // the writer's path
    const char* inputRow;
    const char* writeFailed;
  };
  using SizedFactory = RR_Image* (*)(int width, int height, float xres, float yres,
                                      RR_ImageWriter* writer);
  // Converts `width` pixels of a source row into a target row.
  using RowConversion = std::function<void(const unsigned char* source, unsigned char* target,
                                           int width)>;
  // The sample values an operation examines, one a pixel, of a row.
  using PixelValuesOf = void (*)(const unsigned char* row, int width, unsigned char* values);

protected:

  // The work of a sized constructor: size, resolution, class, and a store
  // of `samples` a pixel (with a writer: a disk-write store around it,
  // stamped with the image's values, and a one-row buffer; without: every
  // row in memory). A failure prints its text and leaves the image
  // without a store or buffer, so that every row request gives null.
  void BuildStore(int width, int height, float xres, float yres, RR_ImageWriter* writer,
                  Ovk_COLOR color, const StoreTexts& texts);
  void SetClass(Ovk_COLOR color, const char* description);

  SmartPtr<RR_Image> CopyRows(tagRECT* pRect, RR_ImageWriter* writer, const CopyTexts& texts,
                              SizedFactory make);
  int WriteRows(RR_ImageWriter* writer, const WriteTexts& texts);

  // Makes the store hold `rows` rows at least (at most the image's
  // height), so that they can be read twice; false when it cannot.
  bool HoldRows(int rows);
  // The area of the rectangle (null = everything) cut at the image's
  // edges; -1 (after the message, which begins with `prefix`, for an
  // invalid rectangle) or 0.
  int StatisticsArea(tagRECT* pRect, int compIndex, const char* prefix, int& top, int& left,
                     int& width, int& height);
  // Holds the first `rows` rows and adds their values to `hist`, leaving
  // the last row's values in `values`; false (after the message naming
  // `operation`) when a row cannot be held or read.
  bool CountRowValues(const std::string& operation, int rows, PixelValuesOf valuesOf,
                      std::vector<unsigned char>& values, long* hist);
  // The values thresholded at the Kittler-Illingworth level of the
  // window's rows and then of every row so far, into a grey image.
  SmartPtr<RR_Image> ThresholdByCriterion(const char* cls, int wHeight, RR_ImageWriter* writer,
                                          PixelValuesOf valuesOf);
  // The table that equalises the histogram of the values, applied by the
  // class's rule.
  SmartPtr<RR_Image> EqualiseHistogram(RR_ImageWriter* writer, PixelValuesOf valuesOf);
  // The table applied by the class's rule (every byte of RGB and grey,
  // CMYK through RGB, the lightness code alone) into an image of this
  // class; `operation` is named in the messages.
  SmartPtr<RR_Image> ApplyTable(const char* operation, const unsigned char* lut,
                                RR_ImageWriter* writer);
  // The class of a colour, and its sized constructor.
  static const char* ClassName(int color);
  static SizedFactory FactoryOf(int color);
  // A new image of this class, size and resolution with the writer; null
  // after "<class>::<operation>>> failed creating <class>".
  RR_Image* NewOfThisClass(const char* operation, RR_ImageWriter* writer);
  // A new image of this size and resolution, made by `make` with the
  // writer, filled row by row in order; null after a message that begins
  // with `operation` (the qualified name) and names `targetClass`.
  SmartPtr<RR_Image> ConvertRows(const char* operation, const char* targetClass,
                                 SizedFactory make, RR_ImageWriter* writer,
                                 const RowConversion& convert);

  // The paper white after `row`, moved toward the estimate from the
  // luminance histogram and the light side of the edges, and the tone
  // curve that lifts it to 255 (TextEnhancement.cpp).
  void UpdateWhite(unsigned char* toneLUT, double& white, const long* yhist, const long* ehist,
                   int minWhite, int row);
  // Prints `message` and answers with a null image.
  static SmartPtr<RR_Image> Unsupported(const char* message);
  // The pixel's first sample; null outside the image and when its row is
  // not available.
  unsigned char* PixelAt(unsigned int row, unsigned int col);
  // Copies the text into GetPixelInfo's field.
  static void PutPixelInfo(char* info, const char* text);

  SmartPtr<RR_ImageData> m_data;
  char m_name[120];
  char m_descrip[256];
  int m_type;
  int m_width;
  int m_height;
  float m_xres;
  float m_yres;
};

} // namespace redeyeimage
} // namespace tessal
