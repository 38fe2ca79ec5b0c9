#include <cstring>
#include <new>

#include "codec/FileNames.h"
#include "codec/ImageLimits.h"
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

// The pixels per metre every bitmap of this library declares.
constexpr int32_t kPelsPerMeter = 2925;

} // namespace

BMPWriter::BMPWriter() : fp(nullptr), storedRowBytes_(0) {}

BMPWriter::~BMPWriter() { CloseOutputFile(); }

int BMPWriter::StartFile(int bitsPerPixel) {
  delete[] buf;
  buf = new (std::nothrow) unsigned char[storedRowBytes_];
  if (buf == nullptr) {
    SetErrorMessage("cannot allocate buffer memory!");
    return 0;
  }
  fp = std::fopen(m_fileNamePath, "wb");
  if (fp == nullptr) {
    SetErrorMessage("cannot open file <%s> to write!", m_fileNamePath);
    return 0;
  }
  codec::BmpWriteLayout layout;
  layout.width = m_width;
  layout.storedHeight = -m_height; // top-down
  layout.bitsPerPixel = bitsPerPixel;
  layout.xPelsPerMeter = layout.yPelsPerMeter = kPelsPerMeter;
  if (!codec::WriteBmpHeader(fp, layout)) {
    SetErrorMessage("failed writing bitmap header!");
    CloseOutputFile();
    return 0;
  }
  return 1;
}

int BMPWriter::OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) {
  if (colorSpace != RGB && colorSpace != GRAY) {
    SetErrorMessage("color representation other than GRAY and RGB cannot be saved as a bitmap!");
    return 0;
  }
  if (fp != nullptr) {
    SetErrorMessage("a bitmap file is already opened by this ImageWriter!");
    return 0;
  }
  if (m_width <= 0 || m_height <= 0) {
    SetErrorMessage("image size (%dx%d) is zero!", m_width, m_height);
    return 0;
  }
  if (codec::IsEmptyName(oFilePath)) {
    SetErrorMessage("empty string cannot be used for BMP output file name!");
    return 0;
  }
  const int bits = colorSpace == GRAY ? 8 : 24;
  const size_t stored = codec::BmpStoredRowBytes(m_width, bits);
  size_t imageBytes = 0;
  // The header's 32-bit sizes must hold the rows.
  if (!codec::ImageBytes(static_cast<int64_t>(stored), m_height, 1, &imageBytes)) {
    SetErrorMessage("image size (%dx%d) is out of range!", m_width, m_height);
    return 0;
  }
  if (!RecordOutputName(oFilePath, !codec::EndsWithIgnoringCase(oFilePath, ".bmp") ||
                                       std::strlen(oFilePath) <= 4,
                        ".bmp"))
    return 0;
  storedRowBytes_ = stored;
  if (!StartFile(bits)) return 0;
  m_samplesPerPixel = colorSpace == GRAY ? 1 : 3;
  m_bytesPerRow = static_cast<long>(m_width) * m_samplesPerPixel;
  m_next_row = 0;
  return 1;
}

int BMPWriter::WriteNextRow(unsigned char* data) {
  if (fp == nullptr) {
    SetErrorMessage("attempting writing data to an invalid Bitmap file!");
    return 0;
  }
  if (m_next_row >= m_height) {
    SetErrorMessage("number of rows written has already equal to image height!");
    return 0;
  }
  codec::EncodeBmpRow(data, m_samplesPerPixel, m_width, buf, storedRowBytes_);
  if (std::fwrite(buf, 1, storedRowBytes_, fp) != storedRowBytes_) {
    SetErrorMessage("failed writing bitmap data line!");
    return 0;
  }
  ++m_next_row;
  return 1;
}

void BMPWriter::CloseOutputFile() {
  if (fp != nullptr) std::fclose(fp);
  fp = nullptr;
  m_next_row = 0;
}

} // namespace dustremoval
} // namespace tessal
