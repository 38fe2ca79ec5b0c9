// Commands for the image-export entry points: rotating, flipping and
// re-saving image files, telling their types, and the helpers of the
// re-saves on a file's importer. Files are named by paths; the host makes
// the platform's strings, file references and matrices for them with the
// platform layer the plug-in uses, and prints what the entry points answer
// on standard output.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "carbon/Files.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "quicktime/GraphicsImporter.h"
#include "tessal.h"
#include "tessal/ArgumentChecks.h"
#include "tessal/Commands.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

// The commands cast and copy between the plug-in's declarations and the platform layer's, so these
// types must agree in size; a size change on one side alone stops the build here.
static_assert(sizeof(::FSRef) == sizeof(platform::FSRef), "one file reference on both sides");
static_assert(sizeof(::MatrixRecord) == sizeof(platform::MatrixRecord), "one matrix on both sides");

struct Flips {
  bool horizontal = false;
  bool vertical = false;
};

// "none", "h", "v" or "hv" (or "vh").
bool ParseFlips(const std::string& text, Flips* flips) {
  // "none" leaves *flips as it was, so the caller must pass a fresh Flips, whose members start
  // false.
  if (text == "none") return true;
  if (text != "h" && text != "v" && text != "hv" && text != "vh") return false;
  flips->horizontal = text.find('h') != std::string::npos;
  flips->vertical = text.find('v') != std::string::npos;
  return true;
}

int ParseAngle(const Invocation& call, const std::string& text, int* angle) {
  // The range is that of int16_t, to which the turning commands cast the angle, and of the whole
  // part of a 16.16 fixed-point number, which the matrix command makes from it. The sign is kept,
  // so -90 is passed on as it is.
  if (!ParseInt(text, angle) || *angle < -32768 || *angle > 32767)
    return UsageError(std::string(call.name) + ": ANGLE must be whole degrees from -32768 to 32767, not " + text);
  return kExitSuccess;
}

int ParseFlipsArgument(const Invocation& call, const std::string& text, Flips* flips) {
  if (!ParseFlips(text, flips))
    return UsageError(std::string(call.name) + ": FLIPS is none, h, v or hv, not " + text);
  return kExitSuccess;
}

// A reference to an existing file.
int MakeRef(const std::string& path, ::FSRef* ref) {
  platform::FSRef made;
  // This looks the file up, so a missing path ends the command here, before the plug-in is asked
  // for the function.
  const platform::OSErr err = platform::FSPathMakeRef(path.c_str(), &made, nullptr);
  if (err == platform::fnfErr) return Fail(path + ": no such file");
  if (err != platform::noErr) return Fail(path + ": cannot refer to it (status " + std::to_string(err) + ")");
  static_assert(sizeof made.path == sizeof ref->path, "paths of one size");
  std::copy(std::begin(made.path), std::end(made.path), ref->path);
  return kExitSuccess;
}

// A string the host owns for the length of a call.
class HostString {
public:
  // The string is created from UTF-8 bytes; when that fails string_ is null, so callers must ask
  // Valid() before they use Get().
  explicit HostString(const std::string& text)
      : string_(platform::CFStringCreateWithCString(text.c_str(), platform::kCFStringEncodingUTF8)) {}
  ~HostString() { platform::CFRelease(string_); }
  // Two copies would release one string twice, so the type can be neither copied nor assigned.
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;
  bool Valid() const { return string_ != nullptr; }
  ::CFStringRef Get() const { return reinterpret_cast<::CFStringRef>(string_); }

private:
  platform::CFStringRef string_;
};

std::string StatusText(int status) {
  switch (status) {
  case -34: return "the disk is full";
  case -36: return "a read or write failed";
  case -37: return "a bad name";
  case -43: return "no such file";
  case -48: return "the destination exists";
  case -50: return "a bad argument";
  case -54: return "no permission";
  case -108: return "the picture is too large";
  case -120: return "no such folder";
  case -2003: return "no importer or exporter for this format here";
  case -4960: return "the destination's folder cannot be found";
  case -8960: return "the picture's data cannot be decoded or encoded";
  default: return "status " + std::to_string(status);
  }
}

