// doDustRemove on any small file, under any of the input names that choose
// the output format, with fuzzed mode, window size and thresholds. Besides
// the sanitizers: the result is one of the documented ones; a failure
// leaves no file in the output folder; a success leaves exactly one, which
// opens as an image of the input's size, and a mode that repairs nothing
// writes a lossless format back with the input's very rows (when they all
// read). Standard output
// carries only the tool's progress lines, which are dropped.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dustremoval/DustRemove.h"
#include "dustremoval/ImageReader.h"

using namespace tessal;

namespace {

// The median window and the repairs cost width x height x window pixels and
// more: small images keep a run short.
constexpr int64_t kMaxToolPixels = 1 << 14;

const char* const kInputNames[] = {"input.tif", "input.TIFF", "input.jpg", "input.JPEG", "input.pgm",
                                   "input.bmp", "input"};

// Every row of the image; empty when one fails to read (the whole-image
// load tolerates a failing last two rows, whose samples are then its own).
std::vector<std::vector<unsigned char>> AllRows(dustremoval::ImageReader& reader) {
  std::vector<std::vector<unsigned char>> rows(reader.GetImageHeight());
  for (auto& row : rows) {
    row.resize(static_cast<size_t>(reader.GetImageWidth()) * reader.GetImageSamplesPerPixel());
    if (reader.ReadNextRow(row.data()) == 0) return {};
  }
  return rows;
}

bool Lossless(const std::string& name) {
  return name.find(".jpg") == std::string::npos && name.find(".jpeg") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const char* inputName = kInputNames[in.Byte() % (sizeof kInputNames / sizeof kInputNames[0])];
  const int mode = static_cast<int>(in.Byte() % 8) - 1; // -1 .. 6
  const uint8_t window = in.Byte();
  const int defsize = window >= 252 ? 255 + (window - 252) : window % 14 - 1; // -1 .. 12, 255 .. 258
  const double contrast = in.Byte() / 16.0, difference = in.Byte() / 16.0;
  const double volume = static_cast<int>(in.Byte()) - 128;
  const std::string input = fuzz::InputFile(in.Rest(), in.RestSize(), inputName);

  std::vector<std::vector<unsigned char>> inputRows;
  int width = 0, height = 0, samples = 0;
  {
    std::unique_ptr<dustremoval::ImageReader> reader(dustremoval::TryAllReaderOpen(input.c_str()));
    if (reader) {
      width = reader->GetImageWidth(), height = reader->GetImageHeight();
      samples = reader->GetImageSamplesPerPixel();
      if (int64_t(width) * height > kMaxToolPixels) return 0;
      inputRows = AllRows(*reader);
    }
  }

  const std::string folder = fuzz::EmptyScratchFolder("dust-output");
  std::string output = folder + "/result";
  std::vector<char> inName = fuzz::WritableText(input), outName = fuzz::WritableText(output);
  const int result = doDustRemove(inName.data(), outName.data(), mode, defsize, contrast, difference, volume);
  fuzz::ForgetPrinted();

  fuzz::Require(result >= dustremoval::kDustDone && result <= dustremoval::kDustUnwritableOutput,
                "the result is a documented one");
  const std::vector<std::string> written = fuzz::FilesIn(folder);
  if (result != dustremoval::kDustDone) {
    fuzz::Require(written.empty(), "a failure leaves no output file");
    return 0;
  }
  fuzz::Require(written.size() == 1, "a success leaves exactly one output file");
  fuzz::Require(width > 0, "what succeeds was an image");
  const std::string path = folder + "/" + written[0];
  std::unique_ptr<dustremoval::ImageReader> reader(dustremoval::TryAllReaderOpen(path.c_str()));
  fuzz::Require(reader != nullptr, "the output opens");
  fuzz::Require(reader->GetImageWidth() == width && reader->GetImageHeight() == height,
                "the output has the input's size");
  const bool repairsNothing = mode != 0 && mode != 1 && mode != 2 && mode != 4;
  if (repairsNothing && Lossless(written[0]) && reader->GetImageSamplesPerPixel() == samples &&
      !inputRows.empty())
    fuzz::Require(AllRows(*reader) == inputRows, "a mode that repairs nothing keeps every sample");
  return 0;
}
