#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

constexpr codec::StatusText kTexts[] = {
    {FileStatus::ColorSpace, "unexpected image color space!"},
    {FileStatus::AlreadyOpen, "a PNM file is already opened by this ImageWriter!"},
    {FileStatus::EmptyImage, "image size (%dx%d) is zero!"},
    {FileStatus::EmptyName, "empty string cannot be used for PNM output file name!"},
    {FileStatus::NameTooLong, "file name with its extension is longer than %d characters!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to write!"},
    {FileStatus::HeaderWriteFailed, "cannot open file <%s> to write!"},
    {FileStatus::NotOpen, "attempting writing data to an invalid PNM file!"},
    {FileStatus::BeyondImage, "number of rows written has already equal to image height!"},
    {FileStatus::WriteFailed, "error occured while writing row %d!"},
    {FileStatus::Incomplete, "PNM file <%s> closed before its last row: removed!"},
    {FileStatus::CloseFailed, "cannot write file <%s>!"},
};

bool TakesColorSpace(Ovk_COLOR_SPACE colorSpace) { return colorSpace != UNKNOWN_COLOR; }

} // namespace

PNMWriter::PNMWriter()
    : CodecImageWriter(file_, kTexts, Rules{TakesColorSpace, codec::ExtensionRule::PnmMap, nullptr, 0}),
      file_(codec::WriteTarget::Destination) {}

} // namespace dustremoval
} // namespace tessal
