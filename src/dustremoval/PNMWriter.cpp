/*
 * Sets up the PNM writer: its texts, its colour test and a naming rule that picks the extension by
 * colour space, all run by CodecImageWriter.
 */
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

// A failed header write reads the same to the caller as a failed open.
constexpr codec::StatusText kTexts[] = {
    {FileStatus::AlreadyOpen, "a PNM file is already opened by this ImageWriter!"},
    {FileStatus::EmptyName, "empty string cannot be used for PNM output file name!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to write!"},
    {FileStatus::HeaderWriteFailed, "cannot open file <%s> to write!"},
    {FileStatus::NotOpen, "attempting writing data to an invalid PNM file!"},
    {FileStatus::WriteFailed, "error occured while writing row %d!"},
};

// Unlike the JPEG and TIFF writers, this one also takes LHC.
bool TakesColorSpace(Ovk_COLOR_SPACE colorSpace) { return colorSpace != UNKNOWN_COLOR; }

} // namespace

// The null extension makes OpenOutputFile choose ".pgm" or ".ppm".
PNMWriter::PNMWriter()
    : CodecImageWriter(file_, kTexts, Rules{TakesColorSpace, codec::ExtensionRule::PnmMap, nullptr, 0}),
      file_(codec::WriteTarget::Destination) {}

} // namespace dustremoval
} // namespace tessal
