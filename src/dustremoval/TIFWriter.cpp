#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

constexpr codec::StatusText kTexts[] = {
    {FileStatus::ColorSpace, "unexpected image color space!"},
    {FileStatus::AlreadyOpen, "A TIFF file is already opened by this ImageWriter!"},
    {FileStatus::EmptyImage, "image size (%dx%d) is zero!"},
    {FileStatus::EmptyName, "empty string cannot be used for TIF output file name!"},
    {FileStatus::NameTooLong, "file name with its extension is longer than %d characters!"},
    {FileStatus::CannotOpen, "cannot open TIFF file <%s>!"},
    {FileStatus::NotOpen, "attempting writing data to an invalid TIF file!"},
    {FileStatus::BeyondImage, "number of rows written has already equal to image height!"},
    {FileStatus::WriteFailed, "routine TIFFWriteEncodedStrip failed!"},
    {FileStatus::Incomplete, "TIFF file <%s> closed before its last row: removed!"},
    {FileStatus::CloseFailed, "cannot write file <%s>!"},
};

bool TakesColorSpace(Ovk_COLOR_SPACE colorSpace) { return colorSpace == RGB || colorSpace == GRAY || colorSpace == CMYK; }

} // namespace

TIFWriter::TIFWriter()
    : CodecImageWriter(file_, kTexts, Rules{TakesColorSpace, codec::ExtensionRule::LongNames, ".tif", 0}),
      file_(codec::WriteTarget::Destination, codec::TiffTextTags{"Standard Input", "converted VK file"}) {}

} // namespace dustremoval
} // namespace tessal
