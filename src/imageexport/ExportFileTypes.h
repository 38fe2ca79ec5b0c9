// Which format a file has and which exporter writes it: a fixed map from
// importer to exporter subtypes, and two detectors that look at a file's
// name extension, then its Finder type code, then its first bytes.
#pragma once

#include <string>

#include "imageexport/ExportTypes.h"

// The exporter subtype for an importer subtype; 0xFFFFFFFF for one that has
// none.
extern "C" TESSAL_EXPORT tessal::imageexport::OSType FindExportFileType(
    tessal::imageexport::OSType inGraphicImporterType);
// The exporter subtype for a file: 'JPEG' when its path cannot be made or
// it has no attributes, 0 when its content is unknown or cannot be read.
extern "C" TESSAL_EXPORT tessal::imageexport::OSType FindExportFileTypeForFilePath(
    tessal::imageexport::FSRef inInputFileRef);
// "JPEG", "BMP", "PICT", "PNG" or "TIFF", a constant the caller does not
// own; "JPEG" whenever nothing else is recognised.
extern "C" TESSAL_EXPORT tessal::imageexport::CFStringRef GetInputFileType(
    tessal::imageexport::FSRef in_pInputFileRef);

namespace tessal {
namespace imageexport {

constexpr OSType kNoExportType = 0xFFFFFFFF;

// The answers of the first-bytes rules for the first 32 bytes of a file
// (zeros behind a shorter file's end).
struct FirstBytesAnswer {
  OSType exportType;     // 0 when not recognised
  const char* inputType; // "JPEG" when not recognised
};
FirstBytesAnswer ClassifyFirstBytes(const unsigned char bytes[32]);

// The detectors on a POSIX path.
OSType ExportTypeForPath(const std::string& path);
CFStringRef InputTypeForPath(const std::string& path);

} // namespace imageexport
} // namespace tessal
