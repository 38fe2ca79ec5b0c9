/*
 * Sets up PNM reading and writing on top of the shared codec reader and writer. What is particular
 * to the format is handed to their constructors: a table that turns each file status into a
 * message, and the text for a name that cannot be used. The writer also decides here which colours
 * it accepts and which extension suits them.
 */
#include "redeyeimage/ImageFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using codec::FileStatus;

// The reader takes every variant up to "P8".
constexpr int kHighestPnmType = 8;

// Texts with %s expect the file name, so a changed placeholder must still match what the printing
// code passes.
constexpr codec::StatusText kReaderTexts[] = {
    {FileStatus::CannotOpen, "cannot open file <%s> to read!"},
    {FileStatus::NotFormat, "File <%s>'s header doesn't appear to be a PNM format!"},
    {FileStatus::BadMaximum, "max value in the PNM file <%s> corrupted!"},
    {FileStatus::ImageSize, kImageSizeOutOfRange},
    {FileStatus::NotOpen, "try reading data from an invalid file pointer!"},
    {FileStatus::BeyondImage, "Attempting to read beyond RR_Image data!"},
    {FileStatus::Garbage, "garbage characters in RR_Image data."},
    {FileStatus::ShortRead, "error reading RR_Image data."},
    {FileStatus::Truncated, "RR_Image data appears to be truncated"},
};

// The WriteFailed text expects a row number for its %d, unlike the fixed texts around it.
constexpr codec::StatusText kWriterTexts[] = {
    {FileStatus::AlreadyOpen, "a PNM file is already opened by this RR_ImageWriter!"},
    {FileStatus::EmptyImage, kImageSizeIsZero},
    {FileStatus::CannotOpen, kCannotOpenToWrite},
    {FileStatus::Memory, kNoBufferMemory},
    {FileStatus::HeaderWriteFailed, "failed writing PNM header!"},
    {FileStatus::NotOpen, "attempting writing data to an invalid PNM file!"},
    {FileStatus::BeyondImage, kWriteBeyondImage},
    {FileStatus::WriteFailed, "error occured while writing row %d!"},
    {FileStatus::CloseFailed, kCannotCompleteFile},
};

} // namespace

RR_PNMReader::RR_PNMReader(const char* filename)
    : RR_CodecReader(filename, kReaderTexts, "empty string or stdin cannot be used for PNM input file name!",
                     true),
      file_(kHighestPnmType) {}

RR_PNMWriter::RR_PNMWriter(const char* filename)
    : RR_CodecWriter(filename, kWriterTexts, "empty string or stdout cannot be used for PNM output file name!",
                     codec::ExtensionRule::PnmMap),
      file_(codec::WriteTarget::Beside) {}

// Accepts RGB, GRAY, CMYK and LHC, whose sample counts are 3, 1, 4 and 3; Ovk_UNKNOWN counts 0 and
// is refused.
bool RR_PNMWriter::TakesColor(Ovk_COLOR color) const { return SamplesOfColor(color) != 0; }

// Depends on m_color at the time of the call; every colour but grey gets .ppm.
const char* RR_PNMWriter::Extension() const { return m_color == Ovk_GRAY ? ".pgm" : ".ppm"; }

} // namespace redeyeimage
} // namespace tessal
