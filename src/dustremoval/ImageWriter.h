// The writer contract of the dust image library: the caller sets the size
// (and may set the resolutions), then
//   OpenOutputFile(name, colorSpace)  1, or 0 with the reason in the
//                                     message field; sets the samples per
//                                     pixel and the row size and may add
//                                     the format's extension to the name;
//   WriteNextRow(row)                 once per row, top to bottom;
//   CloseOutputFile()                 completes the file and rewinds the
//                                     count; a file closed before its last
//                                     row, or whose writing failed, is
//                                     removed.
// Writers print nothing: callers print GetErrorMessage(). Each format is a
// codec writer with this library's texts and naming rule (ImageFiles.h);
// the protocol is written once, here.
#pragma once

#include "codec/FileNames.h"
#include "codec/ImageFileProtocol.h"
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

  char m_fileNamePath[128];
  char m_errMesg[128];
  int m_width;
  int m_height;
  float m_xres;
  float m_yres;
  int m_samplesPerPixel;
  long m_bytesPerRow;
  int m_next_row;
};

// The contract over a codec writer, for every file format of the library.
class CodecImageWriter : public ImageWriter {
public:
  int OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) override;
  int WriteNextRow(unsigned char* data) override;
  void CloseOutputFile() override;

protected:
  // Where the formats differ beyond their texts.
  struct Rules {
    bool (*takes)(Ovk_COLOR_SPACE colorSpace);
    codec::ExtensionRule naming;
    const char* extension; // null: ".pgm" for grey, ".ppm" for the others
    float pixelsPerMetre;  // the density every file declares; 0: the resolutions, in dots per inch
  };
  CodecImageWriter(codec::ImageFileWriter& file, const codec::MessageTable& texts, Rules rules);

private:
  codec::ImageFileWriter& file_;
  codec::FileProtocol protocol_;
  Rules rules_;
};

} // namespace dustremoval
} // namespace tessal
