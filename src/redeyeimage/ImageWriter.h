// The writer side of the red-eye image library's file protocol:
//   constructor(path)    copies the path; no file is touched.
//   the producer sets size, resolution and colour,
//   OpenOutputFile()     checks them, settles the name (the format's
//                        extension rule), creates the file, sets the
//                        samples per pixel and row size and allocates the
//                        row buffer; 1, or 0 with the reason.
//   WriteNextRow(row)    once per row from the top (null: the writer's own
//                        buffer). After the last row the writer completes
//                        and closes its file by itself; a failure to do so
//                        makes that last call 0.
//   CloseOutputFile()    closes a file still open; the next row is 0 again.
// A file is created beside the destination and takes the destination's
// name only once complete: an unfinished or failed file is removed and an
// existing destination stays untouched. Writers print nothing.
#pragma once

#include "redeyeimage/FileFields.h"
#include "redeyeimage/Ovk.h"

namespace tessal {
namespace redeyeimage {

class RR_ImageWriter : public RefCount {
public:
  explicit RR_ImageWriter(const char* filename);
  ~RR_ImageWriter() override;
  RR_ImageWriter(const RR_ImageWriter&) = delete;
  RR_ImageWriter& operator=(const RR_ImageWriter&) = delete;

  virtual int OpenOutputFile() = 0;
  virtual int WriteNextRow(unsigned char* row) = 0;
  virtual void CloseOutputFile() = 0;

  void SetImageWidth(int width) { m_width = width; }
  void SetImageHeight(int height) { m_height = height; }
  void SetXResolution(float xres) { m_xres = xres; }
  void SetYResolution(float yres) { m_yres = yres; }
  void SetImageColorSpace(Ovk_COLOR color) { m_color = color; }
  const char* GetErrorMessage() const { return m_errMesg; }
  const char* GetOutputFileName() const { return m_fileNamePath; }
  bool IsFileOpen() const { return m_fileOpen; }
  unsigned char* GetOutputBuffer() const { return buf; }
  int GetNextRowNumber() const { return m_next_row; }

protected:
  void SetErrorMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // 0 with `emptyNameMessage` for an empty path, 0 with a message for a
  // path too long for the name field, else 1.
  int CheckOutputName(const char* emptyNameMessage);
  // The extension rule of the JPEG, BMP and TIFF writers: `extension`
  // (".jpg") is appended to a path longer than its length whose ending is
  // not the extension in any letter case; shorter paths stay as they are.
  // 0 with a message when the longer name does not fit.
  int ApplyExtensionRule(const char* extension);
  // A fresh row buffer of `bytes` bytes; 0 with a message when memory is
  // short.
  int AllocateRowBuffer(int bytes);

  Ovk_COLOR m_color;
  char m_fileNamePath[kFileFieldBytes];
  char m_errMesg[kFileFieldBytes];
  int m_width;
  int m_height;
  float m_xres;
  float m_yres;
  int m_samplesPerPixel;
  int m_bytesPerRow;
  int m_next_row;
  bool m_fileOpen;
  unsigned char* buf; // one image row, new[]'d by OpenOutputFile

private:
  bool m_nameTooLong;
};

} // namespace redeyeimage
} // namespace tessal
