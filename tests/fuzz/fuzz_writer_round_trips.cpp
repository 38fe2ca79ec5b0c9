// The writers of the noise library (TIFF, PNM, BMP, and DPX of 10-bit
// samples) and of the dust library (TIFF, PNM, BMP) on fuzzed sides, colours, depths,
// resolutions and pixels, each file read back through its library's
// readers. Besides the sanitizers: a writer that refuses or fails leaves no
// file; a written file opens with the size written, and when it reads back
// in the layout written (and not as CMYK, whose rows the noise library's
// readers refuse), with every sample written; nothing is printed on
// standard output.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "common/RefCount.h"
#include "dustremoval/ImageFiles.h"
#include "dustremoval/ImageReader.h"
#include "noisereduction/ImageFiles.h"

using namespace tessal;

namespace {

using Rows = std::vector<std::vector<uint8_t>>;

struct Picture {
  int width = 0, height = 0, samples = 0, bits = 8;
  float xres = 72, yres = 72;
  Rows rows;
};

Picture PictureFrom(fuzz::Taker& in) {
  Picture p;
  const uint8_t shape = in.Byte();
  p.samples = (shape & 1) ? 3 : 1;
  if ((shape & 6) == 6) p.samples = 4;
  p.bits = (shape & 8) ? 16 : 8;
  p.width = 1 + in.Byte() % 40;
  p.height = 1 + in.Byte() % 40;
  p.xres = static_cast<float>(in.Byte() + 1);
  p.yres = (shape & 0x10) ? p.xres : static_cast<float>(in.Byte() + 1);
  size_t at = 0;
  p.rows.resize(p.height);
  for (auto& row : p.rows) {
    row.resize(static_cast<size_t>(p.width) * p.samples * (p.bits / 8));
    for (auto& b : row) {
      b = in.RestSize() > 0 ? in.Rest()[at % in.RestSize()] : static_cast<uint8_t>(at * 7);
      ++at;
    }
  }
  return p;
}

noisereduction::Ulx_COLOR NoiseColor(int samples) {
  return samples == 1 ? noisereduction::Ulx_GRAY : samples == 3 ? noisereduction::Ulx_RGB : noisereduction::Ulx_CMYK;
}

void CheckNoFileLeft(const std::string& folder, const char* what) {
  fuzz::Require(fuzz::FilesIn(folder).empty(), what);
}

// `exact`: the format holds every sample as it is (DPX keeps 10 bits).
template <class Writer>
void NoiseRoundTrip(const Picture& p, const std::string& folder, bool exact = true) {
  const std::string name = folder + "/written";
  std::string written;
  bool complete = false;
  {
    common::SP<noisereduction::NR_ImageWriter> writer;
    writer = new Writer(name.c_str());
    complete = writer->WriteNextImageInfo(p.width, p.height, p.bits, NoiseColor(p.samples), p.xres, p.yres) != 0;
    for (int y = 0; y < p.height && complete; ++y)
      complete = writer->WriteNextRow(const_cast<uint8_t*>(p.rows[y].data())) != 0;
    written = writer->GetOutputFileName();
    if (!complete) writer->CloseOutputFile();
  }
  if (!complete) return CheckNoFileLeft(folder, "a refused or failed write leaves no file");
  common::SP<noisereduction::NR_ImageReader> reader;
  reader = noisereduction::NR_ImageReader::CreateReader(written.c_str());
  fuzz::Require(reader != nullptr, "a written file opens");
  int width = 0, height = 0, samples = 0, bits = 0;
  noisereduction::Ulx_COLOR color = noisereduction::Ulx_UNKNOWN;
  float xres = 0, yres = 0;
  fuzz::Require(reader->ReadNextImageInfo(width, height, samples, bits, color, xres, yres) != 0,
                "a written file describes its image");
  fuzz::Require(width == p.width && height == p.height, "a written file has the size written");
  // The noise library's readers describe CMYK images but deliver no rows.
  if (exact && samples == p.samples && bits == p.bits && color == NoiseColor(p.samples) &&
      color != noisereduction::Ulx_CMYK) {
    std::vector<uint8_t> row(p.rows[0].size());
    for (int y = 0; y < height; ++y) {
      fuzz::Require(reader->ReadNextRow(row.data()) != 0, "a written row reads back");
      fuzz::Require(row == p.rows[y], "a written row reads back as written");
    }
  }
  reader->CloseInputFile();
}

template <class Writer>
void DustRoundTrip(const Picture& p, const std::string& folder) {
  if (p.bits != 8) return; // the dust library's images are 8-bit
  const std::string name = folder + "/written";
  const dustremoval::Ovk_COLOR_SPACE space =
      p.samples == 1 ? dustremoval::GRAY : p.samples == 3 ? dustremoval::RGB : dustremoval::CMYK;
  Writer writer;
  writer.SetImageWidth(p.width);
  writer.SetImageHeight(p.height);
  writer.SetXResolution(p.xres);
  writer.SetYResolution(p.yres);
  bool complete = writer.OpenOutputFile(name.c_str(), space) != 0;
  for (int y = 0; y < p.height && complete; ++y)
    complete = writer.WriteNextRow(const_cast<uint8_t*>(p.rows[y].data())) != 0;
  writer.CloseOutputFile();
  complete = complete && writer.GetErrorMessage()[0] == '\0';
  if (!complete) return CheckNoFileLeft(folder, "a refused or failed write leaves no file");
  const std::string written = writer.GetOutputFileName();
  std::unique_ptr<dustremoval::ImageReader> reader(dustremoval::TryAllReaderOpen(written.c_str()));
  fuzz::Require(reader != nullptr, "a written file opens");
  fuzz::Require(reader->GetImageWidth() == p.width && reader->GetImageHeight() == p.height,
                "a written file has the size written");
  if (reader->GetImageSamplesPerPixel() == p.samples) {
    std::vector<uint8_t> row(p.rows[0].size());
    for (int y = 0; y < p.height; ++y) {
      fuzz::Require(reader->ReadNextRow(row.data()) != 0, "a written row reads back");
      fuzz::Require(row == p.rows[y], "a written row reads back as written");
    }
  }
  reader->CloseInputFile();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const int writer = in.Byte() % 7;
  const Picture picture = PictureFrom(in);
  const std::string folder = fuzz::EmptyScratchFolder("written");
  switch (writer) {
  case 0: NoiseRoundTrip<noisereduction::NR_TIFWriter>(picture, folder); break;
  case 1: NoiseRoundTrip<noisereduction::NR_PNMWriter>(picture, folder); break;
  case 2: NoiseRoundTrip<noisereduction::NR_BMPWriter>(picture, folder); break;
  case 3: NoiseRoundTrip<noisereduction::DPXWriter>(picture, folder, false); break;
  case 4: DustRoundTrip<dustremoval::TIFWriter>(picture, folder); break;
  case 5: DustRoundTrip<dustremoval::PNMWriter>(picture, folder); break;
  default: DustRoundTrip<dustremoval::BMPWriter>(picture, folder); break;
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
