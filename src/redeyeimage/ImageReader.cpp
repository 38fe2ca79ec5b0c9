/*
 * Keeps the state that format readers share, storing the path at construction so that a bad name
 * is reported only when opening is tried.
 */
#include "redeyeimage/ImageReader.h"

#include <cstdarg>

#include "redeyeimage/FileFields.h"

namespace tessal {
namespace redeyeimage {

RR_ImageReader::RR_ImageReader(const char* filename)
    : m_color(Ovk_UNKNOWN), m_fileNamePath{}, m_errMesg{}, m_width(0), m_height(0), m_xres(0),
      m_yres(0), m_samplesPerPixel(0), m_next_row(0), rmap{}, gmap{}, bmap{}, m_fileOpen(false),
      buf(nullptr), m_nameTooLong(false) {
  // A constructor has no result to return, so a failed copy is remembered here and CheckInputName
  // reports it.
  m_nameTooLong = !TakeFileName(m_fileNamePath, filename);
}

RR_ImageReader::~RR_ImageReader() { delete[] buf; }

void RR_ImageReader::SetErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatFileMessage(m_errMesg, format, args);
  va_end(args);
}

int RR_ImageReader::CheckInputName(const char* emptyNameMessage) {
  return CheckFileName(m_fileNamePath, m_nameTooLong, m_errMesg, emptyNameMessage);
}

} // namespace redeyeimage
} // namespace tessal