// For the re-save entry points, which answer 0 on success; -48, for example, is printed as status
// -48 followed by its text from StatusText.
int ReportStatus(const Invocation& call, int status) {
  if (status == 0) return kExitSuccess;
  return Fail(std::string(call.name) + " failed with status " + std::to_string(status) + " (" +
              StatusText(status) + "); nothing was written");
}

// A code is four characters packed into 32 bits with the first in the top byte, so shifting by 24,
// 16, 8 and 0 yields them in reading order: 0x4A504547 prints as 'JPEG', quotes included.
std::string CodeText(OSType code) {
  // These two values hold no readable characters, so they are printed as numbers.
  if (code == 0xFFFFFFFFu) return "0xFFFFFFFF";
  if (code == 0) return "0";
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
  return text + "'";
}

int ReportTurn(const Invocation& call, Boolean written) {
  // The file is the last argument in both layouts that end here, FILE and ANGLE FILE.
  if (!written) return Fail(std::string(call.name) + " could not turn " + call.args.back() + "; it is unchanged");
  return kExitSuccess;
}

// RotateRight and RotateLeft: FILE, turned in place.
int RunQuarterTurn(const Invocation& call) {
  if (call.args.size() != 1) return UsageError(std::string(call.name) + " takes FILE");
  ::FSRef ref;
  if (int status = MakeRef(call.args[0], &ref)) return status;
  // The pointer takes its type from RotateRight, but the address is looked up under call.name, so
  // RotateLeft runs through here too and must keep the same signature.
  decltype(&::RotateRight) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  return ReportTurn(call, function(ref, ref));
}

int RunRotateImage(const Invocation& call) {
  if (call.args.size() != 2) return UsageError("RotateImage takes ANGLE and FILE");
  int angle = 0;
  if (int status = ParseAngle(call, call.args[0], &angle)) return status;
  ::FSRef ref;
  if (int status = MakeRef(call.args[1], &ref)) return status;
  decltype(&::RotateImage) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  // ParseAngle has already limited the angle to 16 bits, so the cast keeps its value. Passing one
  // reference as source and destination makes the turn replace the file.
  return ReportTurn(call, function(ref, ref, static_cast<int16_t>(angle)));
}

// IN OUT ANGLE FLIPS, checked.
struct Resave {
  std::string in, out;
  int angle = 0;
  Flips flips;
};

// Fills r in argument order and stops at the first refusal, so r is complete only when the result
// is kExitSuccess. The output path is checked last, once the angle and flips have been read.
int ParseResave(const Invocation& call, Resave* r) {
  if (call.args.size() != 4) return UsageError(std::string(call.name) + " takes IN, OUT, ANGLE and FLIPS");
  r->in = call.args[0];
  r->out = call.args[1];
  if (int status = ParseAngle(call, call.args[2], &r->angle)) return status;
  if (int status = ParseFlipsArgument(call, call.args[3], &r->flips)) return status;
  return CheckOutputPath(r->out, {r->in});
}

int RunSaveImageUsingQuickTime(const Invocation& call) {
  Resave r;
  if (int status = ParseResave(call, &r)) return status;
  decltype(&::SaveImageUsingQuickTime) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  // These own the strings until the function returns, which covers the call that borrows them
  // through Get().
  HostString in(r.in), out(r.out);
  if (!in.Valid() || !out.Valid()) return UsageError("paths must be UTF-8");
  platform::CFMutableDictionaryRef operations = platform::CFDictionaryCreateMutable();
  // The flags become 0 or 1 in int elements because CFNumberCreate is told to read an int through
  // the pointer; with a bool behind it, the read would run past the value.
  const int values[3] = {r.angle, r.flips.horizontal, r.flips.vertical};
  const char* const keys[3] = {"rotatingAngle", "horrizFlip", "vertFlip"};
  for (int i = 0; i < 3; ++i) {
    platform::CFNumberRef n = platform::CFNumberCreate(platform::kCFNumberIntType, &values[i]);
    platform::CFDictionarySetValue(operations, platform::CFStringMakeConstant(keys[i]), n);
    // CFNumberCreate hands over a reference, which is given up once the dictionary has taken the
    // number.
    platform::CFRelease(n);
  }
  const int status = function(in.Get(), out.Get(), reinterpret_cast<::CFDictionaryRef>(operations));
  platform::CFRelease(operations);
  return ReportStatus(call, status);
}

