#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

Ovk_COLOR_SPACE ColorSpaceOfType(int type) {
  switch (type) {
  case 3:
  case 6: return RGB;
  case 7: return CMYK;
  case 8: return LHC;
  default: return GRAY;
  }
}

} // namespace

PNMReader::PNMReader() : fp(nullptr) {}

PNMReader::~PNMReader() { CloseInputFile(); }

void PNMReader::CloseFile() {
  if (fp != nullptr) std::fclose(fp);
  fp = nullptr;
}

int PNMReader::OpenInputFile(const char* iFilePath) {
  const int request =
      CheckOpenRequest(iFilePath, fp != nullptr, "a PNM file <%s> is already opened by this ImageReader!",
                       "empty string cannot be used for PNM input file name!");
  if (request >= 0) return request;
  fp = std::fopen(m_fileNamePath, "rb");
  if (fp == nullptr) {
    SetErrorMessage("cannot open file <%s> to read!", m_fileNamePath);
    return 0;
  }
  switch (decoder.ReadHeader(fp, 8)) {
  case codec::PnmStatus::Ok: break;
  case codec::PnmStatus::NotPnm:
    SetErrorMessage("File <%s>'s header doesn't appear to be a PNM format!", m_fileNamePath);
    CloseFile();
    return 0;
  case codec::PnmStatus::BadMaximum:
    SetErrorMessage("max value in the PNM file <%s> corrupted!", m_fileNamePath);
    CloseFile();
    return 0;
  case codec::PnmStatus::ImageSize:
    SetErrorMessage("image size (%dx%d) is out of range!", decoder.Header().width,
                    decoder.Header().height);
    CloseFile();
    return 0;
  }
  const codec::PnmHeader& h = decoder.Header();
  m_width = h.width;
  m_height = h.height;
  m_colorSpace = ColorSpaceOfType(h.type);
  m_samplesPerPixel = h.samplesPerPixel;
  m_next_row = 0;
  return 1;
}

int PNMReader::ReadNextRow(unsigned char* data) {
  if (fp == nullptr) {
    SetErrorMessage("try reading data from an invalid file pointer!");
    return 0;
  }
  if (m_next_row >= m_height) {
    SetErrorMessage("Attempting to read beyond image data!");
    return 0;
  }
  ++m_next_row;
  switch (decoder.ReadRow(data)) {
  case codec::PnmRowStatus::Ok: return 1;
  case codec::PnmRowStatus::Garbage: SetErrorMessage("garbage characters in image data."); break;
  case codec::PnmRowStatus::Truncated: SetErrorMessage("image data appears to be truncated"); break;
  case codec::PnmRowStatus::ShortRead: SetErrorMessage("error reading image data."); break;
  }
  return 0;
}

void PNMReader::CloseInputFile() {
  CloseFile();
  m_next_row = 0;
}

Image* PNMReader::ReadImage() {
  if (fp == nullptr) {
    SetErrorMessage("no input file is currently open!");
    return nullptr;
  }
  LoadFailure failure = LoadFailure::None;
  Image* image = LoadNewImage(&failure);
  if (failure == LoadFailure::Memory) SetErrorMessage("failed allocating image memory!");
  CloseInputFile();
  return image;
}

} // namespace dustremoval
} // namespace tessal
