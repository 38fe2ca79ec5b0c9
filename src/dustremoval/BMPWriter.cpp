/*
 * Configures the shared codec writer for bitmaps by giving CodecImageWriter a message table, a
 * colour-space test, the .bmp extension and a fixed resolution.
 */
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

constexpr codec::StatusText kTexts[] = {
    {FileStatus::ColorSpace, "color representation other than GRAY and RGB cannot be saved as a bitmap!"},
    {FileStatus::AlreadyOpen, "a bitmap file is already opened by this ImageWriter!"},
    {FileStatus::EmptyName, "empty string cannot be used for BMP output file name!"},
    {FileStatus::ImageSize, "image size (%dx%d) is out of range!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to write!"},
    {FileStatus::Memory, "cannot allocate buffer memory!"},
    {FileStatus::HeaderWriteFailed, "failed writing bitmap header!"},
    {FileStatus::NotOpen, "attempting writing data to an invalid Bitmap file!"},
    {FileStatus::WriteFailed, "failed writing bitmap data line!"},
};

// CMYK and LHC images fail this test and have to be converted, for example with convert_to_RGB,
// before they can be saved as bitmaps.
bool TakesColorSpace(Ovk_COLOR_SPACE colorSpace) { return colorSpace == RGB || colorSpace == GRAY; }

// The pixels per metre every bitmap of this library declares.
constexpr float kPelsPerMeter = 2925;

} // namespace

// The base is constructed before the member file_, so its constructor can only bind to file_, not
// use it.
BMPWriter::BMPWriter()
    : CodecImageWriter(file_, kTexts, Rules{TakesColorSpace, codec::ExtensionRule::EveryName, ".bmp", kPelsPerMeter}),
      file_(codec::WriteTarget::Destination, false) {}

} // namespace dustremoval
} // namespace tessal
