#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

constexpr codec::StatusText kTexts[] = {
    {FileStatus::AlreadyOpen, "a JPG file <%s> is already opened by this ImageReader!"},
    {FileStatus::EmptyName, "empty string cannot be used for JPG input file name!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to read!"},
    {FileStatus::LibraryError, "%s"},
    {FileStatus::ColorSpace, "color space unspecified!"},
    {FileStatus::NotStarted, "try reading data from an invalid JPG file!"},
    {FileStatus::ReadFailed, "failed reading JPG scanline!"},
    {FileStatus::ImageMemory, "failed allocating memory for image data!"},
    {FileStatus::LoadFailed, "failed loading image data!"},
};

} // namespace

// libjpeg's own texts reach the standard error stream. A file that ends
// before its image data fails the first row libjpeg would pad, so a repair
// is never made of, nor written over, made-up rows.
JPGReader::JPGReader()
    : CodecImageReader(file_, kTexts, Rules{false, false, false}),
      file_(true, codec::JpegReadFile::EarlyEnd::Fails) {}

} // namespace dustremoval
} // namespace tessal
