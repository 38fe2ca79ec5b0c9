/*
 * Configures the shared codec reader for BMP files by giving CodecImageReader a table of failure
 * messages and the format's rules; no pixel is read here.
 */
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

// The texts are printf formats, so a conversion such as %u or %s has to match the argument
// supplied with its status.
constexpr codec::StatusText kTexts[] = {
    {FileStatus::AlreadyOpen, "a BMP file <%s> is already opened by this ImageReader!"},
    {FileStatus::EmptyName, "empty string cannot be used for BMP input file name!"},
    {FileStatus::CannotOpen, "cannot open file <%s>!"},
    {FileStatus::NotFormat, "this file doesn't seem to be a bitmap!"},
    {FileStatus::HeaderSize, "cannot handle bitmap header of %u bytes!"},
    {FileStatus::Compressed, "cannot handle compressed bitmap file"},
    {FileStatus::BitsPerSample, "cannot handle bitmap file with %d bits/pixel!"},
    {FileStatus::Memory, "cannot allocate buffer memory!"},
    {FileStatus::NotStarted, "try reading data from an invalid file pointer!"},
    {FileStatus::ShortRead, "failed reading row %d"},
};

} // namespace

BMPReader::BMPReader() : CodecImageReader(file_, kTexts, Rules{false, true, true}) {}

} // namespace dustremoval
} // namespace tessal
