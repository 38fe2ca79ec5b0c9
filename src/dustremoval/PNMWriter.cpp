#include <cstring>

#include "codec/FileNames.h"
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

int PnmTypeOf(Ovk_COLOR_SPACE colorSpace) {
  switch (colorSpace) {
  case GRAY: return 5;
  case RGB: return 6;
  case CMYK: return 7;
  case LHC: return 8;
  case UNKNOWN_COLOR: break;
  }
  return 0;
}

} // namespace

PNMWriter::PNMWriter() : fp(nullptr) {}

PNMWriter::~PNMWriter() { CloseOutputFile(); }

int PNMWriter::RecordPnmName(const char* name, bool grey) {
  const char* kept = grey ? ".pgm" : ".ppm";
  const char* others[2] = {grey ? ".ppm" : ".pgm", ".pbm"};
  const size_t length = std::strlen(name);
  if (length >= 5 && (codec::EndsWithIgnoringCase(name, others[0]) ||
                      codec::EndsWithIgnoringCase(name, others[1]))) {
    if (!RecordOutputName(name, false, "")) return 0;
    m_fileNamePath[length - 2] = grey ? 'g' : 'p';
    return 1;
  }
  return RecordOutputName(name, !codec::EndsWithIgnoringCase(name, kept), kept);
}

int PNMWriter::OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) {
  if (fp != nullptr) {
    SetErrorMessage("a PNM file is already opened by this ImageWriter!");
    return 0;
  }
  if (m_width <= 0 || m_height <= 0) {
    SetErrorMessage("image size (%dx%d) is zero!", m_width, m_height);
    return 0;
  }
  const int type = PnmTypeOf(colorSpace);
  if (type == 0) {
    SetErrorMessage("unexpected image color space!");
    return 0;
  }
  if (codec::IsEmptyName(oFilePath)) {
    SetErrorMessage("empty string cannot be used for PNM output file name!");
    return 0;
  }
  if (!RecordPnmName(oFilePath, colorSpace == GRAY)) return 0;
  fp = std::fopen(m_fileNamePath, "wb");
  if (fp == nullptr || !codec::WritePnmHeader(fp, type, m_width, m_height)) {
    SetErrorMessage("cannot open file <%s> to write!", m_fileNamePath);
    CloseOutputFile();
    return 0;
  }
  m_samplesPerPixel = SamplesOfColorSpace(colorSpace);
  m_bytesPerRow = static_cast<long>(m_width) * m_samplesPerPixel;
  m_next_row = 0;
  return 1;
}

int PNMWriter::WriteNextRow(unsigned char* data) {
  if (fp == nullptr) {
    SetErrorMessage("attempting writing data to an invalid PNM file!");
    return 0;
  }
  if (m_next_row >= m_height) {
    SetErrorMessage("number of rows written has already equal to image height!");
    return 0;
  }
  const size_t bytes = static_cast<size_t>(m_bytesPerRow);
  if (std::fwrite(data, 1, bytes, fp) != bytes) {
    SetErrorMessage("error occured while writing row %d!", m_next_row);
    return 0;
  }
  ++m_next_row;
  return 1;
}

void PNMWriter::CloseOutputFile() {
  if (fp != nullptr) std::fclose(fp);
  fp = nullptr;
  m_next_row = 0;
}

} // namespace dustremoval
} // namespace tessal
