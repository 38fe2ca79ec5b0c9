/*
 * Makes the pictures and expected results that image export tests compare. Patterned pixels go
 * through a row producer into the platform's encoder, and a written file is decoded back into
 * memory. A separate pixel-by-pixel turn and flip gives the expected outcome of a transformation.
 * The plug-in's functions are looked up by name once and shared by every caller, while preferences
 * reach it through an environment variable set for the life of an object.
 */
#include "imageexport/ExportFixtures.h"

#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "carbon/Files.h"
#include "carbon/SafeFiles.h"

namespace tessal {
namespace test {
namespace {

// Borrows the pixel buffer, which must outlive this object and hold every row asked for, since the
// row number is not checked.
class RowsOf : public platform::RowProducer {
public:
  RowsOf(const Bytes& pixels, size_t rowBytes) : pixels_(pixels), rowBytes_(rowBytes) {}
  const unsigned char* Row(int y) override { return pixels_.data() + static_cast<size_t>(y) * rowBytes_; }

private:
  const Bytes& pixels_;
  size_t rowBytes_;
};

} // namespace

// The last loop counts bytes, so both halves of a 16-bit sample get different values. At x = 5, y
// = 10, c = 0 the sum is 35 + 310 + 0 + 10 = 355, stored as 99.
Bytes PatternPixels(int width, int height, int channels, int bytesPerSample) {
  Bytes pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels * bytesPerSample; ++c)
        pixels.push_back(static_cast<uint8_t>((x * 7 + y * 31 + c * 73 + (x * y) / 5) & 0xFF));
  return pixels;
}

bool WritePicture(const std::string& path, platform::ImageFormat format, int width, int height,
                  int channels, const Bytes& pixels, int bytesPerSample) {
  if (!WriteBytes(path, {})) return false;
  platform::ImageHeader header;
  header.width = width;
  header.height = height;
  header.layout = platform::PixelLayout{channels, bytesPerSample, false};
  RowsOf rows(pixels, static_cast<size_t>(width) * header.layout.PixelBytes());
  return platform::WriteImageFile(path.c_str(), format, header, &rows, platform::codecMaxQuality) ==
         platform::noErr;
}

platform::PixelImage ReadPicture(const std::string& path) {
  platform::PixelImage image;
  platform::OSErr err = platform::noErr;
  FILE* fp = platform::OpenRegularForReading(path.c_str(), &err);
  if (fp == nullptr) return image;
  // A failed decode may have filled part of the image, so it is reset; callers get the same empty
  // image as for a file that does not open.
  if (platform::DecodeImage(fp, platform::SniffImageFormat(fp), &image) != platform::noErr)
    image = platform::PixelImage();
  std::fclose(fp);
  return image;
}

// Quarter turns to the right come first, then the flips, which act on the turned picture. After an
// odd number of turns the result is `height` pixels wide and `width` tall.
Bytes TransformPixels(const Bytes& pixels, int width, int height, int pixelBytes, int turns,
                      bool flipHorizontally, bool flipVertically) {
  Bytes current = pixels;
  int w = width, h = height;
  for (int t = 0; t < turns; ++t) {
    // A 3 x 2 source becomes 2 x 3: target (0, 0) takes source (0, 1), and target (1, 0) takes
    // source (0, 0).
    Bytes turned(current.size());
    // Turning right: the source's bottom-left pixel becomes the top-left.
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < h; ++x)
        std::memcpy(&turned[(static_cast<size_t>(y) * h + x) * pixelBytes],
                    &current[(static_cast<size_t>(h - 1 - x) * w + y) * pixelBytes], pixelBytes);
    current.swap(turned);
    // The next turn and the flips below index by the turned sides.
    std::swap(w, h);
  }
  Bytes flipped(current.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = flipHorizontally ? w - 1 - x : x;
      const int sy = flipVertically ? h - 1 - y : y;
      std::memcpy(&flipped[(static_cast<size_t>(y) * w + x) * pixelBytes],
                  &current[(static_cast<size_t>(sy) * w + sx) * pixelBytes], pixelBytes);
    }
  return flipped;
}

// Packs the first character highest and pads with spaces: "PNG" gives 0x504E4720. Characters past
// the fourth are ignored.
platform::OSType Code(const std::string& text) {
  platform::OSType code = 0;
  for (size_t i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
  return code;
}

platform::FSRef RefOf(const std::string& path) {
  platform::FSRef ref = {};
  std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
  return ref;
}

platform::CFStringRef MakeString(const std::string& text) {
  return platform::CFStringCreateWithCString(text.c_str(), platform::kCFStringEncodingUTF8);
}

// Stores the type big-endian in the first four bytes and zeros the other 28, replacing any earlier
// value of the attribute. A symbolic link is not followed.
bool SetTypeCode(const std::string& path, platform::OSType type) {
  unsigned char info[32] = {};
  for (int i = 0; i < 4; ++i) info[i] = static_cast<unsigned char>(type >> (24 - 8 * i));
  return lsetxattr(path.c_str(), platform::kFinderInfoAttribute, info, sizeof info, 0) == 0;
}

// Members are initialised in the order the class declares them, so `bundle` must stay declared
// ahead of the pointers resolved from it.
ExportEntryPoints::ExportEntryPoints()
    : bundle(TESSAL_PLUGIN_PATH),
      saveImageUsingQuickTime(bundle.ResolveAs<decltype(saveImageUsingQuickTime)>("SaveImageUsingQuickTime")),
      saveImageWithTransformation(
          bundle.ResolveAs<decltype(saveImageWithTransformation)>("SaveImageWithTransformation")),
      rotateImage(bundle.ResolveAs<decltype(rotateImage)>("RotateImage")),
      rotateRight(bundle.ResolveAs<decltype(rotateRight)>("RotateRight")),
      rotateLeft(bundle.ResolveAs<decltype(rotateLeft)>("RotateLeft")),
      applyTransformUsingImageEvents(
          bundle.ResolveAs<decltype(applyTransformUsingImageEvents)>("ApplyTransformUsingImageEvents")),
      createFileUsingCFURL(bundle.ResolveAs<decltype(createFileUsingCFURL)>("CreateFileUsingCFURL")),
      findExportFileType(bundle.ResolveAs<decltype(findExportFileType)>("FindExportFileType")),
      findExportFileTypeForFilePath(
          bundle.ResolveAs<decltype(findExportFileTypeForFilePath)>("FindExportFileTypeForFilePath")),
      getInputFileType(bundle.ResolveAs<decltype(getInputFileType)>("GetInputFileType")) {}

const ExportEntryPoints& Plugin() {
  static const ExportEntryPoints entryPoints;
  return entryPoints;
}

// With empty text no file is written, yet the variable still names the path. The destructor
// removes the variable instead of restoring an earlier value, so two lifetimes should not overlap.
PreferencesFile::PreferencesFile(const TempFolder& folder, const std::string& text) {
  const std::string path = folder.File("preferences.conf");
  if (!text.empty()) WriteText(path, text);
  setenv("TESSAL_PREFERENCES_FILE", path.c_str(), 1);
}

PreferencesFile::~PreferencesFile() { unsetenv("TESSAL_PREFERENCES_FILE"); }

} // namespace test
} // namespace tessal
