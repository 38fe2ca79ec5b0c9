// The noise library's readers (TIFF, JPEG, PNM, BMP, DPX, offered in turn)
// on any file: each image of it delivers exactly its rows of width x
// samples samples (two bytes each above 8 bits) and no row past the last;
// nothing is printed on standard output.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "common/RefCount.h"
#include "noisereduction/ImageFiles.h"

using namespace tessal;
using noisereduction::NR_ImageReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  const std::string path = fuzz::InputFile(data, size);
  common::SP<NR_ImageReader> reader;
  reader = NR_ImageReader::CreateReader(path.c_str());
  if (reader) {
    int64_t pixelsRead = 0;
    for (int image = 0; image < 4; ++image) {
      int width = 0, height = 0, samples = 0, bits = 0;
      noisereduction::Ulx_COLOR color = noisereduction::Ulx_UNKNOWN;
      float xres = 0, yres = 0;
      if (reader->ReadNextImageInfo(width, height, samples, bits, color, xres, yres) == 0) break;
      fuzz::Require(width > 0 && height > 0 && samples > 0, "a described image has a size and samples");
      pixelsRead += int64_t(width) * height;
      if (pixelsRead > fuzz::kMaxPixels) break;
      std::vector<unsigned char> row(static_cast<size_t>(width) * samples * (bits > 8 ? 2 : 1));
      for (int y = 0; y < height; ++y) reader->ReadNextRow(row.data());
      fuzz::Require(reader->ReadNextRow(row.data()) == 0, "no row past the last");
    }
    reader->CloseInputFile();
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
