#include <new>

#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {

BMPReader::BMPReader() : fp(nullptr), isGray(false) {}

BMPReader::~BMPReader() { CloseInputFile(); }

void BMPReader::CloseFile() {
  if (fp != nullptr) std::fclose(fp);
  fp = nullptr;
}

void BMPReader::RefuseHeader(codec::BmpStatus status) {
  switch (status) {
  case codec::BmpStatus::Ok: break;
  case codec::BmpStatus::NotBitmap: SetErrorMessage("this file doesn't seem to be a bitmap!"); break;
  case codec::BmpStatus::HeaderSize:
    SetErrorMessage("cannot handle bitmap header of %u bytes!", header.biSize);
    break;
  case codec::BmpStatus::Compressed: SetErrorMessage("cannot handle compressed bitmap file"); break;
  case codec::BmpStatus::BitDepth:
    SetErrorMessage("cannot handle bitmap file with %d bits/pixel!", header.biBitCount);
    break;
  case codec::BmpStatus::ImageSize:
    SetErrorMessage("image size (%dx%d) is out of range!", header.biWidth, header.biHeight);
    break;
  }
}

int BMPReader::OpenInputFile(const char* iFilePath) {
  const int request =
      CheckOpenRequest(iFilePath, fp != nullptr, "a BMP file <%s> is already opened by this ImageReader!",
                       "empty string cannot be used for BMP input file name!");
  if (request >= 0) return request;
  fp = std::fopen(m_fileNamePath, "rb");
  if (fp == nullptr) {
    SetErrorMessage("cannot open file <%s>!", m_fileNamePath);
    return 0;
  }
  const codec::BmpStatus status = codec::ReadBmpHeader(fp, &header, codec::PaletteMaps{rmap, gmap, bmap});
  if (status != codec::BmpStatus::Ok) {
    RefuseHeader(status);
    CloseFile();
    return 0;
  }
  isGray = header.grey;
  m_width = header.width;
  m_height = header.height;
  m_colorSpace = isGray ? GRAY : RGB;
  m_samplesPerPixel = isGray ? 1 : 3;
  delete[] buf;
  buf = new (std::nothrow) unsigned char[header.storedRowBytes];
  if (buf == nullptr) {
    SetErrorMessage("cannot allocate buffer memory!");
    CloseFile();
    return 0;
  }
  m_next_row = 0;
  return 1;
}

int BMPReader::ReadNextRow(unsigned char* data) {
  if (fp == nullptr) {
    SetErrorMessage("try reading data from an invalid file pointer!");
    return 0;
  }
  if (m_next_row >= m_height) {
    SetErrorMessage("attempting to read beyond image data!");
    return 0;
  }
  const bool read = codec::ReadBmpStoredRow(fp, header, m_next_row, buf);
  if (read)
    codec::DecodeBmpRow(header, codec::PaletteMaps{rmap, gmap, bmap}, isGray, buf, data);
  else
    SetErrorMessage("failed reading row %d", m_next_row);
  ++m_next_row;
  return read ? 1 : 0;
}

void BMPReader::CloseInputFile() {
  CloseFile();
  delete[] buf;
  buf = nullptr;
  m_next_row = 0;
}

Image* BMPReader::ReadImage() {
  if (fp == nullptr) {
    SetErrorMessage("no input file is currently open!");
    return nullptr;
  }
  LoadFailure failure = LoadFailure::None;
  Image* image = LoadNewImage(&failure);
  if (image != nullptr) return image;
  if (failure == LoadFailure::Memory) SetErrorMessage("failed allocating image memory!");
  CloseInputFile();
  return nullptr;
}

} // namespace dustremoval
} // namespace tessal
