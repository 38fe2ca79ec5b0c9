#include "codec/ImageLimits.h"
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {

// The library's own messages reach the standard error stream.
JPGReader::JPGReader() : fp(nullptr), decoder(true) {}

JPGReader::~JPGReader() { CloseInputFile(); }

void JPGReader::FailOpen(const char* message) {
  if (message != nullptr) SetErrorMessage("%s", message);
  decoder.Abandon();
  std::fclose(fp);
  fp = nullptr;
}

bool JPGReader::TakeColorSpace(codec::JpegColor fileColor, codec::JpegColor* rows) {
  switch (fileColor) {
  case codec::JpegColor::Gray:
    *rows = codec::JpegColor::Gray;
    m_colorSpace = GRAY;
    return true;
  case codec::JpegColor::Rgb:
  case codec::JpegColor::YCbCr:
  case codec::JpegColor::Ycck:
    *rows = codec::JpegColor::Rgb;
    m_colorSpace = RGB;
    return true;
  case codec::JpegColor::Cmyk:
    *rows = codec::JpegColor::Cmyk;
    m_colorSpace = CMYK;
    return true;
  case codec::JpegColor::Unknown:
  case codec::JpegColor::Other: break;
  }
  return false;
}

int JPGReader::OpenInputFile(const char* iFilePath) {
  const int request =
      CheckOpenRequest(iFilePath, fp != nullptr, "a JPG file <%s> is already opened by this ImageReader!",
                       "empty string cannot be used for JPG input file name!");
  if (request >= 0) return request;
  fp = std::fopen(m_fileNamePath, "rb");
  if (fp == nullptr) {
    SetErrorMessage("cannot open file <%s> to read!", m_fileNamePath);
    return 0;
  }
  if (!decoder.ReadHeader(fp)) {
    FailOpen(decoder.LibraryMessage());
    return 0;
  }
  codec::JpegColor rows = codec::JpegColor::Rgb;
  if (!TakeColorSpace(decoder.FileColor(), &rows)) {
    FailOpen("color space unspecified!");
    return 0;
  }
  m_samplesPerPixel = SamplesOfColorSpace(m_colorSpace);
  m_width = decoder.Width();
  m_height = decoder.Height();
  size_t bytes = 0;
  if (!codec::ImageBytes(m_width, m_height, m_samplesPerPixel, &bytes)) {
    SetErrorMessage("image size (%dx%d) is out of range!", m_width, m_height);
    FailOpen(nullptr);
    return 0;
  }
  if (!decoder.Start(rows)) {
    FailOpen(decoder.LibraryMessage());
    return 0;
  }
  m_next_row = 0;
  return 1;
}

int JPGReader::ReadNextRow(unsigned char* data) {
  if (fp == nullptr) {
    SetErrorMessage("try reading data from an invalid JPG file!");
    return 0;
  }
  if (m_next_row >= m_height) {
    SetErrorMessage("attempting to read beyond image data!");
    return 0;
  }
  if (!decoder.ReadRow(data)) {
    SetErrorMessage("failed reading JPG scanline!");
    return 0;
  }
  ++m_next_row;
  return 1;
}

void JPGReader::CloseInputFile() {
  if (fp != nullptr) {
    // libjpeg refuses to finish a decode with rows left and would print
    // that refusal, which says nothing about the file: such a decode is
    // released instead. A finish can still fail on what follows the rows;
    // the trap turns that into a released decoder.
    if (decoder.IsActive() && decoder.RowsRead() < m_height)
      decoder.Abandon();
    else
      decoder.Finish();
    std::fclose(fp);
    fp = nullptr;
  }
  m_next_row = 0;
}

Image* JPGReader::ReadImage() {
  if (fp == nullptr) {
    SetErrorMessage("no input file is currently open!");
    return nullptr;
  }
  LoadFailure failure = LoadFailure::None;
  Image* image = LoadNewImage(&failure);
  if (failure == LoadFailure::Memory) SetErrorMessage("failed allocating memory for image data!");
  if (failure == LoadFailure::Rows) SetErrorMessage("failed loading image data!");
  CloseInputFile();
  return image;
}

} // namespace dustremoval
} // namespace tessal
