// Picture files for the export tests: patterns whose pixels all differ,
// written by the codec core, read back by the platform's importer, and the
// plug-in's export entry points resolved as the host resolves them.
#pragma once

#include <string>

#include "bundle/Bundle.h"
#include "imageexport/ExportFileTypes.h"
#include "imageexport/ImageExport.h"
#include "quicktime/ImageFormats.h"
#include "support/TempFiles.h"

namespace tessal {
namespace test {

// width x height pixels of `channels` samples of `bytesPerSample` bytes,
// every pixel different from every other.
Bytes PatternPixels(int width, int height, int channels, int bytesPerSample = 1);

// Writes `pixels` as a file of `format` through the codec core (8-bit
// samples except for PNG).
bool WritePicture(const std::string& path, platform::ImageFormat format, int width, int height,
                  int channels, const Bytes& pixels, int bytesPerSample = 1);

// Decodes any file the importers read; an empty picture when it cannot.
platform::PixelImage ReadPicture(const std::string& path);

// The pixels of a picture turned by a quarter turn or mirrored, computed
// directly: `turns` quarter turns to the right (1, 2 or 3), then the flips.
Bytes TransformPixels(const Bytes& pixels, int width, int height, int pixelBytes, int turns,
                      bool flipHorizontally, bool flipVertically);

// A four-character code from its text.
platform::OSType Code(const std::string& text);

// A file reference holding `path` as it is (the file need not exist).
platform::FSRef RefOf(const std::string& path);

// A string the caller releases.
platform::CFStringRef MakeString(const std::string& text);

// Sets the Finder type code of a file; false where the file system keeps no
// extended attributes.
bool SetTypeCode(const std::string& path, platform::OSType type);

// The export entry points of the built plug-in.
struct ExportEntryPoints {
  ExportEntryPoints();
  platform::Bundle bundle;
  decltype(&::SaveImageUsingQuickTime) saveImageUsingQuickTime;
  decltype(&::SaveImageWithTransformation) saveImageWithTransformation;
  decltype(&::RotateImage) rotateImage;
  decltype(&::RotateRight) rotateRight;
  decltype(&::RotateLeft) rotateLeft;
  decltype(&::ApplyTransformUsingImageEvents) applyTransformUsingImageEvents;
  decltype(&::CreateFileUsingCFURL) createFileUsingCFURL;
  decltype(&::FindExportFileType) findExportFileType;
  decltype(&::FindExportFileTypeForFilePath) findExportFileTypeForFilePath;
  decltype(&::GetInputFileType) getInputFileType;
};
const ExportEntryPoints& Plugin();

// Points the preference reader at a file holding `text` for the life of the
// object (an empty text: no file at all).
class PreferencesFile {
public:
  PreferencesFile(const TempFolder& folder, const std::string& text);
  ~PreferencesFile();
  PreferencesFile(const PreferencesFile&) = delete;
  PreferencesFile& operator=(const PreferencesFile&) = delete;
};

} // namespace test
} // namespace tessal
