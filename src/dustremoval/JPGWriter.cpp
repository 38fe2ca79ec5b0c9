/*
 * Sets up the JPEG writer: its message texts, the colour spaces it accepts and its naming rule,
 * all handed to CodecImageWriter, which does the opening, writing and closing.
 */
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

constexpr codec::StatusText kTexts[] = {
    {FileStatus::AlreadyOpen, "A JPG file is already opened by this ImageWriter!"},
    {FileStatus::EmptyName, "empty string cannot be used for JPG output file name!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to write!"},
    {FileStatus::LibraryError, "%s"},
    {FileStatus::NotOpen, "attempting writing data to an invalid JPG file!"},
    {FileStatus::WriteFailed, "routine jpeg_write_scanlines failed!"},
};

// LHC and unknown images are refused before a file is opened.
bool TakesColorSpace(Ovk_COLOR_SPACE colorSpace) { return colorSpace == RGB || colorSpace == GRAY || colorSpace == CMYK; }

} // namespace

// The base is built before file_, so it may only keep the reference and not use the codec yet.
JPGWriter::JPGWriter()
    : CodecImageWriter(file_, kTexts, Rules{TakesColorSpace, codec::ExtensionRule::EveryName, ".jpg", 0}),
      file_(codec::WriteTarget::Destination, 100) {}

} // namespace dustremoval
} // namespace tessal
