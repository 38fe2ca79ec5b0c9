/*
 * Runs a codec as a row-by-row reader and builds whole images from it. OpenInputFile starts the
 * file's image and copies its size and colour into the reader; ReadImage then creates the image
 * class for that colour, allocates it and lets Image::LoadImage call ReadNextRow for each row.
 * These steps share m_next_row, the position in the image, which goes back to 0 on a new open and
 * on close. The rules object holds the points in which formats differ.
 */
#include "dustremoval/ImageReader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {

using codec::FileStatus;
using codec::SampleColor;

namespace {

// The texts every reader of the library shares.
constexpr codec::StatusText kSharedTexts[] = {
    {FileStatus::NameTooLong, "file name is longer than %d characters!"},
    {FileStatus::ImageSize, "image size (%dx%d) is out of range!"},
    {FileStatus::BeyondImage, "attempting to read beyond image data!"},
    {FileStatus::NotOpen, "no input file is currently open!"},
    {FileStatus::ImageMemory, "failed allocating image memory!"},
    {FileStatus::LoadFailed, nullptr},
};
constexpr codec::MessageTable kShared(kSharedTexts);

} // namespace

int SamplesOfColorSpace(Ovk_COLOR_SPACE colorSpace) { return codec::SamplesOfColor(SampleColorOf(colorSpace)); }

// The inverse of SampleColorOf. A value that matches no case also ends at UNKNOWN_COLOR, for which
// LoadNewImage builds no image.
Ovk_COLOR_SPACE ColorSpaceOf(SampleColor color) {
  switch (color) {
  case SampleColor::Gray: return GRAY;
  case SampleColor::Rgb: return RGB;
  case SampleColor::Cmyk: return CMYK;
  case SampleColor::Lhc: return LHC;
  case SampleColor::Unknown: break;
  }
  return UNKNOWN_COLOR;
}

SampleColor SampleColorOf(Ovk_COLOR_SPACE colorSpace) {
  switch (colorSpace) {
  case GRAY: return SampleColor::Gray;
  case RGB: return SampleColor::Rgb;
  case CMYK: return SampleColor::Cmyk;
  case LHC: return SampleColor::Lhc;
  case UNKNOWN_COLOR: break;
  }
  return SampleColor::Unknown;
}

ImageReader::ImageReader()
    : m_fileNamePath{}, m_errMesg{}, m_width(0), m_height(0), m_xres(0), m_yres(0), m_samplesPerPixel(0),
      m_next_row(0), m_colorSpace(UNKNOWN_COLOR) {}

ImageReader::~ImageReader() {}

void ImageReader::SetErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_errMesg, sizeof m_errMesg, format, args);
  va_end(args);
}

// The format classes hold their codec as a member, which is constructed after this base, so file
// may be stored here but not called.
CodecImageReader::CodecImageReader(codec::ImageFileReader& file, const codec::MessageTable& texts, Rules rules)
    : file_(file), protocol_(m_fileNamePath, m_errMesg, codec::MessageTable(texts, &kShared)), rules_(rules) {}

int CodecImageReader::OpenInputFile(const char* iFilePath) {
  if (file_.IsOpen()) {
    // Opening the same name again succeeds without rewinding: m_next_row keeps its value. Any
    // other name fails and leaves the open file as it is.
    if (iFilePath != nullptr && std::strcmp(iFilePath, m_fileNamePath) == 0) return 1;
    return protocol_.Fail(FileStatus::AlreadyOpen);
  }
  if (protocol_.RecordName(iFilePath) != FileStatus::Ok) return 0;
  FileStatus status = file_.Open(m_fileNamePath);
  if (status == FileStatus::Ok) status = file_.StartImage(0);
  if (status != FileStatus::Ok) {
    // Detail() is read after the Close, so a codec has to keep its text across it. The size and
    // colour fields keep their earlier values on this path.
    file_.Close();
    return protocol_.Fail(status, file_.Detail());
  }
  const codec::ImageLayout& layout = file_.Layout();
  m_width = layout.width;
  m_height = layout.height;
  m_samplesPerPixel = layout.samplesPerPixel;
  m_colorSpace = ColorSpaceOf(layout.color);
  if (rules_.takesResolution) {
    m_xres = layout.xDensity;
    m_yres = layout.yDensity;
  }
  m_next_row = 0;
  return 1;
}

int CodecImageReader::ReadNextRow(unsigned char* data) {
  if (protocol_.CheckRow(file_.IsOpen(), FileStatus::NotStarted, m_next_row, m_height) != FileStatus::Ok) return 0;
  const FileStatus status = file_.ReadRow(data);
  // When row 98 fails, m_next_row goes to 99 under countsFailedRows and otherwise stays at 98. The
  // next call checks that number, which matters when LoadImage carries on past a failed row near
  // the bottom.
  if (status == FileStatus::Ok || rules_.countsFailedRows) ++m_next_row;
  return status == FileStatus::Ok ? 1 : protocol_.Fail(status, file_.Detail());
}

void CodecImageReader::CloseInputFile() {
  file_.Close();
  m_next_row = 0;
}

Image* CodecImageReader::LoadNewImage() {
  std::unique_ptr<Image> image;
  switch (m_colorSpace) {
  case RGB: image.reset(new (std::nothrow) RGBImage); break;
  case GRAY: image.reset(new (std::nothrow) GRAYImage); break;
  case CMYK: image.reset(new (std::nothrow) CMYKImage); break;
  case LHC: image.reset(new (std::nothrow) LHCImage); break;
  case UNKNOWN_COLOR: return nullptr;
  }
  // A negative size becomes an unsigned value above INT_MAX in the cast, and Image::AllocMemory
  // refuses it. The unique_ptr deletes the image on the early returns below.
  if (image == nullptr ||
      !image->AllocMemory(m_samplesPerPixel, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height))) {
    protocol_.Fail(FileStatus::ImageMemory);
    return nullptr;
  }
  if (!image->LoadImage(this)) {
    protocol_.Fail(FileStatus::LoadFailed);
    return nullptr;
  }
  return image.release();
}

Image* CodecImageReader::ReadImage() {
  if (!file_.IsOpen()) {
    protocol_.Fail(FileStatus::NotOpen);
    return nullptr;
  }
  Image* image = LoadNewImage();
  // A failed load closes the file whatever the rules say. Closing leaves m_xres and m_yres alone,
  // so they can still be copied into the image afterwards.
  if (image == nullptr || !rules_.staysOpenAfterLoad) CloseInputFile();
  if (image != nullptr && rules_.takesResolution) {
    image->SetXResolution(m_xres);
    image->SetYResolution(m_yres);
  }
  return image;
}

} // namespace dustremoval
} // namespace tessal