int RunSaveImageWithTransformation(const Invocation& call) {
  Resave r;
  if (int status = ParseResave(call, &r)) return status;
  decltype(&::SaveImageWithTransformation) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  HostString in(r.in), out(r.out);
  if (!in.Valid() || !out.Valid()) return UsageError("paths must be UTF-8");
  // About the origin: the exporter draws whatever rectangle the matrix
  // maps the picture to.
  platform::MatrixRecord m;
  // The turn goes in first and the flips after it, so a flip acts on the turned picture. The order
  // matters: turning the point (1, 0) by 90 degrees to (0, 1) and then negating x leaves (0, 1),
  // while negating x first gives (-1, 0) and then (0, -1).
  platform::SetIdentityMatrix(&m);
  platform::RotateMatrix(&m, platform::Long2Fix(r.angle), 0, 0);
  // A factor of -1 on x mirrors left and right; kFixed1, which is 1.0, leaves y as it is.
  if (r.flips.horizontal) platform::ScaleMatrix(&m, -platform::kFixed1, platform::kFixed1, 0, 0);
  if (r.flips.vertical) platform::ScaleMatrix(&m, platform::kFixed1, -platform::kFixed1, 0, 0);
  ::MatrixRecord matrix;
  // The plug-in's matrix is a separate type with the same layout, hence a copy of the bytes rather
  // than an assignment; the assertion at the top keeps the sizes equal.
  std::memcpy(&matrix, &m, sizeof matrix);
  return ReportStatus(call, function(in.Get(), out.Get(), matrix));
}

int RunApplyTransformUsingImageEvents(const Invocation& call) {
  if (call.args.size() != 3) return UsageError("ApplyTransformUsingImageEvents takes FILE, ANGLE and FLIPS");
  int angle = 0;
  Flips flips;
  // The angle is handed over here without a cast to int16_t, so ParseAngle's 16-bit limit is not
  // applied.
  if (!ParseInt(call.args[1], &angle))
    return UsageError("ApplyTransformUsingImageEvents: ANGLE must be whole degrees, not " + call.args[1]);
  if (int status = ParseFlipsArgument(call, call.args[2], &flips)) return status;
  decltype(&::ApplyTransformUsingImageEvents) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  HostString path(call.args[0]);
  if (!path.Valid()) return UsageError("paths must be UTF-8");
  // A true answer means success here, unlike the entry points that return a status, where 0 does.
  if (!function(path.Get(), angle, flips.horizontal, flips.vertical))
    return Fail("Image Events could not transform " + call.args[0] + "; it is unchanged");
  return kExitSuccess;
}

int RunGetInputFileType(const Invocation& call) {
  if (call.args.size() != 1) return UsageError("GetInputFileType takes FILE");
  ::FSRef ref;
  if (int status = MakeRef(call.args[0], &ref)) return status;
  decltype(&::GetInputFileType) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  std::printf("%s\n", platform::CFStringUtf8(reinterpret_cast<platform::CFStringRef>(function(ref))).c_str());
  return kExitSuccess;
}

