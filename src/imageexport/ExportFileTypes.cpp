/*
 * Works out a file's format, and the exporter for it, from cheap evidence first. Both path
 * detectors share MatchExtension, then look at the Finder type code, and only then read bytes for
 * ClassifyFirstBytes; they differ in their answers when a step finds nothing. The extern "C"
 * functions turn an FSRef into a path and pass it on, while FindExportFileType needs no file and
 * searches a fixed table.
 */
#include "imageexport/ExportFileTypes.h"

#include <cstdio>
#include <cstring>

#include "carbon/SafeFiles.h"
#include "common/EntryGuard.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSString.h"

namespace tessal {
namespace imageexport {
namespace {

using platform::FourCharCode;

// FSRefMakePath writes the path into a buffer of this size.
constexpr size_t kPathBufferBytes = 512;
// The furthest test in ClassifyFirstBytes reads offsets 6 to 9, well within this size.
constexpr size_t kFirstBytes = 32;

struct ImporterToExporter {
  OSType importer;
  OSType exporter;
};

// Importer codes are unique here, so the order of the rows does not matter. Each exporter code is
// also listed as an importer of itself.
const ImporterToExporter kExporterOfImporter[] = {
    {FourCharCode("PICT"), FourCharCode("PICT")}, {FourCharCode("PCT "), FourCharCode("PICT")},
    {FourCharCode("GIFf"), FourCharCode("GIFf")}, {FourCharCode("GIF "), FourCharCode("GIFf")},
    {FourCharCode("8BPS"), FourCharCode("8BPS")}, {FourCharCode("PSD "), FourCharCode("8BPS")},
    {FourCharCode(".SGI"), FourCharCode(".SGI")}, {FourCharCode("SGI "), FourCharCode(".SGI")},
    {FourCharCode("BMPf"), FourCharCode("BMPf")}, {FourCharCode("BMP "), FourCharCode("BMPf")},
    {FourCharCode("JPEG"), FourCharCode("JPEG")}, {FourCharCode("JPG "), FourCharCode("JPEG")},
    {FourCharCode("JPE "), FourCharCode("JPEG")}, {FourCharCode("jp2 "), FourCharCode("jp2 ")},
    {FourCharCode("JP2 "), FourCharCode("jp2 ")}, {FourCharCode("PNGf"), FourCharCode("PNGf")},
    {FourCharCode("PNG "), FourCharCode("PNGf")}, {FourCharCode("PDF "), FourCharCode("PDF ")},
    {FourCharCode("TIFF"), FourCharCode("TIFF")}, {FourCharCode("TIF "), FourCharCode("TIFF")},
    {FourCharCode("TPIC"), FourCharCode("TPIC")}, {FourCharCode("TGA "), FourCharCode("TPIC")},
};

// Extensions in the order they are compared; the first match decides. The
// input-type detector knows only the rows with an input type.
struct ExtensionRule {
  // Unused slots are null and are skipped by MatchExtension.
  const char* extensions[3];
  OSType exportType;
  const char* inputType;
};

const ExtensionRule kExtensionRules[] = {
    {{"JPG", "JPEG", "JPE"}, FourCharCode("JPEG"), "JPEG"},
    {{"BMP", nullptr, nullptr}, FourCharCode("BMPf"), "BMP"},
    {{"PICT", "PCT", nullptr}, FourCharCode("PICT"), "PICT"},
    {{"PNG", "PNTG", "PNT"}, FourCharCode("PNGf"), "PNG"},
    {{"TIFF", "TIF", nullptr}, FourCharCode("TIFF"), "TIFF"},
    {{"GIFF", "GIF", nullptr}, FourCharCode("GIFf"), nullptr},
    {{"PSD", nullptr, nullptr}, FourCharCode("8BPS"), nullptr},
    {{"TGA", nullptr, nullptr}, FourCharCode("TPIC"), nullptr},
};

// The first rule whose extension matches the path's; null when none does.
// `inputTypes` limits the search to the rows of the input-type detector.
const ExtensionRule* MatchExtension(const std::string& path, bool inputTypes) {
  const std::string extension = platform::PathExtension(path);
  for (const ExtensionRule& rule : kExtensionRules) {
    // A path ending in "psd" gets '8BPS' from the export detector, but here its row is passed over
    // and the input detector goes on to the type code.
    if (inputTypes && rule.inputType == nullptr) continue;
    // The whole extension is compared without regard to case, so "jpeg" matches "JPEG". The
    // returned pointer refers to the static table and stays valid.
    for (const char* candidate : rule.extensions)
      if (candidate != nullptr &&
          platform::LocalizedCaseInsensitiveCompare(extension, candidate) == platform::kCFCompareEqualTo)
        return &rule;
  }
  return nullptr;
}

// The first bytes of a regular file, read without following a final
// symbolic link; false when it cannot be opened.
bool ReadFirstBytes(const std::string& path, unsigned char bytes[kFirstBytes]) {
  // Cleared first because the file may be shorter than the buffer: a two-byte file leaves 30
  // zeros, and an empty one is read successfully as all zeros.
  std::memset(bytes, 0, kFirstBytes);
  platform::OSErr err = platform::noErr;
  FILE* fp = platform::OpenRegularForReading(path.c_str(), &err);
  if (fp == nullptr) return false;
  std::fread(bytes, 1, kFirstBytes, fp);
  std::fclose(fp);
  return true;
}

// Fails, leaving `*path` as it was, when the path does not fit the buffer with its terminating
// zero.
bool PathOfRef(const FSRef& ref, std::string* path) {
  unsigned char buffer[kPathBufferBytes];
  if (platform::FSRefMakePath(&ref, buffer, sizeof buffer) != platform::noErr) return false;
  *path = reinterpret_cast<const char*>(buffer);
  return true;
}

// Whole four-character codes are compared, so the trailing space in 'BMP ' counts.
const char* InputTypeOfTypeCode(OSType code) {
  if (code == FourCharCode("PICT")) return "PICT";
  if (code == FourCharCode("BMP ")) return "BMP";
  if (code == FourCharCode("PNG ")) return "PNG";
  if (code == FourCharCode("TIFF")) return "TIFF";
  return "JPEG";
}

} // namespace

// The first byte picks the one signature worth testing, and the remaining bytes must then confirm
// it.
FirstBytesAnswer ClassifyFirstBytes(const unsigned char b[32]) {
  const FirstBytesAnswer unknown = {0, "JPEG"};
  switch (b[0]) {
  case 0x89:
    return b[1] == 'P' && b[2] == 'N' && b[3] == 'G' ? FirstBytesAnswer{FourCharCode("PNGf"), "PNG"}
                                                     : unknown;
  // TIFF opens with its byte order, then the number 42 ('*') in that order: "MM", 0, 42 for
  // big-endian and "II", 42, 0 for little-endian.
  case 'M':
    return b[1] == 'M' && b[2] == 0x00 && b[3] == '*' ? FirstBytesAnswer{FourCharCode("TIFF"), "TIFF"}
                                                      : unknown;
  case 'I':
    return b[1] == 'I' && b[2] == '*' && b[3] == 0x00 ? FirstBytesAnswer{FourCharCode("TIFF"), "TIFF"}
                                                      : unknown;
  // The name stands at offset 6, after the two-byte start marker, a two-byte APP marker and a
  // two-byte length. A file that starts with 0xFF but fails the test still has the input type
  // "JPEG"; only its export type becomes 0.
  case 0xFF: {
    // Exif files carry their APP1 marker where JFIF files carry APP0.
    const bool marked = std::memcmp(b + 6, "JFIF", 4) == 0 || std::memcmp(b + 6, "Exif", 4) == 0;
    return FirstBytesAnswer{b[1] == 0xD8 && marked ? FourCharCode("JPEG") : 0, "JPEG"};
  }
  case 'B': return b[1] == 'M' ? FirstBytesAnswer{FourCharCode("BMPf"), "BMP"} : unknown;
  default: return unknown;
  }
}

// A matching extension decides without touching the disk, so even an absent "a.png" gives 'PNGf'.
OSType ExportTypeForPath(const std::string& path) {
  if (const ExtensionRule* rule = MatchExtension(path, false)) return rule->exportType;
  platform::FileAttributes attributes;
  if (!platform::FileAttributesAtPathWithoutTraversingLink(path, &attributes)) return FourCharCode("JPEG");
  // The type code is returned as it is, not mapped through kExporterOfImporter.
  if (attributes.fileHFSTypeCode != 0) return attributes.fileHFSTypeCode;
  unsigned char bytes[kFirstBytes];
  // Here 0 means unreadable, and ClassifyFirstBytes also gives 0 for unknown content, so callers
  // cannot tell the two apart.
  if (!ReadFirstBytes(path, bytes)) return 0;
  return ClassifyFirstBytes(bytes).exportType;
}

// Follows the same steps as ExportTypeForPath, but each failure ends in "JPEG". The last branch
// needs no else: if the bytes cannot be read, `type` keeps its initial value.
CFStringRef InputTypeForPath(const std::string& path) {
  const char* type = "JPEG";
  platform::FileAttributes attributes;
  unsigned char bytes[kFirstBytes];
  if (const ExtensionRule* rule = MatchExtension(path, true))
    type = rule->inputType;
  else if (!platform::FileAttributesAtPathWithoutTraversingLink(path, &attributes))
    type = "JPEG";
  else if (attributes.fileHFSTypeCode != 0)
    type = InputTypeOfTypeCode(attributes.fileHFSTypeCode);
  else if (ReadFirstBytes(path, bytes))
    type = ClassifyFirstBytes(bytes).inputType;
  return platform::CFStringMakeConstant(type);
}

} // namespace imageexport
} // namespace tessal

