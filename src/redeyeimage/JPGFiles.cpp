/*
 * Fits the generic codec reader and writer to JPEG. Each constructor hands its base class a table
 * of messages and the text for an unusable name, and the writer adds the colours it accepts.
 */
#include "redeyeimage/ImageFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using codec::FileStatus;

// Pairs codec statuses with the reader's messages. LibraryError is a bare %s, so its whole text
// comes from the argument supplied with it.
constexpr codec::StatusText kReaderTexts[] = {
    {FileStatus::CannotOpen, "cannot open file <%s> to read!"},
    {FileStatus::LibraryError, "%s"},
    {FileStatus::ColorSpace, "color space unspecified!"},
    {FileStatus::ImageSize, kImageSizeOutOfRange},
    {FileStatus::NotOpen, "try reading data from an invalid JPG file!"},
    {FileStatus::BeyondImage, kReadBeyondImage},
    {FileStatus::ReadFailed, "failed reading JPG scanline!"},
};

// Entries that take an argument must keep their conversion, since the text serves as a printf
// format.
constexpr codec::StatusText kWriterTexts[] = {
    {FileStatus::ColorSpace, "unexpected RR_Image color space!"},
    {FileStatus::AlreadyOpen, "A JPG file is already opened by this RR_ImageWriter!"},
    {FileStatus::EmptyImage, kImageSizeIsZero},
    {FileStatus::CannotOpen, kCannotOpenToWrite},
    {FileStatus::LibraryError, "%s"},
    {FileStatus::Memory, kNoBufferMemory},
    {FileStatus::NotOpen, "attempting writing data to an invalid JPG file!"},
    {FileStatus::BeyondImage, kWriteBeyondImage},
    {FileStatus::WriteFailed, "routine jpeg_write_scanlines failed!"},
    {FileStatus::CloseFailed, kCannotCompleteFile},
};

} // namespace

RR_JPGReader::RR_JPGReader(const char* filename)
    : RR_CodecReader(filename, kReaderTexts, "empty string or stdin cannot be used for JPG input file name!",
                     false),
      file_(true) {}

RR_JPGWriter::RR_JPGWriter(const char* filename)
    : RR_CodecWriter(filename, kWriterTexts, "empty string or stdout cannot be used for JPG output file name!",
                     codec::ExtensionRule::LongNames),
      file_(codec::WriteTarget::Beside, 100) {}

// A colour space outside these three, such as Ovk_LHC, is refused.
bool RR_JPGWriter::TakesColor(Ovk_COLOR color) const {
  return color == Ovk_RGB || color == Ovk_GRAY || color == Ovk_CMYK;
}

} // namespace redeyeimage
} // namespace tessal