int RunFindExportFileTypeForFilePath(const Invocation& call) {
  if (call.args.size() != 1) return UsageError("FindExportFileTypeForFilePath takes FILE");
  ::FSRef ref;
  if (int status = MakeRef(call.args[0], &ref)) return status;
  decltype(&::FindExportFileTypeForFilePath) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  std::printf("%s\n", CodeText(function(ref)).c_str());
  return kExitSuccess;
}

int RunFindExportFileType(const Invocation& call) {
  // A trailing space counts: JPG without it has three characters and is refused, so in a shell the
  // argument needs quotes.
  if (call.args.size() != 1 || call.args[0].size() != 4)
    return UsageError("FindExportFileType takes a four-character importer subtype, such as \"JPG \"");
  OSType code = 0;
  // Each character pushes the earlier ones up a byte, so "JPG " becomes 0x4A504720. The cast to
  // unsigned char keeps a byte above 0x7F from being sign-extended over the bits already gathered.
  for (char c : call.args[0]) code = (code << 8) | static_cast<unsigned char>(c);
  decltype(&::FindExportFileType) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  std::printf("%s\n", CodeText(function(code)).c_str());
  return kExitSuccess;
}

int RunCreateFileUsingCFURL(const Invocation& call) {
  if (call.args.size() != 1) return UsageError("CreateFileUsingCFURL takes PATH");
  decltype(&::CreateFileUsingCFURL) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  HostString path(call.args[0]);
  if (!path.Valid()) return UsageError("paths must be UTF-8");
  // MakeRef cannot serve here, as it refuses a path that has no file yet. The false says that the
  // path does not name a directory.
  platform::CFURLRef url =
      platform::CFURLCreateWithFileSystemPath(reinterpret_cast<platform::CFStringRef>(path.Get()),
                                              platform::kCFURLPOSIXPathStyle, false);
  if (url == nullptr) return UsageError("CreateFileUsingCFURL: no URL for " + call.args[0]);
  const int status = function(reinterpret_cast<::CFURLRef>(url));
  platform::CFRelease(url);
  if (status == 0) return kExitSuccess;
  return Fail("CreateFileUsingCFURL failed with status " + std::to_string(status) + " (" + StatusText(status) + ")");
}

// Opens FILE's importer with the identity matrix, lets `change` work on it
// and prints the matrix and the bounds it gives.
template <typename Change>
int OnImporter(const std::string& path, Change change) {
  platform::FSSpec spec = {};
  // The struct starts zeroed and the path must be shorter than its array, so at least one zero
  // remains after the copied characters and ends the string.
  if (path.size() >= sizeof spec.path) return UsageError(path + ": the path is too long");
  std::copy(path.begin(), path.end(), spec.path);
  platform::GraphicsImportComponent importer = nullptr;
  const platform::OSErr err = platform::GetGraphicsImporterForFile(&spec, &importer);
  if (err != platform::noErr) return Fail(path + ": no importer (" + StatusText(err) + ")");
  // The callback gets the importer while it is open and must not keep it, since it is closed
  // before this function returns.
  change(reinterpret_cast<::GraphicsImportComponent>(importer));
  platform::MatrixRecord m;
  platform::Rect bounds;
  // Matrix and bounds are both read before CloseComponent, after which the importer may no longer
  // be used.
  platform::GraphicsImportGetMatrix(importer, &m);
  const bool haveBounds = platform::GraphicsImportGetBoundsRect(importer, &bounds) == platform::noErr;
  platform::CloseComponent(importer);
  // The values are 16.16 fixed-point, so 65536 prints as 1.00000 and -32768 as -0.50000. The first
  // four are the turn, scale and mirror part, the last two the shift.
  std::printf("matrix %.5f %.5f %.5f %.5f %.5f %.5f\n", m.matrix[0][0] / 65536.0, m.matrix[0][1] / 65536.0,
              m.matrix[1][0] / 65536.0, m.matrix[1][1] / 65536.0, m.matrix[2][0] / 65536.0,
              m.matrix[2][1] / 65536.0);
  if (haveBounds) std::printf("bounds %d %d %d %d\n", bounds.left, bounds.top, bounds.right, bounds.bottom);
  return kExitSuccess;
}

