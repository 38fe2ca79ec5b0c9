#include <cstring>
#include <new>

#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {

TIFReader::TIFReader()
    : bitspersample(0), maxsamplevalue(0), minsamplevalue(0), photometric(0), ncolors(0) {}

TIFReader::~TIFReader() { CloseInputFile(); }

void TIFReader::Refuse(codec::TiffRefusal refusal, const codec::TiffFields& f) {
  using codec::TiffRefusal;
  switch (refusal) {
  case TiffRefusal::BitsPerSample:
    SetErrorMessage("cannot handle TIFF image with %d bits/sample!", f.bitsPerSample);
    break;
  case TiffRefusal::SamplesPerPixel:
    SetErrorMessage("cannot handle TIFF image with %d samples/pixel!", f.samplesPerPixel);
    break;
  case TiffRefusal::MissingColorMap: SetErrorMessage("TIF missing required \"Colormap\" tag!"); break;
  case TiffRefusal::YCbCr: SetErrorMessage("cannot handle YCbCr image!"); break;
  case TiffRefusal::Photometric:
    SetErrorMessage("cannot handle TIF with PHOTOMETRIC tag of %d!", f.photometric);
    break;
  case TiffRefusal::SeparatePlanes:
    SetErrorMessage("cannot handle TIFF image with separate sample planes!");
    break;
  case TiffRefusal::ImageSize:
    SetErrorMessage("image size (%ux%u) is out of range!", f.width, f.height);
    break;
  case TiffRefusal::ShortScanline: SetErrorMessage("cannot handle TIFF image with short scanlines!"); break;
  case TiffRefusal::None: break;
  }
  tif.Close();
}

void TIFReader::TakeColors() {
  switch (format_.kind) {
  case codec::TiffRowKind::Grey:
    codec::BuildTiffGreyMap(photometric, bitspersample, minsamplevalue, maxsamplevalue, rmap);
    std::memcpy(gmap, rmap, sizeof rmap);
    std::memcpy(bmap, rmap, sizeof rmap);
    m_colorSpace = GRAY;
    break;
  case codec::TiffRowKind::Palette:
    tif.ReadColorMapHighBytes(ncolors, codec::PaletteMaps{rmap, gmap, bmap});
    m_colorSpace = RGB;
    break;
  case codec::TiffRowKind::Rgb: m_colorSpace = RGB; break;
  case codec::TiffRowKind::Separated: m_colorSpace = CMYK; break;
  }
}

int TIFReader::OpenInputFile(const char* iFilePath) {
  const int request =
      CheckOpenRequest(iFilePath, tif.IsOpen(), "a TIF file <%s> is already opened by this ImageReader!",
                       "empty string cannot be used for TIF input file name!");
  if (request >= 0) return request;
  codec::SilenceTiffErrors();
  if (!tif.Open(m_fileNamePath)) {
    SetErrorMessage("cannot open TIF file <%s>!", m_fileNamePath);
    return 0;
  }
  const codec::TiffFields f = tif.ReadFields();
  const codec::TiffRefusal refusal = codec::ClassifyTiff(f, &format_);
  if (refusal != codec::TiffRefusal::None) {
    Refuse(refusal, f);
    return 0;
  }
  bitspersample = f.bitsPerSample;
  minsamplevalue = f.minSampleValue;
  maxsamplevalue = f.maxSampleValue;
  photometric = f.photometric;
  ncolors = static_cast<uint16_t>(1u << bitspersample);
  m_width = static_cast<int>(f.width);
  m_height = static_cast<int>(f.height);
  m_xres = f.xResolution;
  m_yres = f.yResolution;
  TakeColors();
  m_samplesPerPixel = format_.rowSamples;
  delete[] buf;
  buf = new (std::nothrow) unsigned char[f.scanlineBytes];
  if (buf == nullptr) {
    SetErrorMessage("cannot allocate buffer memory!");
    tif.Close();
    return 0;
  }
  m_next_row = 0;
  return 1;
}

int TIFReader::ReadNextRow(unsigned char* data) {
  if (!tif.IsOpen()) {
    SetErrorMessage("try reading data from an invalid TIF file!");
    return 0;
  }
  if (m_next_row >= m_height) {
    SetErrorMessage("attempting to read beyond image data!");
    return 0;
  }
  if (!tif.ReadScanline(buf, static_cast<uint32_t>(m_next_row))) {
    SetErrorMessage("failed reading TIF scanline!");
    return 0;
  }
  codec::DecodeTiffRow(format_, codec::PaletteMaps{rmap, gmap, bmap}, buf, data);
  ++m_next_row;
  return 1;
}

void TIFReader::CloseInputFile() {
  tif.Close();
  delete[] buf;
  buf = nullptr;
  m_next_row = 0;
}

Image* TIFReader::ReadImage() {
  if (!tif.IsOpen()) {
    SetErrorMessage("no input file is currently open!");
    return nullptr;
  }
  LoadFailure failure = LoadFailure::None;
  Image* image = LoadNewImage(&failure);
  if (failure == LoadFailure::Memory) SetErrorMessage("failed allocating memory for image data!");
  CloseInputFile();
  if (image != nullptr) {
    image->SetXResolution(m_xres);
    image->SetYResolution(m_yres);
  }
  return image;
}

} // namespace dustremoval
} // namespace tessal
