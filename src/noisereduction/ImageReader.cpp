/*
 * Picks a reader for an image file by trying one format after another, then drives a codec reader
 * through open, start image and read rows. m_status steers the calls: ReadNextImageInfo opens the
 * file when needed and starts image m_next_image, and ReadNextRow needs a started image. The
 * layout the codec reports is turned into the library's colours and pixels per inch. A new failure
 * goes through protocol_, which holds the name and message fields, and the call returns 0; a
 * failed reader stays failed until CloseInputFile resets it.
 */
#include <cstring>
#include <memory>
#include <new>

#include "codec/ImageLimits.h"
#include "noisereduction/ImageFiles.h"

namespace tessal {
namespace noisereduction {

using codec::FileStatus;

namespace {

// The texts every reader of the library shares.
constexpr codec::StatusText kSharedTexts[] = {
    {FileStatus::NameTooLong, "file name is longer than %d characters"},
    {FileStatus::ImageSize, "image size (%dx%d) out of range"},
    {FileStatus::NoMoreImages, "no more image to read"},
};
constexpr codec::MessageTable kShared(kSharedTexts);

Ulx_COLOR ColorOf(codec::SampleColor color) {
  switch (color) {
  case codec::SampleColor::Gray: return Ulx_GRAY;
  case codec::SampleColor::Rgb: return Ulx_RGB;
  case codec::SampleColor::Cmyk: return Ulx_CMYK;
  default: return Ulx_UNKNOWN;
  }
}

// Pixels per inch from a density: centimetres x 2.54; metres / 39.0, the
// factor the library's bitmaps use both ways; inches, and densities without
// a unit, as they stand.
float PixelsPerInch(codec::DensityUnit unit, float density) {
  // 100 per centimetre gives 254 per inch, and 3900 per metre gives 3900 / 39.0 = 100.
  switch (unit) {
  case codec::DensityUnit::Centimetre: return static_cast<float>(density * 2.54);
  case codec::DensityUnit::Metre: return static_cast<float>(density / 39.0);
  default: return density;
  }
}

// Failures that concern one row carry its number (and the image's).
bool IsRowFailure(FileStatus status) {
  return status == FileStatus::ReadFailed || status == FileStatus::ShortRead || status == FileStatus::Garbage ||
         status == FileStatus::Truncated;
}

template <class Reader>
NR_ImageReader* OpenWith(const char* fileNamePath) {
  // A reader that refuses the file is deleted here together with its message, which is why
  // CreateReader is silent. release() hands an open one to the caller, who then owns it.
  std::unique_ptr<NR_ImageReader> reader(new (std::nothrow) Reader(fileNamePath));
  if (reader != nullptr && reader->OpenInputFile()) return reader.release();
  return nullptr;
}

} // namespace

NR_ImageReader::NR_ImageReader(const char* fileNamePath)
    : m_color(Ulx_UNKNOWN), m_fileNamePath{}, m_errMesg{}, m_nImages(0), m_next_image(0), m_next_row(0),
      m_width(0), m_height(0), m_xres(0), m_yres(0), m_samplesPerPixel(0), m_bitsPerSample(0),
      m_status(codec::kStateClosed), m_nameStatus(FileStatus::Ok) {
  // A constructor has no result to return, so an unusable path is only noted in m_nameStatus;
  // OpenInputFile turns it into a failure before the codec sees a name.
  if (codec::IsEmptyName(fileNamePath))
    m_nameStatus = FileStatus::EmptyName;
  else if (!codec::CopyName(m_fileNamePath, sizeof m_fileNamePath, fileNamePath))
    m_nameStatus = FileStatus::NameTooLong;
}

NR_ImageReader::~NR_ImageReader() { m_status = codec::kStateClosed; }

NR_ImageReader* NR_ImageReader::CreateReader(const char* fileNamePath) {
  if (NR_ImageReader* reader = OpenWith<NR_TIFReader>(fileNamePath)) return reader;
  if (NR_ImageReader* reader = OpenWith<NR_JPGReader>(fileNamePath)) return reader;
  if (NR_ImageReader* reader = OpenWith<NR_PNMReader>(fileNamePath)) return reader;
  if (NR_ImageReader* reader = OpenWith<NR_BMPReader>(fileNamePath)) return reader;
  return OpenWith<DPXReader>(fileNamePath);
}

// `file` is a member of the derived class and is not constructed yet at this point. Only its
// reference may be stored here; calling it from this constructor would use an object that does not
// exist.
CodecReader::CodecReader(const char* fileNamePath, codec::ImageFileReader& file, const codec::MessageTable& texts,
                         Rules rules)
    : NR_ImageReader(fileNamePath), reader_(file),
      protocol_(m_fileNamePath, m_errMesg, codec::MessageTable(texts, &kShared)), rules_(rules) {}

int CodecReader::FailReader(FileStatus status, const codec::StatusDetail& detail) {
  // Closing comes first because CloseInputFile sets m_status to closed; the other way round the
  // failure would be lost and the next call would reopen the file.
  CloseInputFile();
  m_status = codec::kStateFailed;
  return protocol_.Fail(status, detail);
}

int CodecReader::OpenInputFile() {
  // Opening twice is harmless: an open or started file is kept with its position. A failed reader
  // refuses without touching its message.
  if (m_status == codec::kStateOpen || m_status == codec::kStateStarted) return 1;
  if (m_status == codec::kStateFailed) return 0;
  if (m_nameStatus != FileStatus::Ok)
    return FailReader(m_nameStatus, codec::Numbers(static_cast<long long>(sizeof m_fileNamePath) - 1));
  const FileStatus status = reader_.Open(m_fileNamePath);
  if (status != FileStatus::Ok) return FailReader(status, reader_.Detail());
  m_nImages = reader_.Images();
  m_next_image = 0;
  m_next_row = 0;
  m_status = codec::kStateOpen;
  return 1;
}

int CodecReader::ReadNextImageInfo(int& width, int& height, int& samplesPerPixel, int& bitsPerSample,
                                   Ulx_COLOR& color, float& xres, float& yres) {
  if (m_status == codec::kStateFailed) return 0;
  if (m_status == codec::kStateClosed && !OpenInputFile()) return 0;
  // Asking past the last image also fails the reader, so further calls return 0 at once. A file of
  // 2 images is refused when m_next_image is 2.
  if (m_next_image >= m_nImages) {
    m_status = codec::kStateFailed;
    return protocol_.Fail(FileStatus::NoMoreImages);
  }
  // The codec counts images from 0. The counter goes up only after a successful start, so while
  // image 0 is being read m_next_image is 1, the number the row messages show.
  const FileStatus status = reader_.StartImage(m_next_image);
  if (status != FileStatus::Ok) return FailReader(status, reader_.Detail());
  const codec::ImageLayout& layout = reader_.Layout();
  m_width = width = layout.width;
  m_height = height = layout.height;
  m_samplesPerPixel = samplesPerPixel = layout.samplesPerPixel;
  m_bitsPerSample = bitsPerSample = layout.bitsPerSample;
  m_color = color = ColorOf(layout.color);
  m_xres = xres = PixelsPerInch(layout.densityUnit, layout.xDensity);
  m_yres = yres = PixelsPerInch(layout.densityUnit, layout.yDensity);
  ++m_next_image;
  m_next_row = 0;
  m_status = codec::kStateStarted;
  return 1;
}

int CodecReader::ReadNextRow(void* data) {
  // The state and the row count are checked before the codec is called, so a refused call leaves
  // the position as it was.
  if (protocol_.CheckRow(m_status == codec::kStateStarted, FileStatus::NotStarted, m_next_row, m_height) !=
      FileStatus::Ok)
    return 0;
  const bool first = rules_.rowCount == RowCount::BeforeReading;
  // `row` is the number for the message. When the third row fails, BeforeReading has already
  // raised m_next_row from 2 to 3 and reports 3; the other rules report 2. Afterwards Always moves
  // on to 3, while OnSuccess stays at 2.
  const int row = first ? ++m_next_row : m_next_row;
  lastRow_ = reader_.ReadRow(data);
  if (!first && (lastRow_ == FileStatus::Ok || rules_.rowCount == RowCount::Always)) ++m_next_row;
  if (lastRow_ == FileStatus::Ok) return 1;
  // The detail is collected before FailReader closes the codec reader.
  const codec::StatusDetail detail = IsRowFailure(lastRow_) ? codec::Numbers(row, m_next_image) : reader_.Detail();
  if (rules_.rowFailureEndsImage) return FailReader(lastRow_, detail);
  return protocol_.Fail(lastRow_, detail);
}

int CodecReader::ReadNextImage(void** data, int& width, int& height, int& samplesPerPixel, int& bitsPerSample,
                               Ulx_COLOR& color, float& xres, float& yres) {
  *data = nullptr;
  // This call and ReadNextRow below are virtual, so a format's own override takes part in reading
  // a whole image too.
  if (!ReadNextImageInfo(width, height, samplesPerPixel, bitsPerSample, color, xres, yres)) return 0;
  size_t bytes = 0;
  // Rows are packed without padding: 1000 x 500 RGB pixels of 16 bits take 1000 x 500 x 6 =
  // 3,000,000 bytes, and dividing by the height gives rows of 6000.
  const bool sized = codec::ImageBytes(width, height, samplesPerPixel * (bitsPerSample / 8), &bytes);
  unsigned char* pixels = sized ? new (std::nothrow) unsigned char[bytes] : nullptr;
  if (pixels == nullptr) return FailReader(FileStatus::ImageMemory, codec::Numbers(static_cast<long long>(bytes)));
  const size_t rowBytes = bytes / static_cast<size_t>(height);
  for (int y = 0; y < height; ++y)
    if (!ReadNextRow(pixels + static_cast<size_t>(y) * rowBytes)) {
      delete[] pixels;
      // The text for the whole image replaces the one the row left, with the row counted from 0.
      // The buffer is already released and *data is still null, so the caller has nothing to free.
      return FailReader(FileStatus::LoadFailed, codec::Numbers(y));
    }
  *data = pixels;
  return 1;
}

void CodecReader::CloseInputFile() {
  // Resets a failed reader as well, so the same object can open its file again from the first
  // image.
  reader_.Close();
  m_status = codec::kStateClosed;
  m_next_image = 0;
  m_next_row = 0;
}

} // namespace noisereduction
} // namespace tessal
