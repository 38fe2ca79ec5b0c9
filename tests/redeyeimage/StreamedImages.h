// Images whose rows stream from a file or a fake reader, a few rows held at
// a time, for checking that an operation reads its source forward only.
#pragma once

#include <string>

#include "FakeFiles.h"
#include "redeyeimage/ColorImages.h"
#include "FakeFiles.h"
#include "redeyeimage/Image.h"
#include "support/TempFiles.h"

namespace tessal {
namespace test {

// The pixels written as a binary greymap (1 sample) or pixmap (3 samples)
// in `folder` and opened as a streamed image.
inline redeyeimage::SmartPtr<redeyeimage::RR_Image> StreamedFromFile(const TempFolder& folder, int width,
                                                                     int height, int samples,
                                                                     const Bytes& pixels) {
  const std::string header = std::string(samples == 1 ? "P5" : "P6") + "\n" + std::to_string(width) +
                             " " + std::to_string(height) + "\n255\n";
  Bytes file(header.begin(), header.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  const std::string path = folder.File("streamed.pnm");
  WriteBytes(path, file);
  return redeyeimage::RR_Image::CreateDiskReadImage(path.c_str());
}

// Reaches the store and the size of the classes.
template <class Base>
class Open : public Base {
public:
  using Base::Base;
  using redeyeimage::RR_Image::m_data;
  void SetSize(int width, int height) {
    this->m_width = width;
    this->m_height = height;
    this->m_xres = 72;
    this->m_yres = 96;
  }
};

// An image of class T over a ring of `ringRows` rows read from a fake
// reader of the given pixels.
template <class T>
redeyeimage::SmartPtr<redeyeimage::RR_Image> StreamedImage(FakeReader* reader, int ringRows) {
  reader->OpenInputFile();
  auto* image = new Open<T>;
  image->SetSize(reader->GetImageWidth(), reader->GetImageHeight());
  image->m_data = new redeyeimage::DiskReadImageData(reader);
  image->m_data->AllocRAMBuffer(reader->GetImageSamplesPerPixel(), reader->GetImageWidth(), ringRows);
  return redeyeimage::SmartPtr<redeyeimage::RR_Image>(image);
}

// An image of class T over a one-row ring read from `reader`, whose
// failures the test places.
template <class T>
redeyeimage::SmartPtr<redeyeimage::RR_Image> StreamedFromReader(FakeReader* reader) {
  class OverReader : public T {
  public:
    explicit OverReader(FakeReader* source) {
      source->OpenInputFile();
      this->m_width = source->GetImageWidth();
      this->m_height = source->GetImageHeight();
      this->m_data = new redeyeimage::DiskReadImageData(source);
      this->m_data->AllocRAMBuffer(source->GetImageSamplesPerPixel(), this->m_width, 1);
    }
  };
  return redeyeimage::SmartPtr<redeyeimage::RR_Image>(new OverReader(reader));
}

} // namespace test
} // namespace tessal