int RunDoRotate(const Invocation& call) {
  if (call.args.size() != 2) return UsageError("DoRotate takes ANGLE and FILE");
  int angle = 0;
  if (int status = ParseAngle(call, call.args[0], &angle)) return status;
  // The function is resolved before the importer is opened, so a failed lookup leaves nothing to
  // close.
  decltype(&::DoRotate) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  return OnImporter(call.args[1], [&](::GraphicsImportComponent c) {
    function(static_cast<int16_t>(angle), c, nullptr);
  });
}

int RunDoRandomTransformation(const Invocation& call) {
  if (call.args.size() != 2) return UsageError("DoRandomTransformation takes ANGLE and FILE");
  int angle = 0;
  if (int status = ParseAngle(call, call.args[0], &angle)) return status;
  decltype(&::DoRandomTransformation) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  return OnImporter(call.args[1], [&](::GraphicsImportComponent c) {
    platform::GraphicsImporter* importer = reinterpret_cast<platform::GraphicsImporter*>(c);
    ::MatrixRecord m;
    // The entry point works on a matrix passed beside the importer, so it is given a copy of the
    // importer's own to start from.
    std::memcpy(&m, &importer->matrix, sizeof m);
    function(c, static_cast<int16_t>(angle), &m);
    // OnImporter prints what the importer holds, so the changed copy has to go back into it; it
    // replaces whatever matrix the importer has by then.
    std::memcpy(&importer->matrix, &m, sizeof m);
  });
}

int RunDoFlip(const Invocation& call) {
  if (call.args.size() != 2) return UsageError("DoFlip takes FLIPS and FILE");
  Flips flips;
  if (int status = ParseFlipsArgument(call, call.args[0], &flips)) return status;
  decltype(&::DoFlip) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  return OnImporter(call.args[1],
                    [&](::GraphicsImportComponent c) { function(flips.horizontal, flips.vertical, c); });
}

} // namespace

// The names double as exported symbols, since resolving looks up the name as written here; that is
// how RotateRight and RotateLeft can share a runner.
const CommandRegistration kImageExportCommands({
    {"RotateRight", "FILE", "turn an image file a quarter to the right, in place", RunQuarterTurn},
    {"RotateLeft", "FILE", "turn an image file a quarter to the left, in place", RunQuarterTurn},
    {"RotateImage", "ANGLE FILE", "turn an image file by whole degrees, in place", RunRotateImage},
    {"SaveImageUsingQuickTime", "IN OUT ANGLE FLIPS", "re-save turned and flipped (FLIPS none, h, v, hv)",
     RunSaveImageUsingQuickTime},
    {"SaveImageWithTransformation", "IN OUT ANGLE FLIPS", "re-save through a matrix, as OUT's name says",
     RunSaveImageWithTransformation},
    {"ApplyTransformUsingImageEvents", "FILE ANGLE FLIPS", "turn and flip in place through Image Events",
     RunApplyTransformUsingImageEvents},
    {"GetInputFileType", "FILE", "the file's type: JPEG, BMP, PICT, PNG or TIFF", RunGetInputFileType},
    {"FindExportFileTypeForFilePath", "FILE", "the exporter subtype for a file", RunFindExportFileTypeForFilePath},
    {"FindExportFileType", "SUBTYPE", "the exporter subtype for an importer subtype", RunFindExportFileType},
    {"CreateFileUsingCFURL", "PATH", "create an empty file that does not exist yet", RunCreateFileUsingCFURL},
    {"DoRotate", "ANGLE FILE", "the importer matrix of a turn", RunDoRotate},
    {"DoRandomTransformation", "ANGLE FILE", "the importer matrix of a turn in steps", RunDoRandomTransformation},
    {"DoFlip", "FLIPS FILE", "the importer matrix of flips", RunDoFlip},
});

} // namespace host
} // namespace tessal
