#include <cstdio>
#include <cstring>

#include "codec/FileNames.h"
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

codec::JpegColor JpegColorOf(Ovk_COLOR_SPACE colorSpace) {
  return colorSpace == GRAY ? codec::JpegColor::Gray
                            : colorSpace == CMYK ? codec::JpegColor::Cmyk : codec::JpegColor::Rgb;
}

} // namespace

JPGWriter::JPGWriter() : fp(nullptr) {}

JPGWriter::~JPGWriter() { CloseOutputFile(); }

void JPGWriter::DiscardFile() {
  encoder.Abandon();
  std::fclose(fp);
  fp = nullptr;
  std::remove(m_fileNamePath);
}

int JPGWriter::OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) {
  if (colorSpace != RGB && colorSpace != GRAY && colorSpace != CMYK) {
    SetErrorMessage("unexpected image color space!");
    return 0;
  }
  if (fp != nullptr) {
    SetErrorMessage("A JPG file is already opened by this ImageWriter!");
    return 0;
  }
  if (m_width <= 0 || m_height <= 0) {
    SetErrorMessage("image size (%dx%d) is zero!", m_width, m_height);
    return 0;
  }
  if (!encoder.Create()) {
    SetErrorMessage("%s", encoder.LibraryMessage());
    return 0;
  }
  if (codec::IsEmptyName(oFilePath)) {
    encoder.Abandon();
    SetErrorMessage("empty string cannot be used for JPG output file name!");
    return 0;
  }
  const bool append = std::strlen(oFilePath) <= 4 || !codec::EndsWithIgnoringCase(oFilePath, ".jpg");
  if (!RecordOutputName(oFilePath, append, ".jpg")) {
    encoder.Abandon();
    return 0;
  }
  fp = std::fopen(m_fileNamePath, "wb");
  if (fp == nullptr) {
    encoder.Abandon();
    SetErrorMessage("cannot open file <%s> to write!", m_fileNamePath);
    return 0;
  }
  if (!encoder.Start(fp, m_width, m_height, JpegColorOf(colorSpace), 100)) {
    SetErrorMessage("%s", encoder.LibraryMessage());
    DiscardFile();
    return 0;
  }
  m_samplesPerPixel = SamplesOfColorSpace(colorSpace);
  m_bytesPerRow = static_cast<long>(m_width) * m_samplesPerPixel;
  m_next_row = 0;
  return 1;
}

int JPGWriter::WriteNextRow(unsigned char* data) {
  if (fp == nullptr) {
    SetErrorMessage("attempting writing data to an invalid JPG file!");
    return 0;
  }
  if (m_next_row >= m_height) {
    SetErrorMessage("number of rows written has already equal to image height!");
    return 0;
  }
  if (!encoder.WriteRow(data)) {
    SetErrorMessage("routine jpeg_write_scanlines failed!");
    DiscardFile();
    return 0;
  }
  ++m_next_row;
  return 1;
}

void JPGWriter::CloseOutputFile() {
  if (fp != nullptr) {
    if (!encoder.Finish()) {
      // Rows missing or the file could not be written: no partial file.
      SetErrorMessage("%s", encoder.LibraryMessage());
      DiscardFile();
    } else if (std::fclose(fp) != 0) {
      fp = nullptr;
      SetErrorMessage("cannot write file <%s>!", m_fileNamePath);
      std::remove(m_fileNamePath);
    }
    fp = nullptr;
  }
  m_next_row = 0;
}

} // namespace dustremoval
} // namespace tessal
