// The image-export entry points on any small picture file, under names of
// every extension the type probes know: the type probes, rotation in place
// (RotateImage and its right and left turns), the re-saves with rotation
// and flips or through a fuzzed matrix, and the scripting road's turns and
// flips in place. Besides the sanitizers: a failed call leaves the source
// byte for byte as it was and no other file in its folder; a successful
// re-save leaves a destination that decodes, a quarter turn one with its
// sides swapped; nothing is printed on standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "corefoundation/CFNumber.h"
#include "imageexport/ExportFileTypes.h"
#include "imageexport/ImageExport.h"
#include "quicktime/ImageFormats.h"

using namespace tessal;
namespace ie = tessal::imageexport;

namespace {

// Free angles draw the picture on a larger canvas: small pictures keep a
// run short.
constexpr int64_t kMaxExportPixels = 1 << 16;

const char* const kNames[] = {"picture.jpg", "picture.JPEG", "picture.png", "picture.tif",
                              "picture.bmp", "picture.pct",  "picture"};
const int16_t kAngles[] = {90, -90, 180, -180, 270, 0, 360, 45, -30, 450};

std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture's header; false when no importer reads the file.
bool HeaderOf(const std::string& path, platform::ImageHeader* header) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return false;
  const platform::ImageFormat format = platform::SniffImageFormat(fp);
  const bool read = format != platform::ImageFormat::None &&
                    platform::ReadImageHeader(fp, format, header) == platform::noErr;
  std::fclose(fp);
  return read;
}

// Decodes the whole picture; false when it cannot.
bool Decodes(const std::string& path, platform::ImageHeader* header) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return false;
  const platform::ImageFormat format = platform::SniffImageFormat(fp);
  platform::PixelImage image;
  const bool decoded =
      format != platform::ImageFormat::None && platform::DecodeImage(fp, format, &image) == platform::noErr;
  std::fclose(fp);
  *header = image.header;
  return decoded;
}

ie::FSRef RefOf(const std::string& path) {
  ie::FSRef ref = {};
  std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
  return ref;
}

ie::CFStringRef StringOf(const std::string& text) {
  return platform::CFStringCreateWithCString(text.c_str(), platform::kCFStringEncodingUTF8);
}

ie::SInt32 SaveWithOperations(const std::string& from, const std::string& to, int angle, int flips) {
  platform::CFMutableDictionaryRef operations = platform::CFDictionaryCreateMutable();
  const int values[3] = {angle, flips & 1, (flips >> 1) & 1};
  const char* const keys[3] = {"rotatingAngle", "horrizFlip", "vertFlip"};
  for (int i = 0; i < 3; ++i) {
    if ((flips & (4 << i)) != 0) continue; // a key left out
    ie::CFStringRef key = StringOf(keys[i]);
    platform::CFNumberRef value = platform::CFNumberCreate(platform::kCFNumberIntType, &values[i]);
    platform::CFDictionarySetValue(operations, key, value);
    platform::CFRelease(value);
    platform::CFRelease(key);
  }
  ie::CFStringRef source = StringOf(from), destination = StringOf(to);
  const ie::SInt32 status = SaveImageUsingQuickTime(source, destination, operations);
  platform::CFRelease(destination);
  platform::CFRelease(source);
  platform::CFRelease(operations);
  return status;
}

// An affine matrix of small fuzzed entries: the 2 x 2 part within +-4, the
// move within +-127 pixels.
ie::MatrixRecord MatrixFrom(fuzz::Taker& in) {
  ie::MatrixRecord m = {};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 2; ++column) {
      const int v = static_cast<int8_t>(in.Byte());
      m.matrix[row][column] = row < 2 ? v * (platform::kFixed1 / 32) : v * platform::kFixed1;
    }
  m.matrix[2][2] = 1 << 30;
  return m;
}

ie::SInt32 SaveWithMatrix(const std::string& from, const std::string& to, const ie::MatrixRecord& matrix) {
  ie::CFStringRef source = StringOf(from), destination = StringOf(to);
  const ie::SInt32 status = SaveImageWithTransformation(source, destination, matrix);
  platform::CFRelease(destination);
  platform::CFRelease(source);
  return status;
}

bool IsQuarterTurn(int angle) { return angle % 180 != 0 && angle % 90 == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const int operation = in.Byte() % 6;
  const char* name = kNames[in.Byte() % (sizeof kNames / sizeof kNames[0])];
  const char* destinationName = kNames[in.Byte() % (sizeof kNames / sizeof kNames[0])];
  const uint8_t angleChoice = in.Byte();
  const int angle = angleChoice < 200 ? kAngles[angleChoice % (sizeof kAngles / sizeof kAngles[0])]
                                      : static_cast<int16_t>(in.Byte() | in.Byte() << 8);
  const int flips = in.Byte();
  const ie::MatrixRecord matrix = MatrixFrom(in);
  // The export quality, from a settings file of the run's own.
  const std::string preferences = fuzz::ScratchFile("preferences.conf");
  {
    std::ofstream out(preferences);
    out << "JPEGQuality = " << in.Byte() / 255.0 << "\n";
  }
  setenv("TESSAL_PREFERENCES_FILE", preferences.c_str(), 1);

  const std::string folder = fuzz::EmptyScratchFolder("export");
  const std::string source = folder + "/" + name;
  {
    std::ofstream out(source, std::ios::binary);
    out.write(reinterpret_cast<const char*>(in.Rest()), static_cast<std::streamsize>(in.RestSize()));
  }
  platform::ImageHeader header;
  const bool readable = HeaderOf(source, &header);
  if (readable && int64_t(header.width) * header.height > kMaxExportPixels) return 0;
  const std::vector<char> before = Bytes(source);
  const std::string destination = folder + "/saved-" + destinationName;

  bool succeeded = false, inPlace = false;
  switch (operation) {
  case 0:
    GetInputFileType(RefOf(source));
    FindExportFileTypeForFilePath(RefOf(source));
    break;
  case 1:
    inPlace = true;
    succeeded = RotateImage(RefOf(source), RefOf(source), static_cast<ie::SInt16>(angle));
    break;
  case 2:
    inPlace = true;
    succeeded = (angle & 1) ? RotateRight(RefOf(source), RefOf(source)) : RotateLeft(RefOf(source), RefOf(source));
    break;
  case 3:
    succeeded = SaveWithOperations(source, destination, angle, flips) == 0;
    break;
  case 4:
    succeeded = SaveWithMatrix(source, destination, matrix) == 0;
    break;
  default:
    inPlace = true;
    ie::CFStringRef path = StringOf(source);
    succeeded = ApplyTransformUsingImageEvents(path, angle, flips & 1, (flips >> 1) & 1);
    platform::CFRelease(path);
    break;
  }

  const std::vector<std::string> files = fuzz::FilesIn(folder);
  if (!succeeded) {
    fuzz::Require(Bytes(source) == before, "a failed call leaves the source as it was");
    fuzz::Require(files.size() == 1, "a failed call leaves no other file");
  } else if (operation != 0) {
    const std::string written = inPlace ? source : destination;
    fuzz::Require(files.size() == (inPlace ? 1u : 2u), "a success leaves no file but its result");
    platform::ImageHeader result;
    fuzz::Require(Decodes(written, &result), "what was written decodes");
    // The re-save without a "rotatingAngle" key turns by 0.
    const int turn = operation == 2 ? 90 : operation == 3 && (flips & 4) != 0 ? 0 : angle;
    if (readable && operation != 4 && IsQuarterTurn(turn))
      fuzz::Require(result.width == header.height && result.height == header.width,
                    "a quarter turn swaps the sides");
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
