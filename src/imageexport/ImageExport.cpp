/*
 * Re-saves an image through QuickTime, turned, flipped or transformed by a matrix. The save paths
 * fill one Resave: Open creates the destination and opens the importer, a matrix is set on that
 * importer, and Export writes the new file from it; the destructor then undoes what was opened.
 * Open refuses an existing destination, so RotateImage writes to a temporary name and renames it.
 * DoRotate and DoFlip each read the importer's matrix, extend it and store it back, so their order
 * matters. ApplyTransformUsingImageEvents bypasses all this and hands the file to Image Events.
 */
#include "imageexport/ImageExport.h"

#include <unistd.h>

#include <vector>

#include "imageexport/ExportFileTypes.h"
#include "imageexport/ExportQuality.h"
#include "carbon/SafeFiles.h"
#include "common/EntryGuard.h"
#include "corefoundation/CFNumber.h"
#include "quicktime/Components.h"
#include "quicktime/GraphicsExporter.h"
#include "quicktime/Movies.h"
#include "scripting/ImageEvents.h"

namespace tessal {
namespace imageexport {
namespace {

using namespace platform;

// Names tried for the temporary file beside a destination being replaced.
constexpr int kTemporaryAttempts = 100;

// One re-save: what it made, released on every way out. A destination it
// created is removed again unless the export succeeded.
struct Resave {
  CFURLRef source = nullptr;
  CFURLRef destination = nullptr;
  // Set only once the file has been created here, so a destination that already existed is not
  // unlinked.
  bool createdDestination = false;
  bool inMovies = false;
  FSRef sourceRef = {};
  FSRef destinationRef = {};
  FSSpec sourceSpec = {};
  FSSpec destinationSpec = {};
  GraphicsImportComponent importer = nullptr;
  ComponentInstance exporter = nullptr;
  ImageDescriptionHandle description = nullptr;
  OSErr status = noErr;
  bool exported = false; // the exporter wrote the destination whole

