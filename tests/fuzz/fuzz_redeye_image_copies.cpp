// The red-eye image library's images on any small file: opened through
// CreateDiskReadImage, taken through a colour conversion or a copy of a
// fuzzed rectangle, or as they are, and streamed into one of the JPEG,
// BMP, PNM and TIFF writers; the written file read back. Besides the
// sanitizers: a file the readers open gives an image of its size; a failed
// write leaves no file; a written one opens with the size written, and an
// unchanged image written losslessly in its own layout reads back with the
// file's very rows; nothing is printed on standard output.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "redeyeimage/Image.h"
#include "redeyeimage/ImageFiles.h"

using namespace tessal;
using namespace tessal::redeyeimage;

namespace {

// The conversions and copies hold the image in memory a few times over.
constexpr int64_t kMaxImagePixels = 1 << 16;

using Rows = std::vector<std::vector<unsigned char>>;

// Every row of the file; false when no reader opens it, or it is too large.
bool ReadAll(const std::string& path, int* width, int* height, int* samples, Rows* rows) {
  common::SP<RR_ImageReader> reader;
  reader = RR_ImageReader::TryAllReaderOpen(path.c_str());
  if (!reader) return false;
  *width = reader->GetImageWidth();
  *height = reader->GetImageHeight();
  *samples = reader->GetImageSamplesPerPixel();
  if (int64_t(*width) * *height > kMaxImagePixels) {
    reader->CloseInputFile();
    return false;
  }
  rows->assign(*height, std::vector<unsigned char>(static_cast<size_t>(*width) * *samples));
  for (auto& row : *rows) reader->ReadNextRow(row.data());
  reader->CloseInputFile();
  return true;
}

RR_ImageWriter* NewWriter(int choice, const char* path) {
  switch (choice) {
  case 0: return new RR_JPGWriter(path);
  case 1: return new RR_BMPWriter(path);
  case 2: return new RR_PNMWriter(path);
  default: return new RR_TIFWriter(path);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const int writerChoice = in.Byte() % 4;
  const int operation = in.Byte() % 6;
  tagRECT rect;
  rect.left = static_cast<int8_t>(in.Byte());
  rect.top = static_cast<int8_t>(in.Byte());
  rect.right = static_cast<int8_t>(in.Byte());
  rect.bottom = static_cast<int8_t>(in.Byte());
  const std::string input = fuzz::InputFile(in.Rest(), in.RestSize());

  int width = 0, height = 0, samples = 0;
  Rows rows;
  const bool readable = ReadAll(input, &width, &height, &samples, &rows);
  if (!readable && width > 0) return 0; // too large
  SmartPtr<RR_Image> image = RR_Image::CreateDiskReadImage(input.c_str());
  fuzz::Require((image != nullptr) == readable, "an image opens exactly when a reader opens the file");
  if (!image) {
    fuzz::CheckNothingPrinted();
    return 0;
  }
  fuzz::Require(image->GetWidth() == width && image->GetHeight() == height, "an image has its file's size");

  SmartPtr<RR_Image> result = image;
  switch (operation) {
  case 1: result = image->ToGRAY(nullptr); break;
  case 2: result = image->ToRGB(nullptr); break;
  case 3: result = image->ToCMYK(nullptr); break;
  case 4: result = image->ToLHC(nullptr); break;
  case 5: result = image->Copy(&rect, nullptr); break;
  default: break;
  }
  if (result) {
    const std::string folder = fuzz::EmptyScratchFolder("redeye-output");
    const std::string name = folder + "/written";
    std::string written;
    int completed = 0;
    {
      SmartPtr<RR_ImageWriter> writer = NewWriter(writerChoice, name.c_str());
      completed = *result >> static_cast<RR_ImageWriter*>(writer);
      written = writer->GetOutputFileName();
    }
    const std::vector<std::string> files = fuzz::FilesIn(folder);
    if (completed == 0) {
      fuzz::Require(files.empty(), "a failed write leaves no file");
    } else {
      fuzz::Require(files.size() == 1, "a write leaves one file");
      int backWidth = 0, backHeight = 0, backSamples = 0;
      Rows back;
      fuzz::Require(ReadAll(written, &backWidth, &backHeight, &backSamples, &back), "a written file opens");
      fuzz::Require(backWidth == result->GetWidth() && backHeight == result->GetHeight(),
                    "a written file has the size written");
      if (operation == 0 && writerChoice != 0 && backSamples == samples)
        fuzz::Require(back == rows, "an image written losslessly reads back as its file");
    }
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
