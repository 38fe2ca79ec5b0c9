#include <cstring>

#include "codec/FileNames.h"
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {

TIFWriter::TIFWriter() {}

TIFWriter::~TIFWriter() { CloseOutputFile(); }

void TIFWriter::SetTags(int photometricValue) {
  using namespace codec;
  tif.SetUInt32(kTagImageWidth, static_cast<uint32_t>(m_width));
  tif.SetUInt32(kTagImageLength, static_cast<uint32_t>(m_height));
  tif.SetUInt16(kTagBitsPerSample, 8);
  tif.SetUInt16(kTagOrientation, 1);
  tif.SetUInt16(kTagCompression, 1);
  tif.SetUInt16(kTagPhotometric, static_cast<uint16_t>(photometricValue));
  tif.SetUInt16(kTagFillOrder, 1);
  tif.SetText(kTagDocumentName, "Standard Input");
  tif.SetText(kTagImageDescription, "converted VK file");
  tif.SetUInt16(kTagSamplesPerPixel, static_cast<uint16_t>(m_samplesPerPixel));
  tif.SetUInt32(kTagRowsPerStrip, 1);
  tif.SetUInt16(kTagPlanarConfig, 1);
  tif.SetUInt16(kTagResolutionUnit, 2);
  tif.SetFloat(kTagXResolution, m_xres);
  tif.SetFloat(kTagYResolution, m_yres);
}

int TIFWriter::OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) {
  if (colorSpace != RGB && colorSpace != GRAY && colorSpace != CMYK) {
    SetErrorMessage("unexpected image color space!");
    return 0;
  }
  if (tif.IsOpen()) {
    SetErrorMessage("A TIFF file is already opened by this ImageWriter!");
    return 0;
  }
  if (m_width <= 0 || m_height <= 0) {
    SetErrorMessage("image size (%dx%d) is zero!", m_width, m_height);
    return 0;
  }
  if (codec::IsEmptyName(oFilePath)) {
    SetErrorMessage("empty string cannot be used for TIF output file name!");
    return 0;
  }
  const bool append = std::strlen(oFilePath) > 4 && !codec::EndsWithIgnoringCase(oFilePath, ".tif");
  if (!RecordOutputName(oFilePath, append, ".tif")) return 0;
  if (!tif.Open(m_fileNamePath)) {
    SetErrorMessage("cannot open TIFF file <%s>!", m_fileNamePath);
    return 0;
  }
  m_samplesPerPixel = SamplesOfColorSpace(colorSpace);
  SetTags(colorSpace == GRAY ? 1 : colorSpace == CMYK ? 5 : 2);
  m_bytesPerRow = static_cast<long>(m_width) * m_samplesPerPixel;
  m_next_row = 0;
  return 1;
}

int TIFWriter::WriteNextRow(unsigned char* data) {
  if (!tif.IsOpen()) {
    SetErrorMessage("attempting writing data to an invalid TIF file!");
    return 0;
  }
  if (m_next_row >= m_height) {
    SetErrorMessage("number of rows written has already equal to image height!");
    return 0;
  }
  if (!tif.WriteStrip(static_cast<uint32_t>(m_next_row), data, static_cast<size_t>(m_bytesPerRow))) {
    SetErrorMessage("routine TIFFWriteEncodedStrip failed!");
    return 0;
  }
  ++m_next_row;
  return 1;
}

void TIFWriter::CloseOutputFile() {
  tif.Close();
  m_next_row = 0;
}

} // namespace dustremoval
} // namespace tessal
