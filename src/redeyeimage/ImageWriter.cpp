/*
 * Provides what format writers share before and during opening: the stored path with its delayed
 * name check, the extension rule, the error text and the row buffer, which the destructor frees.
 */
#include "redeyeimage/ImageWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "codec/FileNames.h"
#include "redeyeimage/FileFields.h"

namespace tessal {
namespace redeyeimage {

RR_ImageWriter::RR_ImageWriter(const char* filename)
    : m_color(Ovk_UNKNOWN), m_fileNamePath{}, m_errMesg{}, m_width(0), m_height(0), m_xres(0),
      m_yres(0), m_samplesPerPixel(0), m_bytesPerRow(0), m_next_row(0), m_fileOpen(false),
      buf(nullptr), m_nameTooLong(false) {
  m_nameTooLong = !TakeFileName(m_fileNamePath, filename);
}

RR_ImageWriter::~RR_ImageWriter() { delete[] buf; }

void RR_ImageWriter::SetErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatFileMessage(m_errMesg, format, args);
  va_end(args);
}

int RR_ImageWriter::CheckOutputName(const char* emptyNameMessage) {
  return CheckFileName(m_fileNamePath, m_nameTooLong, m_errMesg, emptyNameMessage);
}

int RR_ImageWriter::ApplyExtensionRule(const char* extension) {
  // With ".jpg", "a.b" stays as it is (3 characters against 4), "x.JPG" is accepted, and "photo"
  // goes on to become "photo.jpg".
  if (std::strlen(m_fileNamePath) <= std::strlen(extension) ||
      codec::EndsWithIgnoringCase(m_fileNamePath, extension))
    return 1;
  if (codec::AppendToName(m_fileNamePath, sizeof m_fileNamePath, extension)) return 1;
  // One byte of the field is kept for the terminating zero.
  SetErrorMessage("file name with its extension is longer than %d characters!",
                  static_cast<int>(sizeof m_fileNamePath) - 1);
  return 0;
}

int RR_ImageWriter::AllocateRowBuffer(int bytes) {
  // Freeing first lets a writer be opened repeatedly without leaking the previous row; a failed
  // allocation leaves buf null, which the destructor accepts.
  delete[] buf;
  buf = new (std::nothrow) unsigned char[static_cast<size_t>(bytes)];
  if (buf != nullptr) return 1;
  SetErrorMessage("cannot allocate buffer memory!");
  return 0;
}

} // namespace redeyeimage
} // namespace tessal
