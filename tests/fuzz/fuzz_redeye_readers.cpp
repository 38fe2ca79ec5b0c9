// The red-eye library's readers (TIFF, PNM, JPEG, BMP, offered in turn) on
// any file: an opened image delivers exactly its rows of width x samples
// bytes and no row past the last; nothing is printed on standard output.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "common/RefCount.h"
#include "redeyeimage/ImageReader.h"

using namespace tessal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  const std::string path = fuzz::InputFile(data, size);
  common::SP<redeyeimage::RR_ImageReader> reader;
  reader = redeyeimage::RR_ImageReader::TryAllReaderOpen(path.c_str());
  if (reader) {
    const int width = reader->GetImageWidth(), height = reader->GetImageHeight();
    const int samples = reader->GetImageSamplesPerPixel();
    fuzz::Require(width > 0 && height > 0 && samples > 0, "an opened image has a size and samples");
    if (int64_t(width) * height <= fuzz::kMaxPixels) {
      std::vector<unsigned char> row(static_cast<size_t>(width) * samples);
      for (int y = 0; y < height; ++y) reader->ReadNextRow(row.data());
      fuzz::Require(reader->ReadNextRow(row.data()) == 0, "no row past the last");
    }
    reader->CloseInputFile();
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
