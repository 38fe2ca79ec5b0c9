/*
 * Reads and writes bitmap files by filling in what the shared codec reader and writer leave open:
 * the message for each status, the colours accepted and the conversion of resolution. Opening, row
 * counting and closing run in the base classes, which call back into the functions here while a
 * file is being opened.
 */
#include "redeyeimage/ImageFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using codec::FileStatus;

// Resolutions per inch and pixels per metre are 39.0 apart in these files.
constexpr double kPelsPerMeterPerDpi = 39.0;

// A text's placeholders are filled from the detail reported with its status, so the two must agree
// in number and type.
constexpr codec::StatusText kReaderTexts[] = {
    {FileStatus::CannotOpen, "cannot open file <%s>!"},
    {FileStatus::NotFormat, "this file doesn't seem to be a bitmap!"},
    {FileStatus::HeaderSize, "cannot handle bitmap header of %d bytes!"},
    {FileStatus::Compressed, "cannot handle compressed bitmap file"},
    {FileStatus::BitsPerSample, "cannot handle bitmap file with %d bits/pixel!"},
    {FileStatus::ImageSize, kImageSizeOutOfRange},
    {FileStatus::Memory, kNoBufferMemory},
    {FileStatus::NotOpen, "try reading data from an invalid file pointer!"},
    {FileStatus::BeyondImage, kReadBeyondImage},
    {FileStatus::ShortRead, "failed reading row %d"},
};

constexpr codec::StatusText kWriterTexts[] = {
    {FileStatus::ColorSpace, "color representation other than GRAY and RGB cannot be saved as a bitmap!"},
    {FileStatus::AlreadyOpen, "a bitmap file is already opened by this RR_ImageWriter!"},
    {FileStatus::EmptyImage, kImageSizeIsZero},
    {FileStatus::ImageSize, kImageSizeOutOfRange},
    {FileStatus::CannotOpen, kCannotOpenToWrite},
    {FileStatus::Memory, kNoBufferMemory},
    {FileStatus::HeaderWriteFailed, "failed writing bitmap header!"},
    {FileStatus::NotOpen, "attempting writing data to an invalid Bitmap file!"},
    {FileStatus::BeyondImage, kWriteBeyondImage},
    {FileStatus::WriteFailed, "failed writing bitmap data line!"},
    {FileStatus::CloseFailed, kCannotCompleteFile},
};

} // namespace

// The final true makes a row that fails to read count as passed.
RR_BMPReader::RR_BMPReader(const char* filename)
    : RR_CodecReader(filename, kReaderTexts, "empty string cannot be used for BMP input file name!", true) {}

void RR_BMPReader::TakeResolution(const codec::ImageLayout& layout) {
  // Any other unit leaves m_xres and m_yres as they were.
  if (layout.densityUnit != codec::DensityUnit::Metre) return;
  m_xres = static_cast<float>(layout.xDensity / kPelsPerMeterPerDpi);
  m_yres = static_cast<float>(layout.yDensity / kPelsPerMeterPerDpi);
}

RR_BMPWriter::RR_BMPWriter(const char* filename)
    : RR_CodecWriter(filename, kWriterTexts, "empty string cannot be used for BMP output file name!",
                     codec::ExtensionRule::LongNames),
      file_(codec::WriteTarget::Beside, true) {}

// CMYK and LHC are refused here, before a file is created.
bool RR_BMPWriter::TakesColor(Ovk_COLOR color) const { return color == Ovk_RGB || color == Ovk_GRAY; }

void RR_BMPWriter::PutResolution(codec::ImageLayout* layout) const {
  layout->densityUnit = codec::DensityUnit::Metre;
  // The cast drops the fraction: 300 dpi is stored as 11700 and reads back as 300, but 72.5
  // becomes 2827 and reads back as about 72.49.
  layout->xDensity = static_cast<float>(static_cast<int>(m_xres * kPelsPerMeterPerDpi));
  layout->yDensity = static_cast<float>(static_cast<int>(m_yres * kPelsPerMeterPerDpi));
}

} // namespace redeyeimage
} // namespace tessal