using tessal::imageexport::CFStringRef;
using tessal::imageexport::FSRef;
using tessal::imageexport::OSType;

// For example, 'TIF ' gives 'TIFF', and a code without a row gives kNoExportType.
extern "C" OSType FindExportFileType(OSType inGraphicImporterType) {
  for (const auto& entry : tessal::imageexport::kExporterOfImporter)
    if (entry.importer == inGraphicImporterType) return entry.exporter;
  return tessal::imageexport::kNoExportType;
}

extern "C" OSType FindExportFileTypeForFilePath(FSRef inInputFileRef) {
  return tessal::common::RunGuarded<OSType>(0, [&]() -> OSType {
    std::string path;
    // This failure answers 'JPEG', unlike unreadable content, which answers 0.
    if (!tessal::imageexport::PathOfRef(inInputFileRef, &path)) return tessal::platform::FourCharCode("JPEG");
    return tessal::imageexport::ExportTypeForPath(path);
  });
}

extern "C" CFStringRef GetInputFileType(FSRef in_pInputFileRef) {
  return tessal::common::RunGuarded(CFSTR("JPEG"), [&]() -> CFStringRef {
    std::string path;
    if (!tessal::imageexport::PathOfRef(in_pInputFileRef, &path)) return CFSTR("JPEG");
    return tessal::imageexport::InputTypeForPath(path);
  });
}
