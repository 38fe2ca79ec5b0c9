// doAutomaticRedEyeRemoval and doManualRedEyeRemoval on any small file,
// under input names and output names of every kind (the JPEG writer adds
// ".jpg" to a longer name without it; empty, missing and unwritable names),
// with clicks inside, beside and far outside the image. Besides the
// sanitizers: the result is a documented one; the input file never
// changes; a failure writes nothing; a success leaves one file, at the
// name the writer gives it, which opens as an image of the input's size;
// where nothing can be corrected (a grey image, a click outside the image)
// the output is the image in memory written as it was, byte for byte, or
// nothing when that write fails too; nothing is printed on standard output.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "redeyeimage/Image.h"
#include "redeyeimage/ImageFiles.h"
#include "tessal.h"

using namespace tessal;
using namespace tessal::redeyeimage;

namespace {

// Detection visits every pixel several times over at several scales.
constexpr int64_t kMaxToolPixels = 1 << 17;

// Null and empty names stand for the host passing none.
const char* const kInputNames[] = {"input.jpg", "input.tif", "input.ppm", "input.bmp", "input", "", nullptr};

// The output name as given, and the file the writer makes of it (empty:
// none is written).
struct OutputName {
  const char* given;
  const char* written;
};
const OutputName kOutputNames[] = {
    {"result.jpg", "result.jpg"},   {"result.JPG", "result.JPG"},           {"result", "result.jpg"},
    {"result.jpeg", "result.jpeg.jpg"}, {"result.tif", "result.tif.jpg"},   {"no-such-folder/result.jpg", ""},
    {"", ""},                       {nullptr, ""},
};

template <class T, size_t n> constexpr size_t Count(const T (&)[n]) { return n; }

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A click coordinate along a side: mostly from a little before the first
// pixel to a little past the last, sometimes anything.
int Click(uint8_t b, uint32_t word, int side) {
  if (b >= 240) return static_cast<int>(word);
  return static_cast<int>(int64_t(b) * (side + 8) / 240) - 4;
}

// The input as the tools hold it in memory, written as it is by the JPEG
// writer to `path`; the name written, or empty when the write fails.
std::string WriteUnchanged(const SmartPtr<RR_Image>& memory, const std::string& path) {
  SmartPtr<RR_ImageWriter> writer = new RR_JPGWriter(path.c_str());
  if ((*memory >> static_cast<RR_ImageWriter*>(writer)) != 1) return "";
  return writer->GetOutputFileName();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const uint8_t choice = in.Byte();
  const bool manual = (choice & 1) != 0;
  const char* inputName = kInputNames[(choice >> 1) % Count(kInputNames)];
  const OutputName& outputName = kOutputNames[in.Byte() % Count(kOutputNames)];
  const uint8_t xByte = in.Byte(), yByte = in.Byte();
  const uint32_t xWord = in.Word(), yWord = in.Word();
  const bool named = inputName != nullptr && *inputName != '\0';
  // The file exists under a name of its own even when the tool is given an
  // empty name or none.
  const std::string input = fuzz::InputFile(in.Rest(), in.RestSize(), named ? inputName : "input");
  const std::vector<char> inputBytes(in.Rest(), in.Rest() + in.RestSize());

  int width = 0, height = 0;
  Ovk_COLOR color = Ovk_UNKNOWN;
  {
    common::SP<RR_ImageReader> reader;
    reader = RR_ImageReader::TryAllReaderOpen(input.c_str());
    if (reader) {
      width = reader->GetImageWidth(), height = reader->GetImageHeight(), color = reader->GetImageColor();
      reader->CloseInputFile();
      if (int64_t(width) * height > kMaxToolPixels) return 0;
    }
  }
  SmartPtr<RR_Image> memory;
  if (named && width > 0) {
    SmartPtr<RR_Image> file = RR_Image::CreateDiskReadImage(input.c_str());
    if (file) memory = file->Copy(nullptr, nullptr);
  }
  const int x = Click(xByte, xWord, width), y = Click(yByte, yWord, height);
  const bool inside = x >= 0 && y >= 0 && x < width && y < height;
  const bool uncorrectable = color == Ovk_GRAY || (manual && !inside);
  std::string unchanged;
  if (memory && uncorrectable) {
    const std::string reference = fuzz::EmptyScratchFolder("redeye-reference") + "/unchanged.jpg";
    unchanged = WriteUnchanged(memory, reference);
  }

  const std::string folder = fuzz::EmptyScratchFolder("redeye-output");
  std::vector<char> inName, outName;
  if (named || (inputName && !*inputName)) inName = fuzz::WritableText(named ? input : "");
  if (outputName.given) outName = fuzz::WritableText(*outputName.given ? folder + "/" + outputName.given : "");
  char* inArg = inName.empty() ? nullptr : inName.data();
  char* outArg = outName.empty() ? nullptr : outName.data();
  const int result = manual ? doManualRedEyeRemoval(inArg, outArg, x, y) : doAutomaticRedEyeRemoval(inArg, outArg);

  fuzz::CheckNothingPrinted();
  fuzz::Require(FileBytes(input) == inputBytes, "the input file stays as it was");
  fuzz::Require(manual ? result == 0 || result == 1 : result >= -1, "the result is a documented one");
  const bool failed = manual ? result == 0 : result == -1;
  if (manual && result == 1) fuzz::Require(inside && !uncorrectable, "a correction lies under a click in a colour image");

  const std::vector<std::string> files = fuzz::FilesIn(folder);
  if (!memory || !*outputName.written) {
    fuzz::Require(failed, "an input that does not read, or an output that cannot be written, fails");
    fuzz::Require(files.empty(), "a failure writes nothing");
    return 0;
  }
  if (uncorrectable) {
    if (!manual) fuzz::Require(result == (unchanged.empty() ? -1 : 0), "a grey image has no red eyes");
    fuzz::Require(unchanged.empty() ? files.empty()
                                    : files.size() == 1 && files[0] == outputName.written &&
                                          FileBytes(folder + "/" + files[0]) == FileBytes(unchanged),
                  "what cannot be corrected is written as it was");
    return 0;
  }
  if (!manual) fuzz::Require(!failed, "a readable input written where it can be succeeds");
  if (files.empty()) {
    fuzz::Require(manual && result == 0, "only a refused correction writes nothing");
    return 0;
  }
  fuzz::Require(files.size() == 1 && files[0] == outputName.written, "a success writes one file, at the name given");
  const std::string path = folder + "/" + files[0];
  common::SP<RR_ImageReader> reader;
  reader = RR_ImageReader::TryAllReaderOpen(path.c_str());
  fuzz::Require(reader != nullptr, "the output opens");
  fuzz::Require(reader->GetImageWidth() == width && reader->GetImageHeight() == height,
                "the output has the input's size");
  reader->CloseInputFile();
  return 0;
}
