/*
 * Sets the shared reader and writer up for JPEG files: the message texts, the rules and the codec
 * objects. Reading and writing follow the common sequence, except that asking for image
 * information while an image is started compares the description and does not read on.
 */
#include "noisereduction/ImageFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

using codec::FileStatus;

constexpr codec::StatusText kReaderTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for JPG input file name"},
    {FileStatus::CannotOpen, "cannot open file <%s> to read"},
    {FileStatus::LibraryError, "%s"},
    {FileStatus::ColorSpace, "unsupported color space"},
    {FileStatus::NotStarted, "attempt to ReadNextRow without calling ReadNextImageInfo"},
    {FileStatus::BeyondImage, "attempting to read beyond image data"},
    {FileStatus::ReadFailed, "failed reading line %d"},
    {FileStatus::ImageMemory, "failed allocating memory of %d bytes"},
    {FileStatus::LoadFailed, "failed reading row %d"},
};

constexpr codec::StatusText kWriterTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for JPG output file name!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to write"},
    {FileStatus::TooManyImages, "JPEG can not take mulple images"},
    {FileStatus::BitsPerSample, "this JPEGLIB compilation does not support %d bits/sample"},
    {FileStatus::ColorSpace, "unsupported color space"},
    {FileStatus::LibraryError, "%s"},
    {FileStatus::Memory, "failed allocating working memory of %d bytes"},
    {FileStatus::NotStarted, "attempt to WriteNextRow without calling WriteNextImageInfo"},
    {FileStatus::WriteFailed, "failed writing line %d"},
    {FileStatus::ImageWriteFailed, "error writing image at row %d"},
};

} // namespace

// libjpeg's texts become the message; nothing is printed.
NR_JPGReader::NR_JPGReader(const char* fileNamePath)
    : CodecReader(fileNamePath, file_, kReaderTexts, Rules{RowCount::OnSuccess, false}), file_(false) {}

// While an image is started a further call does not advance: it tells
// whether the description is the current one.
int NR_JPGReader::ReadNextImageInfo(int& width, int& height, int& samplesPerPixel, int& bitsPerSample,
                                    Ulx_COLOR& color, float& xres, float& yres) {
  // The arguments are inputs here and are not changed, so the caller passes back what the first
  // call delivered. For a started 640 x 480 image a width of 641 returns 0. Sample count and
  // resolutions are not compared.
  if (m_status == codec::kStateStarted)
    return width == m_width && height == m_height && color == m_color && bitsPerSample == m_bitsPerSample;
  return CodecReader::ReadNextImageInfo(width, height, samplesPerPixel, bitsPerSample, color, xres, yres);
}

NR_JPGWriter::NR_JPGWriter(const char* fileNamePath)
    : CodecWriter(fileNamePath, file_, kWriterTexts,
                  Rules{".jpg", codec::ExtensionRule::LongNames, false, false, true, true, codec::DensityUnit::None}),
      file_(codec::WriteTarget::Beside, 100) {}

// file_ still exists while this body runs. A destructor returns nothing, so whether the file was
// completed must be taken from the result of the last WriteNextRow.
NR_JPGWriter::~NR_JPGWriter() { CloseOutputFile(); }

} // namespace noisereduction
} // namespace tessal