  // The exporter closes before the importer it reads from, and both close before ExitMovies. The
  // unlink needs the path held by the destination URL, so it precedes that URL's release.
  ~Resave() {
    DisposeHandle(reinterpret_cast<Handle>(description));
    if (exporter != nullptr) CloseComponent(exporter);
    if (importer != nullptr) CloseComponent(importer);
    if (inMovies) ExitMovies();
    if (!exported && createdDestination) unlink(destination->Path().c_str());
    CFRelease(source);
    CFRelease(destination);
  }
};

// Makes the URLs, creates the destination, resolves both files, enters the
// media services and opens the importer with its description and bounds.
OSErr Open(CFStringRef sourcePath, CFStringRef destinationPath, Resave* r) {
  r->source = CFURLCreateWithFileSystemPath(sourcePath, kCFURLPOSIXPathStyle, false);
  r->destination = CFURLCreateWithFileSystemPath(destinationPath, kCFURLPOSIXPathStyle, false);
  if (r->destination != nullptr) {
    // An existing file ends the call here with dupFNErr, which RotateInto takes as the cue to try
    // another name.
    if (const OSErr err = CreateFileUsingCFURL(r->destination)) return err;
    r->createdDestination = true;
  }
  if (r->source == nullptr || r->destination == nullptr) return paramErr;
  if (!CFURLGetFSRef(r->source, &r->sourceRef)) return fnfErr;
  // An FSRef can only refer to an existing file, so the destination has to be created before this
  // step.
  if (!CFURLGetFSRef(r->destination, &r->destinationRef)) return fnfErr;
  FSCatalogInfo sourceInfo = {};
  // The importer and exporter calls below take an FSSpec, which this lookup derives from the
  // FSRef.
  if (const OSErr err = FSGetCatalogInfo(&r->sourceRef, kFSCatInfoFinderInfo, &sourceInfo, &r->sourceSpec))
    return err;
  if (const OSErr err = FSGetCatalogInfo(&r->destinationRef, kFSCatInfoNone, nullptr, &r->destinationSpec))
    return err;
  if (const OSErr err = EnterMovies()) return err;
  r->inMovies = true;
  if (const OSErr err = GetGraphicsImporterForFile(&r->sourceSpec, &r->importer)) return err;
  if (const OSErr err = GraphicsImportGetImageDescription(r->importer, &r->description)) return err;
  Rect bounds;
  // The rectangle is dropped; only the error matters, so an importer that cannot give its bounds
  // is rejected before any matrix work.
  return GraphicsImportGetBoundsRect(r->importer, &bounds);
}

// Opens the exporter of `exportType`, feeds it and exports.
OSErr Export(OSType exportType, Resave* r) {
  if (const OSErr err = OpenADefaultComponent(GraphicsExporterComponentType, exportType, &r->exporter))
    return err;
  // The exporter draws its input through the importer, so the importer's matrix must be set before
  // Export is called.
  if (const OSErr err = GraphicsExportSetInputGraphicsImporter(r->exporter, r->importer)) return err;
  if (const OSErr err = GraphicsExportSetOutputFile(r->exporter, &r->destinationSpec)) return err;
  // Carries the source's resolution and depth over to the new file. The results of these settings
  // do not affect the returned status.
  if (r->description != nullptr) {
    const ImageDescription& d = **r->description;
    GraphicsExportSetResolution(r->exporter, d.hRes, d.vRes);
    GraphicsExportSetDepth(r->exporter, d.depth);
  }
  GraphicsExportSetCompressionQuality(r->exporter, ExportQuality());
  const OSErr err = GraphicsExportDoExport(r->exporter, nullptr);
  // Any error leaves this false, and the destructor then removes the partly written destination.
  r->exported = err == noErr;
  return err;
}

// The importer's exporter subtype; 0 with `*err` set when it has none.
OSType ExporterOfImporter(const Resave& r, OSErr* err) {
  ComponentDescription description;
  *err = GetComponentInfo(r.importer, &description, nullptr, nullptr, nullptr);
  if (*err != noErr) return 0;
  const OSType type = FindExportFileType(description.componentSubType);
  // The caller tests the error first, so the kNoExportType returned with it is not used as a
  // subtype.
  if (type == kNoExportType) *err = cantFindHandler;
  return type;
}

// The key must be present, because the value found is asked for its type at once. A value that is
// not a number counts as 0.
int IntegerValue(CFDictionaryRef operations, const char* key) {
  CFTypeRef value = CFDictionaryGetValue(operations, CFStringMakeConstant(key));
  int result = 0;
  if (CFGetTypeID(value) == CFNumberGetTypeID())
    CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberIntType, &result);
  return result;
}

SInt32 SaveWithOperations(CFStringRef sourcePath, CFStringRef destinationPath, CFDictionaryRef operations) {
  Resave r;
  r.status = Open(sourcePath, destinationPath, &r);
  if (r.status != noErr) return r.status;
  const SInt16 angle = static_cast<SInt16>(IntegerValue(operations, "rotatingAngle"));
  // Only the low byte counts, as in a Boolean: 1 flips, while 256 does not.
  const Boolean flipHorizontally = (IntegerValue(operations, "horrizFlip") & 0xFF) != 0;
  const Boolean flipVertically = (IntegerValue(operations, "vertFlip") & 0xFF) != 0;
  MatrixRecord identity;
  SetIdentityMatrix(&identity);
  // DoRotate and DoFlip add to the matrix they find, so it has to start as the identity.
  GraphicsImportSetMatrix(r.importer, &identity);
  DoRotate(angle, r.importer, r.description);
  // Comes after the rotation, so the flip applies to the picture as already turned.
  DoFlip(flipHorizontally, flipVertically, r.importer);
  const OSType exportType = ExporterOfImporter(r, &r.status);
  if (r.status == noErr) r.status = Export(exportType, &r);
  return r.status;
}

// Unlike SaveWithOperations, picks the exporter from the destination's name rather than from the
// source's importer, so it can convert between formats.
SInt32 SaveWithMatrix(CFStringRef sourcePath, CFStringRef destinationPath, const MatrixRecord& matrix) {
  Resave r;
  r.status = Open(sourcePath, destinationPath, &r);
  if (r.status != noErr) return r.status;
  GraphicsImportSetMatrix(r.importer, &matrix);
  ComponentDescription description;
  r.status = GetComponentInfo(r.importer, &description, nullptr, nullptr, nullptr);
  if (r.status != noErr) return r.status;
  // The type the destination's name asks for; 0 (no name the detector
  // knows, and the new file is empty) has no exporter either.
  const OSType exportType = FindExportFileTypeForFilePath(r.destinationRef);
  r.status = exportType == kNoExportType || exportType == 0 ? cantFindHandler : Export(exportType, &r);
  return r.status;
}

CFHolder<CFStringRef> PathOfRef(const FSRef& ref) {
  const CFHolder<CFURLRef> url(CFURLCreateFromFSRef(&ref));
  return CFHolder<CFStringRef>(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
}

CFHolder<CFMutableDictionaryRef> RotationOperations(SInt16 angle) {
  CFHolder<CFMutableDictionaryRef> operations(CFDictionaryCreateMutable());
  // The flips are stored even though they are zero, because IntegerValue expects to find each key.
  const int values[3] = {angle, 0, 0};
  const char* const keys[3] = {"rotatingAngle", "horrizFlip", "vertFlip"};
  for (int i = 0; i < 3; ++i) {
    const CFHolder<CFStringRef> key(CFStringCreateWithCString(keys[i], kCFStringEncodingUTF8));
    const CFHolder<CFNumberRef> value(CFNumberCreate(kCFNumberIntType, &values[i]));
    CFDictionarySetValue(operations.get(), key.get(), value.get());
  }
  return operations;
}

// Removes a temporary file on every way out unless it was put in place.
struct TemporaryFile {
  // Only a reference, so the string must outlive this object; in RotateInto it is declared earlier
  // and therefore destroyed later.
  const std::string& path;
  bool placed = false;
  ~TemporaryFile() {
    if (!placed) unlink(path.c_str());
  }
};

// Writes the rotated source to a free temporary name beside the destination
// and renames it over the destination.
bool RotateInto(CFStringRef sourcePath, const std::string& destination, CFDictionaryRef operations) {
  // Starting with dupFNErr makes the loop run at least once. Any other status, success or failure,
  // ends it, and if every name is taken the rotation fails.
  SInt32 status = dupFNErr;
  std::string temporary;
  for (int attempt = 0; attempt < kTemporaryAttempts && status == dupFNErr; ++attempt) {
    temporary = SiblingTemporaryPath(destination, attempt);
    const CFHolder<CFStringRef> temporaryPath(CFStringCreateWithCString(temporary.c_str(), kCFStringEncodingUTF8));
    // The Resave inside is destroyed before this returns, so the exporter is closed before the
    // file is renamed, and a failed attempt has removed its own file.
    status = SaveWithOperations(sourcePath, temporaryPath.get(), operations);
  }
  if (status != noErr) return false;
  TemporaryFile written{temporary};
  written.placed = ReplaceFile(temporary, destination) == noErr;
  return written.placed;
}

// The source is fully read before the rename, so input and destination may be the same file.
Boolean Rotate(const FSRef& input, const FSRef& destination, SInt16 angle) {
  const CFHolder<CFMutableDictionaryRef> operations = RotationOperations(angle);
  const CFHolder<CFStringRef> sourcePath = PathOfRef(input);
  const CFHolder<CFStringRef> destinationPath = PathOfRef(destination);
  return sourcePath != nullptr && destinationPath != nullptr &&
         RotateInto(sourcePath.get(), CFStringUtf8(destinationPath.get()), operations.get());
}

// Turns by quarters and then the remainder: 200 becomes 90, 90 and 20, and -100 becomes -90 and
// -10. The matrix is moved after each step so that the next turn starts with the picture back at
// the origin.
void TurnInSteps(GraphicsImportComponent component, SInt16 angle, MatrixRecord* m) {
  int remaining = angle;
  const int quarter = angle > 0 ? 90 : -90;
  for (;;) {
    // The comparison includes 90 itself, so 180 takes two steps and does not end with an empty
    // third.
    const bool last = angle > 0 ? remaining <= 90 : remaining >= -90;
    const int step = last ? remaining : quarter;
    RotateMatrix(m, Long2Fix(step), 0, 0);
    Rect box;
    // The source rectangle ignores the matrix, so transforming it by `m` gives the picture's
    // position after all the steps so far.
    GraphicsImportGetSourceRect(component, &box);
    TransformRect(m, &box, nullptr);
    // A box at the origin turned clockwise by at most 90 degrees sticks out only to the left, and
    // one turned the other way only above. A 640 by 480 box has left -480 and top 0 after 90, and
    // left 0 and top -640 after -90, so one of the two shifts is zero. Larger steps would break
    // this.
    if (angle > 0)
      TranslateMatrix(m, Long2Fix(-box.left), Long2Fix(box.top));
    else
      TranslateMatrix(m, Long2Fix(box.left), Long2Fix(-box.top));
    if (last) return;
    remaining -= quarter;
  }
}

} // namespace
} // namespace imageexport
} // namespace tessal

