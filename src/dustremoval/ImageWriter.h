// The writer contract of the dust image library: the caller sets the size
// (and may set the resolutions), then
//   OpenOutputFile(name, colorSpace)  1, or 0 with the reason in the
//                                     message field; sets the samples per
//                                     pixel and the row size and may add
//                                     the format's extension to the name;
//   WriteNextRow(row)                 once per row, top to bottom;
//   CloseOutputFile()                 closes and rewinds the count.
// Writers print nothing: callers print GetErrorMessage().
#pragma once

#include "dustremoval/ImageReader.h"

namespace tessal {
namespace dustremoval {

class ImageWriter {
public:
  ImageWriter();
  virtual ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  virtual int OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) = 0;
  virtual int WriteNextRow(unsigned char* data) = 0;
  virtual void CloseOutputFile() = 0;

  void SetImageWidth(int width) { m_width = width; }
  void SetImageHeight(int height) { m_height = height; }
  void SetXResolution(float xres) { m_xres = xres; }
  void SetYResolution(float yres) { m_yres = yres; }
  const char* GetErrorMessage() const { return m_errMesg; }
  const char* GetOutputFileName() const { return m_fileNamePath; }

protected:
  void SetErrorMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Records `name`, with `extension` appended when `append`; 0 with a
  // message when the result does not fit the name field.
  int RecordOutputName(const char* name, bool append, const char* extension);

  char m_fileNamePath[128];
  char m_errMesg[128];
  int m_width;
  int m_height;
  float m_xres;
  float m_yres;
  int m_samplesPerPixel;
  long m_bytesPerRow;
  int m_next_row;
  unsigned char* buf; // row buffer, new[]'d by the writers that need one
};

} // namespace dustremoval
} // namespace tessal
