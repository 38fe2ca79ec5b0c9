#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

constexpr codec::StatusText kTexts[] = {
    {FileStatus::ColorSpace, "unexpected image color space!"},
    {FileStatus::AlreadyOpen, "A JPG file is already opened by this ImageWriter!"},
    {FileStatus::EmptyImage, "image size (%dx%d) is zero!"},
    {FileStatus::EmptyName, "empty string cannot be used for JPG output file name!"},
    {FileStatus::NameTooLong, "file name with its extension is longer than %d characters!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to write!"},
    {FileStatus::LibraryError, "%s"},
    {FileStatus::NotOpen, "attempting writing data to an invalid JPG file!"},
    {FileStatus::BeyondImage, "number of rows written has already equal to image height!"},
    {FileStatus::WriteFailed, "routine jpeg_write_scanlines failed!"},
    {FileStatus::CloseFailed, "cannot write file <%s>!"},
};

bool TakesColorSpace(Ovk_COLOR_SPACE colorSpace) { return colorSpace == RGB || colorSpace == GRAY || colorSpace == CMYK; }

} // namespace

JPGWriter::JPGWriter()
    : CodecImageWriter(file_, kTexts, Rules{TakesColorSpace, codec::ExtensionRule::EveryName, ".jpg", 0}),
      file_(codec::WriteTarget::Destination, 100) {}

} // namespace dustremoval
} // namespace tessal