using namespace tessal::imageexport;
using tessal::common::RunGuarded;
namespace platform = tessal::platform;

extern "C" SInt32 SaveImageUsingQuickTime(CFStringRef in_pSourceImagePath, CFStringRef in_pDestinationImagePath,
                                          CFDictionaryRef in_pImageOperations) {
  return RunGuarded<SInt32>(platform::memFullErr, [&] {
    return SaveWithOperations(in_pSourceImagePath, in_pDestinationImagePath, in_pImageOperations);
  });
}

extern "C" SInt32 SaveImageWithTransformation(CFStringRef in_pSourceImagePath,
                                              CFStringRef in_pDestinationImagePath,
                                              MatrixRecord inMatrixRecord) {
  return RunGuarded<SInt32>(platform::memFullErr, [&] {
    return SaveWithMatrix(in_pSourceImagePath, in_pDestinationImagePath, inMatrixRecord);
  });
}

extern "C" Boolean RotateImage(FSRef in_pInputImageRef, FSRef in_pDestinationImageRef, SInt16 in_sRotateAngle) {
  return RunGuarded<Boolean>(false,
                             [&] { return Rotate(in_pInputImageRef, in_pDestinationImageRef, in_sRotateAngle); });
}

extern "C" Boolean RotateRight(FSRef in_pInputImageRef, FSRef in_pDestinationImageRef) {
  // Plus and minus 90 reach the direct cases in DoRotate and need no stepping.
  return RotateImage(in_pInputImageRef, in_pDestinationImageRef, 90);
}

