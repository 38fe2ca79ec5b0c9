#include "dustremoval/ImageReader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "codec/FileNames.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {

int SamplesOfColorSpace(Ovk_COLOR_SPACE colorSpace) {
  switch (colorSpace) {
  case RGB:
  case LHC: return 3;
  case GRAY: return 1;
  case CMYK: return 4;
  case UNKNOWN_COLOR: break;
  }
  return 0;
}

ImageReader::ImageReader()
    : m_fileNamePath{}, m_errMesg{}, m_width(0), m_height(0), m_xres(0), m_yres(0),
      m_samplesPerPixel(0), m_next_row(0), m_colorSpace(UNKNOWN_COLOR), rmap{}, gmap{}, bmap{},
      buf(nullptr) {}

ImageReader::~ImageReader() { delete[] buf; }

void ImageReader::SetErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_errMesg, sizeof m_errMesg, format, args);
  va_end(args);
}

int ImageReader::CheckOpenRequest(const char* path, bool isOpen, const char* alreadyOpenFormat,
                                  const char* emptyNameMessage) {
  if (isOpen) {
    if (path != nullptr && std::strcmp(path, m_fileNamePath) == 0) return 1;
    SetErrorMessage(alreadyOpenFormat, m_fileNamePath);
    return 0;
  }
  if (codec::IsEmptyName(path)) {
    SetErrorMessage("%s", emptyNameMessage);
    return 0;
  }
  if (!codec::CopyName(m_fileNamePath, sizeof m_fileNamePath, path)) {
    SetErrorMessage("file name is longer than %d characters!",
                    static_cast<int>(sizeof m_fileNamePath) - 1);
    return 0;
  }
  return -1;
}

Image* ImageReader::LoadNewImage(LoadFailure* failure) {
  Image* image = nullptr;
  switch (m_colorSpace) {
  case RGB: image = new (std::nothrow) RGBImage; break;
  case GRAY: image = new (std::nothrow) GRAYImage; break;
  case CMYK: image = new (std::nothrow) CMYKImage; break;
  case LHC: image = new (std::nothrow) LHCImage; break;
  case UNKNOWN_COLOR: *failure = LoadFailure::UnknownColorSpace; return nullptr;
  }
  if (image == nullptr ||
      !image->AllocMemory(m_samplesPerPixel, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height))) {
    delete image;
    *failure = LoadFailure::Memory;
    return nullptr;
  }
  if (!image->LoadImage(this)) {
    delete image;
    *failure = LoadFailure::Rows;
    return nullptr;
  }
  *failure = LoadFailure::None;
  return image;
}

} // namespace dustremoval
} // namespace tessal
