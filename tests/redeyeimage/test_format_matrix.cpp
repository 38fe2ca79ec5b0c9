// Every format the library reads, opened as a file image and copied row by
// row into every writer, reads back as the source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "FakeFiles.h"
#include "Images.h"
#include "redeyeimage/ImageFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;
using test::TempFolder;

struct Format {
  const char* extension;
  // The returned writer is new and belongs to the caller, which puts it into a SmartPtr at once.
  std::function<RR_ImageWriter*(const char*)> writer;
  // A lossy format may differ by up to 4 levels per sample, the others not at all.
  bool lossy;
};

const Format kFormats[] = {
    {"tif", [](const char* n) { return new RR_TIFWriter(n); }, false},
    {"ppm", [](const char* n) { return new RR_PNMWriter(n); }, false},
    {"jpg", [](const char* n) { return new RR_JPGWriter(n); }, true},
    {"bmp", [](const char* n) { return new RR_BMPWriter(n); }, false},
};

// Smooth enough for JPEG at quality 100 to keep within a few levels.
Bytes Ramps(int width, int height) {
  Bytes bytes(static_cast<size_t>(width) * height * 3);
  // The value depends on the column and the sample, not on the row. At width 29 the largest is 60
  // + 56 + 40 = 156, so nothing wraps.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(60 + (i / 3) % width * 2 + i % 3 * 20);
  return bytes;
}

Bytes ReadBack(const std::string& path) {
  SmartPtr<RR_Image> image = RR_Image::CreateDiskReadImage(path.c_str());
  // An unreadable file or another colour type gives an empty result, which LargestDifference turns
  // into a failure.
  if (image == nullptr || image->GetImageType() != Ovk_RGB) return {};
  SmartPtr<RR_Image> copy = image->Copy(nullptr, nullptr);
  return copy != nullptr ? test::PixelsOf(*copy) : Bytes();
}

int LargestDifference(const Bytes& a, const Bytes& b) {
  // 256 is more than two bytes can differ by, so it fails every tolerance used here.
  if (a.size() != b.size() || a.empty()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

TEST(RedEyeFormatMatrix, EveryReadFormatCopiesIntoEveryWriter) {
  TempFolder folder;
  const int width = 29, height = 17;
  const Bytes pixels = Ramps(width, height);
  SmartPtr<RR_Image> image = test::MemoryImage<RR_RGBImage>(width, height, pixels);
  for (const Format& from : kFormats) {
    const std::string source = folder.File(std::string("source.") + from.extension);
    {
      // The writer goes out of scope with this block, before ReadBack opens the file.
      SmartPtr<RR_ImageWriter> writer(from.writer(source.c_str()));
      ASSERT_EQ(*image >> writer, 1) << from.extension;
    }
    const Bytes original = ReadBack(source);
    // The source file is checked first, because every copy below is measured against it.
    ASSERT_LE(LargestDifference(original, pixels), from.lossy ? 4 : 0) << from.extension;
    for (const Format& to : kFormats) {
      SCOPED_TRACE(std::string(from.extension) + " to " + to.extension);
      const std::string target = folder.File(std::string("target.") + to.extension);
      SmartPtr<RR_Image> opened = RR_Image::CreateDiskReadImage(source.c_str());
      ASSERT_NE(opened, nullptr);
      {
        SmartPtr<RR_ImageWriter> writer(to.writer(target.c_str()));
        ASSERT_NE(opened->Copy(nullptr, writer), nullptr);
      }
      // The target is compared with what the source file reads back, not with the first pixels, so
      // the loss of a JPEG source is not counted again.
      EXPECT_LE(LargestDifference(ReadBack(target), original), to.lossy ? 4 : 0);
    }
  }
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
