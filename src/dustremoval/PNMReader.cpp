/*
 * Sets up the PNM reader by giving CodecImageReader a codec reader, the PNM texts and the rules:
 * no resolutions are taken, a failed row still counts as read, and the input is closed after a
 * load.
 */
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

// Malformed, cut-off and unreadable data have separate texts, so the message tells which one
// stopped a row. Each %s is filled with the file name.
constexpr codec::StatusText kTexts[] = {
    {FileStatus::AlreadyOpen, "a PNM file <%s> is already opened by this ImageReader!"},
    {FileStatus::EmptyName, "empty string cannot be used for PNM input file name!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to read!"},
    {FileStatus::NotFormat, "File <%s>'s header doesn't appear to be a PNM format!"},
    {FileStatus::BadMaximum, "max value in the PNM file <%s> corrupted!"},
    {FileStatus::NotStarted, "try reading data from an invalid file pointer!"},
    {FileStatus::BeyondImage, "Attempting to read beyond image data!"},
    {FileStatus::Garbage, "garbage characters in image data."},
    {FileStatus::Truncated, "image data appears to be truncated"},
    {FileStatus::ShortRead, "error reading image data."},
};

} // namespace

// Every variant, "P8" (lightness-hue-chroma codes) included, as bytes.
PNMReader::PNMReader() : CodecImageReader(file_, kTexts, Rules{false, true, false}), file_(8) {}

} // namespace dustremoval
} // namespace tessal
