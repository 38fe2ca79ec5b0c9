/*
 * Configures the shared codec reader and writer for BMP: each constructor hands its base the file
 * object, a table of messages keyed by status, and the rules of the format.
 */
#include "noisereduction/ImageFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

using codec::FileStatus;

// The texts are format strings, so a changed conversion must still fit the argument that goes with
// its status.
constexpr codec::StatusText kReaderTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for BMP input file name!"},
    {FileStatus::CannotOpen, "cannot open file <%s>!"},
    {FileStatus::NotFormat, "this file doesn't seem to be a bitmap!"},
    {FileStatus::HeaderSize, "cannot handle bitmap header of %u bytes!"},
    {FileStatus::Compressed, "cannot handle compressed bitmap file"},
    {FileStatus::BitsPerSample, "cannot handle bitmap file with %d bits/pixel!"},
    {FileStatus::Memory, "cannot allocate buffer memory!"},
    {FileStatus::NoMoreImages, "no more image to read!"},
    {FileStatus::NotStarted, "ReadNextImageInfo must be called first!"},
    {FileStatus::BeyondImage, "attempting to read beyond image data!"},
    {FileStatus::ShortRead, "failed reading row %d"},
    {FileStatus::ImageMemory, "failed allocating image memory!"},
    {FileStatus::LoadFailed, "failed reading row %d"},
};

constexpr codec::StatusText kWriterTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for BMP output file name!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to write!"},
    {FileStatus::TooManyImages, "BMP can not take mulple images!"},
    {FileStatus::BitsPerSample, "unsupported %d bits/sample"},
    {FileStatus::ColorSpace, "unsupported color space"},
    {FileStatus::ImageSize, "image size (%dx%d) out of range"},
    {FileStatus::HeaderWriteFailed, "failed writing bitmap header"},
    {FileStatus::NotStarted, "attempt to WriteNextRow without calling WriteNextImageInfo"},
    {FileStatus::WriteFailed, "failed writing bitmap line %d"},
    {FileStatus::ImageWriteFailed, "failed writing bitmap line %d"},
};

} // namespace

NR_BMPReader::NR_BMPReader(const char* fileNamePath)
    : CodecReader(fileNamePath, file_, kReaderTexts, Rules{RowCount::Always, false}) {}

// Bases are constructed before members, so file_ is not yet alive when the base receives it; the
// base constructor may bind it but must not use it.
NR_BMPWriter::NR_BMPWriter(const char* fileNamePath)
    : CodecWriter(fileNamePath, file_, kWriterTexts,
                  Rules{".bmp", codec::ExtensionRule::LongNames, false, false, false, true, codec::DensityUnit::Metre}),
      file_(codec::WriteTarget::Beside, true) {}

// The file is closed here, while file_ still exists: members are destroyed before the base
// destructor runs, so closing it there would come too late.
NR_BMPWriter::~NR_BMPWriter() { CloseOutputFile(); }

} // namespace noisereduction
} // namespace tessal
