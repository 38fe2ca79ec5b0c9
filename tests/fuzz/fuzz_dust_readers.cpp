// The dust library's readers (TIFF, PNM, JPEG, BMP, offered in turn) on
// any file: an opened image delivers exactly its rows, each of width x
// samples bytes into a buffer of that size, and no row past the last; the
// whole-image load works or refuses; nothing is printed on standard output.
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "dustremoval/Image.h"
#include "dustremoval/ImageReader.h"

using namespace tessal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  const std::string path = fuzz::InputFile(data, size);
  std::unique_ptr<dustremoval::ImageReader> reader(dustremoval::TryAllReaderOpen(path.c_str()));
  if (reader) {
    const int width = reader->GetImageWidth(), height = reader->GetImageHeight();
    const int samples = reader->GetImageSamplesPerPixel();
    fuzz::Require(width > 0 && height > 0 && samples > 0, "an opened image has a size and samples");
    if (int64_t(width) * height <= fuzz::kMaxPixels) {
      std::vector<unsigned char> row(static_cast<size_t>(width) * samples);
      for (int y = 0; y < height; ++y) reader->ReadNextRow(row.data());
      fuzz::Require(reader->ReadNextRow(row.data()) == 0, "no row past the last");
      reader->CloseInputFile();
      std::unique_ptr<dustremoval::ImageReader> again(dustremoval::TryAllReaderOpen(path.c_str()));
      fuzz::Require(again != nullptr, "a file that opened once opens again");
      std::unique_ptr<dustremoval::Image> image(again->ReadImage());
    }
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