extern "C" Boolean RotateLeft(FSRef in_pInputImageRef, FSRef in_pDestinationImageRef) {
  return RotateImage(in_pInputImageRef, in_pDestinationImageRef, -90);
}

extern "C" Boolean ApplyTransformUsingImageEvents(CFStringRef in_pFilePath, int in_iAngle, Boolean in_bHorizFlip,
                                                  Boolean in_bVertFlip) {
  // Tested before the path is converted to UTF-8.
  if (in_pFilePath == nullptr) return false;
  return RunGuarded<Boolean>(false, [&] {
    return platform::ImageEventsTransformFile(platform::CFStringUtf8(in_pFilePath), in_iAngle, in_bHorizFlip != 0,
                                              in_bVertFlip != 0, ExportQuality());
  });
}

// Splits the URL into its folder and last component, since the file is created by name inside a
// parent FSRef. The folder must therefore exist already.
extern "C" OSErr CreateFileUsingCFURL(CFURLRef in_pURL) {
  using namespace tessal::platform;
  return RunGuarded<OSErr>(memFullErr, [&]() -> OSErr {
    const CFHolder<CFURLRef> parent(CFURLCreateCopyDeletingLastPathComponent(in_pURL));
    if (parent == nullptr) return coreFoundationUnknownErr;
    FSRef parentRef;
    if (!CFURLGetFSRef(parent.get(), &parentRef)) return coreFoundationUnknownErr;
    const CFHolder<CFStringRef> name(CFURLCopyLastPathComponent(in_pURL));
    if (name == nullptr) return coreFoundationUnknownErr;
    // The name's characters are copied out: a string need not hold them
    // as UTF-16.
    std::vector<UniChar> characters(static_cast<size_t>(CFStringGetLength(name.get())));
    // The length counts UTF-16 units, so a character outside the basic plane takes two entries.
    CFStringGetCharacters(name.get(), CFRange{0, static_cast<CFIndex>(characters.size())}, characters.data());
    return FSCreateFileUnicode(&parentRef, characters.size(), characters.data(), kFSCatInfoNone, nullptr, nullptr);
  });
}

