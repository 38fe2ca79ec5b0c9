/*
 * Connects the DPX codec to the library's common reader and writer classes. Each constructor hands
 * its base the file name, the codec object, a table of message texts and a set of rules. The
 * tables pair each codec status with its DPX wording. The byte-order constants go into the
 * reader's codec object, so they must be initialised before a reader is constructed.
 */
#include "noisereduction/ImageFiles.h"

namespace tessal {
namespace noisereduction {

// Set by the library's static initialisation, before any call.
const uint32_t BIGENDIAN = codec::NativeDpxByteOrder().big;
const uint32_t LITENDIAN = codec::NativeDpxByteOrder().little;
const uint32_t MACHINE_ENDIAN = codec::NativeDpxByteOrder().machine;

namespace {

using codec::FileStatus;

// The placeholders are printf-style, so their number and types must agree with the values supplied
// for that status.
constexpr codec::StatusText kReaderTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for DPX input file name!"},
    {FileStatus::CannotOpen, "cannot open file <%s> to read!"},
    {FileStatus::ShortHeader, "error reading DPX %s"},
    {FileStatus::NotFormat, "not a DPX magic number"},
    {FileStatus::Elements, "cannot handle DPX image with multiple elements!"},
    {FileStatus::BitsPerSample, "cannot handle DPX image with %d bits/sample!"},
    {FileStatus::Packing, "unsupported DPX packing format"},
    {FileStatus::ColorSpace, "unsupported DPX color type"},
    {FileStatus::ImageSize, "image size (%ux%u) out of range"},
    {FileStatus::Memory, "failed allocating memory of %d bytes"},
    {FileStatus::NotStarted, "attempt to ReadNextRow before calling ReadNextImageInfo"},
    {FileStatus::BeyondImage, "attempt to read beyond image data!"},
    {FileStatus::ShortRead, "error reading line %d"},
    {FileStatus::ImageMemory, "failed allocating memory of %d bytes"},
    {FileStatus::LoadFailed, "error reading line %d"},
};

constexpr codec::StatusText kWriterTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for DPX output file name!"},
    {FileStatus::CannotOpen, "cannot open DPXF file <%s> to write"},
    {FileStatus::EmptyImage, "image size (%dx%d) out of range!"},
    {FileStatus::BitsPerSample, "unsupported input with %dbits/sample"},
    {FileStatus::ColorSpace, "unsupported image color space!"},
    {FileStatus::TooManyImages, "DPX does not take mulple images"},
    {FileStatus::ImageSize, "image size (%dx%d) out of range!"},
    {FileStatus::HeaderWriteFailed, "error writing DPX GENERICFILEHEADER"},
    {FileStatus::NotStarted, "attempt to WriteNextRow without calling WriteNextImageInfo"},
    {FileStatus::WriteFailed, "error writing line %d"},
    {FileStatus::ImageWriteFailed, "error writing line %d"},
};

} // namespace

// The base is constructed before file_, so it must not use file_ until this constructor has
// finished.
DPXReader::DPXReader(const char* fileNamePath)
    : CodecReader(fileNamePath, file_, kReaderTexts, Rules{RowCount::OnSuccess, false}),
      file_(codec::DpxByteOrder{BIGENDIAN, LITENDIAN, MACHINE_ENDIAN}) {}

DPXWriter::DPXWriter(const char* fileNamePath)
    : CodecWriter(fileNamePath, file_, kWriterTexts,
                  Rules{".dpx", codec::ExtensionRule::LongNames, false, true, false, false, codec::DensityUnit::None}),
      file_(codec::WriteTarget::Beside, "Tarvex Labs") {}

// Closing has to happen here: file_ is destroyed before the base destructor runs, which would be
// too late to finish the output.
DPXWriter::~DPXWriter() { CloseOutputFile(); }

} // namespace noisereduction
} // namespace tessal
