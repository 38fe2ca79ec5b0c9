// The reader side of the red-eye image library's file protocol:
//   constructor(path)  copies the path; no file is touched.
//   OpenInputFile()    1 once the header is read (colour, size, resolution,
//                      samples per pixel set), or 0 with the reason in
//                      GetErrorMessage() and nothing held.
//   ReadNextRow(row)   width x samples bytes of the next row, top row
//                      first; 1, or 0 with the reason.
//   CloseInputFile()   releases the file whatever was read; the next row
//                      is 0 again. The destructor closes an open file.
// Readers print nothing; their callers print.
#pragma once

#include "redeyeimage/FileFields.h"
#include "redeyeimage/Ovk.h"

namespace tessal {
namespace redeyeimage {

class RR_ImageReader : public RefCount {
public:
  explicit RR_ImageReader(const char* filename);
  ~RR_ImageReader() override;
  RR_ImageReader(const RR_ImageReader&) = delete;
  RR_ImageReader& operator=(const RR_ImageReader&) = delete;

  virtual int OpenInputFile() = 0;
  virtual int ReadNextRow(unsigned char* row) = 0;
  virtual void CloseInputFile() = 0;

  // Offers the file to the TIFF, PNM, JPEG and BMP readers in this order
  // and returns the first that opens it (open, count 0, the caller's); null
  // when all refuse.
  static RR_ImageReader* TryAllReaderOpen(const char* filename);

  Ovk_COLOR GetImageColor() const { return m_color; }
  int GetImageWidth() const { return m_width; }
  int GetImageHeight() const { return m_height; }
  int GetImageSamplesPerPixel() const { return m_samplesPerPixel; }
  float GetXResolution() const { return m_xres; }
  float GetYResolution() const { return m_yres; }
  bool IsFileOpen() const { return m_fileOpen; }
  int GetNextRowNumber() const { return m_next_row; }
  const char* GetErrorMessage() const { return m_errMesg; }
  const char* GetInputFileName() const { return m_fileNamePath; }

protected:
  void SetErrorMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The checks before a file is opened: 0 with `emptyNameMessage` for an
  // empty path, 0 with a message for a path too long for the name field,
  // else 1.
  int CheckInputName(const char* emptyNameMessage);

  Ovk_COLOR m_color;
  char m_fileNamePath[kFileFieldBytes];
  char m_errMesg[kFileFieldBytes];
  int m_width;
  int m_height;
  float m_xres;
  float m_yres;
  int m_samplesPerPixel;
  int m_next_row;
  unsigned char rmap[256];
  unsigned char gmap[256];
  unsigned char bmap[256];
  bool m_fileOpen;
  unsigned char* buf; // new[]'d by the readers that need a row of their own

private:
  bool m_nameTooLong; // the path given did not fit m_fileNamePath
};

} // namespace redeyeimage
} // namespace tessal
