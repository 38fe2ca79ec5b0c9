#include "dustremoval/ImageWriter.h"

#include <cstdarg>
#include <cstdio>

#include "codec/FileNames.h"

namespace tessal {
namespace dustremoval {

ImageWriter::ImageWriter()
    : m_fileNamePath{}, m_errMesg{}, m_width(0), m_height(0), m_xres(0), m_yres(0),
      m_samplesPerPixel(0), m_bytesPerRow(0), m_next_row(0), buf(nullptr) {}

ImageWriter::~ImageWriter() { delete[] buf; }

void ImageWriter::SetErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_errMesg, sizeof m_errMesg, format, args);
  va_end(args);
}

int ImageWriter::RecordOutputName(const char* name, bool append, const char* extension) {
  if (codec::CopyName(m_fileNamePath, sizeof m_fileNamePath, name) &&
      (!append || codec::AppendToName(m_fileNamePath, sizeof m_fileNamePath, extension)))
    return 1;
  SetErrorMessage("file name with its extension is longer than %d characters!",
                  static_cast<int>(sizeof m_fileNamePath) - 1);
  return 0;
}

} // namespace dustremoval
} // namespace tessal
