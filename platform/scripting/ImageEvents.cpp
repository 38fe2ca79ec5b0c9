/*
 * Turns and flips a picture file by letting an importer read it through a matrix and an exporter
 * of the same type write the result to a temporary sibling, which then replaces the original. Each
 * step runs only if the one before it succeeded, and the caller learns of a failure as a plain
 * false. The temporary is removed when the export or the replacement fails.
 */
#include "scripting/ImageEvents.h"

#include <unistd.h>

#include <cstring>

#include "carbon/SafeFiles.h"
#include "quicktime/GraphicsExporter.h"
#include "quicktime/GraphicsImporter.h"

namespace tessal {
namespace platform {
namespace {

// Attempts at a free temporary name before giving up.
constexpr int kTemporaryAttempts = 100;

bool MakeSpec(const std::string& path, FSSpec* fileSpec) {
  // A path exactly as long as the array is refused too, leaving room for the terminating null.
  if (path.empty() || path.size() >= sizeof fileSpec->path) return false;
  std::memcpy(fileSpec->path, path.c_str(), path.size() + 1);
  return true;
}

OSErr CreateTemporaryBeside(const std::string& path, std::string* temporary) {
  OSErr err = dupFNErr;
  // Only a taken name is retried; another error ends the loop at once, and 100 taken names return
  // dupFNErr.
  for (int attempt = 0; attempt < kTemporaryAttempts && err == dupFNErr; ++attempt) {
    *temporary = SiblingTemporaryPath(path, attempt);
    err = CreateExclusiveFile(temporary->c_str());
  }
  return err;
}

OSErr Export(GraphicsImportComponent importer, const std::string& temporary, CodecQ quality) {
  ComponentInstance exporter = nullptr;
  OSErr err = OpenADefaultComponent(GraphicsExporterComponentType, importer->SubType(), &exporter);
  FSSpec output;
  if (err == noErr && !MakeSpec(temporary, &output)) err = bdNamErr;
  if (err == noErr) err = GraphicsExportSetInputGraphicsImporter(exporter, importer);
  if (err == noErr) err = GraphicsExportSetOutputFile(exporter, &output);
  if (err == noErr) err = GraphicsExportSetCompressionQuality(exporter, quality);
  if (err == noErr) err = GraphicsExportDoExport(exporter, nullptr);
  if (exporter != nullptr) CloseComponent(exporter);
  return err;
}

void Transform(GraphicsImportComponent importer, int angle, bool flipHorizontally, bool flipVertically) {
  MatrixRecord matrix;
  SetIdentityMatrix(&matrix);
  // The remainder keeps the angle within the 16.16 Fixed range, whose whole part ends at 32767:
  // 40000 becomes 40 and -450 becomes -90.
  if (angle != 0) RotateMatrix(&matrix, Long2Fix(angle % 360), 0, 0);
  if (flipHorizontally) ScaleMatrix(&matrix, -kFixed1, kFixed1, 0, 0);
  if (flipVertically) ScaleMatrix(&matrix, kFixed1, -kFixed1, 0, 0);
  GraphicsImportSetMatrix(importer, &matrix);
}

} // namespace

bool ImageEventsTransformFile(const std::string& path, int angle, bool flipHorizontally,
                              bool flipVertically, CodecQ quality) {
  FSSpec input;
  if (!MakeSpec(path, &input)) return false;
  GraphicsImportComponent importer = nullptr;
  if (GetGraphicsImporterForFile(&input, &importer) != noErr) return false;
  Transform(importer, angle, flipHorizontally, flipVertically);
  std::string temporary;
  OSErr err = CreateTemporaryBeside(path, &temporary);
  // When creation fails nothing is unlinked, because the last name tried may belong to another
  // file.
  if (err == noErr) {
    err = Export(importer, temporary, quality);
    if (err == noErr) err = ReplaceFile(temporary, path);
    if (err != noErr) unlink(temporary.c_str());
  }
  CloseComponent(importer);
  return err == noErr;
}

} // namespace platform
} // namespace tessal
