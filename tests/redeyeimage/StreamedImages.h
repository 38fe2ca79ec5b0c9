// Images whose rows stream from a file, one row held at a time, for
// checking that an operation reads its source forward only.
#pragma once

#include <string>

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

} // namespace test
} // namespace tessal
