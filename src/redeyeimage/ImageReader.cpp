#include "redeyeimage/ImageReader.h"

#include <cstdarg>
#include <cstdio>

#include "codec/FileNames.h"

namespace tessal {
namespace redeyeimage {

RR_ImageReader::RR_ImageReader(const char* filename)
    : m_color(Ovk_UNKNOWN), m_fileNamePath{}, m_errMesg{}, m_width(0), m_height(0), m_xres(0),
      m_yres(0), m_samplesPerPixel(0), m_next_row(0), rmap{}, gmap{}, bmap{}, m_fileOpen(false),
      buf(nullptr), m_nameTooLong(false) {
  if (filename != nullptr)
    m_nameTooLong = !codec::CopyName(m_fileNamePath, sizeof m_fileNamePath, filename);
}

RR_ImageReader::~RR_ImageReader() { delete[] buf; }

void RR_ImageReader::SetErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_errMesg, sizeof m_errMesg, format, args);
  va_end(args);
}

int RR_ImageReader::CheckInputName(const char* emptyNameMessage) {
  if (m_nameTooLong) {
    SetErrorMessage("file name is longer than %d characters!", static_cast<int>(sizeof m_fileNamePath) - 1);
    return 0;
  }
  if (codec::IsEmptyName(m_fileNamePath)) {
    SetErrorMessage("%s", emptyNameMessage);
    return 0;
  }
  return 1;
}

} // namespace redeyeimage
} // namespace tessal
