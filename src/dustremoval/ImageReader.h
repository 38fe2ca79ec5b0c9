// The reader contract of the dust image library, which every file format
// follows:
//   OpenInputFile(path)  1, or 0 with the reason in the message field. A
//                        reader already open answers 1 for the same name
//                        and refuses any other. Sets the size, the samples
//                        per pixel, the colour space and, where the format
//                        has them, the resolutions.
//   ReadNextRow(row)     one row of width x samples bytes, top row first.
//   CloseInputFile()     closes, frees the row buffer, rewinds the count.
//   ReadImage()          the whole image in the class of its colour space,
//                        or null; closes the input (BMP keeps it open after
//                        a successful load).
// Readers print nothing: callers print GetErrorMessage().
#pragma once

namespace tessal {
namespace dustremoval {

class Image;

enum Ovk_COLOR_SPACE { UNKNOWN_COLOR = 0, RGB = 1, GRAY = 2, CMYK = 3, LHC = 4 };

// Samples per pixel of a colour space: 3, 1, 4, 3; 0 when unknown.
int SamplesOfColorSpace(Ovk_COLOR_SPACE colorSpace);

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

  // The checks every reader makes before opening a file. 1 when `path` is
  // the name of the file already open (`isOpen`); 0 with a message when
  // another file is open, the path is empty or does not fit the name
  // field; -1 when the caller should go on and open `path`, now recorded.
  int CheckOpenRequest(const char* path, bool isOpen, const char* alreadyOpenFormat,
                       const char* emptyNameMessage);

  // Why LoadNewImage failed.
  enum class LoadFailure { None, UnknownColorSpace, Memory, Rows };
  // A new image of the reader's colour space, allocated to its size and
  // filled row by row from this reader; null with the reason.
  Image* LoadNewImage(LoadFailure* failure);

  char m_fileNamePath[128];
  char m_errMesg[128];
  int m_width;
  int m_height;
  float m_xres;
  float m_yres;
  int m_samplesPerPixel;
  int m_next_row;
  Ovk_COLOR_SPACE m_colorSpace;
  unsigned char rmap[256];
  unsigned char gmap[256];
  unsigned char bmap[256];
  unsigned char* buf; // row buffer, new[]'d by the readers that need one
};

// Offers the file to a TIFF, a PNM, a JPEG and a BMP reader, in this order,
// and returns the first that opens it (the caller deletes it); null when
// all four refuse.
ImageReader* TryAllReaderOpen(const char* fileNamePath);

} // namespace dustremoval
} // namespace tessal
