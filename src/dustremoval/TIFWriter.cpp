/*
 * Sets up the TIFF writer: its texts, accepted colour spaces, naming rule and two text tags, with
 * the protocol itself left to CodecImageWriter.
 */
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

constexpr codec::StatusText kTexts[] = {
    {FileStatus::AlreadyOpen, "A TIFF file is already opened by this ImageWriter!"},
    {FileStatus::EmptyName, "empty string cannot be used for TIF output file name!"},
    {FileStatus::CannotOpen, "cannot open TIFF file <%s>!"},
    {FileStatus::NotOpen, "attempting writing data to an invalid TIF file!"},
    {FileStatus::WriteFailed, "routine TIFFWriteEncodedStrip failed!"},
};

// LHC and unknown images are turned away before the name is recorded.
bool TakesColorSpace(Ovk_COLOR_SPACE colorSpace) { return colorSpace == RGB || colorSpace == GRAY || colorSpace == CMYK; }

} // namespace

// The base receives file_ before it is constructed and may only store the reference.
TIFWriter::TIFWriter()
    : CodecImageWriter(file_, kTexts, Rules{TakesColorSpace, codec::ExtensionRule::LongNames, ".tif", 0}),
      file_(codec::WriteTarget::Destination, codec::TiffTextTags{"Standard Input", "converted VK file"}) {}

} // namespace dustremoval
} // namespace tessal