extern "C" void DoRotate(SInt16 in_sRotateAngle, GraphicsImportComponent inComponent, ImageDescriptionHandle) {
  using namespace tessal::platform;
  MatrixRecord m;
  // Without a current matrix to extend, the importer is left unchanged.
  if (GraphicsImportGetMatrix(inComponent, &m) != noErr) return;
  // The result of the next call is not checked, so zeros keep the shifts defined if it writes
  // nothing.
  Rect bounds = {0, 0, 0, 0};
  GraphicsImportGetBoundsRect(inComponent, &bounds);
  const Fixed angle = Long2Fix(in_sRotateAngle);
  // The bounds were read before the turn, so `right` and `bottom` are the old width and height for
  // a picture at the origin.
  switch (in_sRotateAngle) {
  case 90:
  case -270:
    // With 640 by 480, the turn puts x between -480 and 0, and adding the old height brings it
    // back to 0 to 480.
    RotateMatrix(&m, angle, 0, 0);
    TranslateMatrix(&m, Long2Fix(bounds.bottom), 0);
    break;
  case -90:
  case 270:
    // Here it is y that turns negative, from -640 to 0, so the old width is added to it.
    RotateMatrix(&m, angle, 0, 0);
    TranslateMatrix(&m, 0, Long2Fix(bounds.right));
    break;
  case 180:
    // A half turn makes both axes negative, so both need a shift.
    RotateMatrix(&m, angle, 0, 0);
    TranslateMatrix(&m, Long2Fix(bounds.right), Long2Fix(bounds.bottom));
    break;
  // Also takes -180, as two steps of -90, and 0, which leaves the matrix as it was.
  default: DoRandomTransformation(inComponent, in_sRotateAngle, &m); break;
  }
  GraphicsImportSetMatrix(inComponent, &m);
}

// Changes only the matrix passed in; the caller must store it in the importer, as DoRotate does.
extern "C" void DoRandomTransformation(GraphicsImportComponent inComponent, SInt16 in_sRotateAngle,
                                       MatrixRecord* inMatrix) {
  if (in_sRotateAngle == 0 || inMatrix == nullptr) return;
  TurnInSteps(inComponent, in_sRotateAngle, inMatrix);
}

extern "C" void DoFlip(Boolean in_bHorizFlip, Boolean in_bVertFlip, GraphicsImportComponent inComponent) {
  using namespace tessal::platform;
  MatrixRecord m;
  if (GraphicsImportGetMatrix(inComponent, &m) != noErr) return;
  Rect bounds = {0, 0, 0, 0};
  GraphicsImportGetBoundsRect(inComponent, &bounds);
  if (in_bHorizFlip) {
    // Mirroring about x = 0 puts the picture left of the origin, and the shift returns it: with a
    // right edge of 640, x = 100 becomes -100 and then 540.
    ScaleMatrix(&m, Long2Fix(-1), Long2Fix(1), 0, 0);
    TranslateMatrix(&m, Long2Fix(bounds.right), 0);
  }
  // Both flips may be applied in one call. Each keeps the box in place, so the bounds read above
  // still hold for this one.
  if (in_bVertFlip) {
    ScaleMatrix(&m, Long2Fix(1), Long2Fix(-1), 0, 0);
    TranslateMatrix(&m, 0, Long2Fix(bounds.bottom));
  }
  GraphicsImportSetMatrix(inComponent, &m);
}
