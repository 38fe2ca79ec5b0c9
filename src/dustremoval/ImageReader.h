// The reader contract of the dust image library, which every file format
// follows:
//   OpenInputFile(path)  1, or 0 with the reason in the message field. A
//                        reader already open answers 1 for the same name
//                        and refuses any other. Sets the size, the samples
//                        per pixel, the colour space and, where the format
//                        has them, the resolutions.
//   ReadNextRow(row)     one row of width x samples bytes, top row first.
//   CloseInputFile()     closes and rewinds the count.
//   ReadImage()          the whole image in the class of its colour space,
//                        or null; closes the input (BMP keeps it open after
//                        a successful load).
// Readers print nothing: callers print GetErrorMessage(). Each format is a
// codec reader with this library's texts (ImageFiles.h); the protocol is
// written once, here.
#pragma once

#include "codec/ImageFileProtocol.h"

namespace tessal {
namespace dustremoval {

class Image;

enum Ovk_COLOR_SPACE { UNKNOWN_COLOR = 0, RGB = 1, GRAY = 2, CMYK = 3, LHC = 4 };

// Samples per pixel of a colour space: 3, 1, 4, 3; 0 when unknown.
int SamplesOfColorSpace(Ovk_COLOR_SPACE colorSpace);

// The codec's colour of rows and the library's colour space.
Ovk_COLOR_SPACE ColorSpaceOf(codec::SampleColor color);
codec::SampleColor SampleColorOf(Ovk_COLOR_SPACE colorSpace);

class ImageReader {
public:
  ImageReader();
  virtual ~ImageReader();
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;

  virtual Image* ReadImage() = 0;
  virtual int OpenInputFile(const char* iFilePath) = 0;
  virtual int ReadNextRow(unsigned char* data) = 0;
  virtual void CloseInputFile() = 0;

  int GetImageWidth() const { return m_width; }
  int GetImageHeight() const { return m_height; }
  Ovk_COLOR_SPACE GetImageColorSpace() const { return m_colorSpace; }
  int GetImageSamplesPerPixel() const { return m_samplesPerPixel; }
  float GetXResolution() const { return m_xres; }
  float GetYResolution() const { return m_yres; }
  const char* GetErrorMessage() const { return m_errMesg; }
  const char* GetInputFileName() const { return m_fileNamePath; }

protected:
  void SetErrorMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

  char m_fileNamePath[128];
  char m_errMesg[128];
  int m_width;
  int m_height;
  float m_xres;
  float m_yres;
  int m_samplesPerPixel;
  int m_next_row;
  Ovk_COLOR_SPACE m_colorSpace;
};

// The contract over a codec reader, for every file format of the library.
class CodecImageReader : public ImageReader {
public:
  Image* ReadImage() override;
  int OpenInputFile(const char* iFilePath) override;
  int ReadNextRow(unsigned char* data) override;
  void CloseInputFile() override;

protected:
  // Where the formats differ beyond their texts.
  struct Rules {
    bool takesResolution;  // the file's resolutions, as stored, become the image's
    bool countsFailedRows; // a failed row counts as read
    bool staysOpenAfterLoad;
  };
  CodecImageReader(codec::ImageFileReader& file, const codec::MessageTable& texts, Rules rules);

private:
  // A new image of the reader's colour space filled row by row from this
  // reader; null with the message of the failure.
  Image* LoadNewImage();

  codec::ImageFileReader& file_;
  codec::FileProtocol protocol_;
  Rules rules_;
};

// Offers the file to a TIFF, a PNM, a JPEG and a BMP reader, in this order,
// and returns the first that opens it (the caller deletes it); null when
// all four refuse.
ImageReader* TryAllReaderOpen(const char* fileNamePath);

} // namespace dustremoval
} // namespace tessal
