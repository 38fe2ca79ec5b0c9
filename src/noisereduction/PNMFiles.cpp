/*
 * Binds the shared codec reader and writer to PNM files: two tables turn status codes into PNM
 * message texts, and the constructors hand the base classes the file object, its table and a set
 * of rules. Row reading runs through CodecReader, and ReadNextRow here only rewords one error
 * afterwards. The writer closes its output when destroyed.
 */
#include <cstdio>

#include "noisereduction/ImageFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

using codec::FileStatus;

// Row messages count rows from 1.
constexpr codec::StatusText kReaderTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for PNM input file name"},
    {FileStatus::CannotOpen, "cannot open file <%s> to read"},
    {FileStatus::NotFormat, "not a PNM file"},
    {FileStatus::BadMaximum, "max value in the PNM file <%s> corrupted"},
    {FileStatus::NotStarted, "attempt to ReadNextRow before calling ReadNextImageInfo"},
    {FileStatus::BeyondImage, "attempt to read beyond image data!"},
    {FileStatus::Garbage, "garbage characters in line %d"},
    {FileStatus::Truncated, "image data appears to be truncated"},
    {FileStatus::ShortRead, "error reading line %d"},
    {FileStatus::ImageMemory, "failed allocating image memory!"},
    {FileStatus::LoadFailed, "error reading line %d"},
};

// A failed row has two entries, WriteFailed and ImageWriteFailed, whose texts differ only in the
// exclamation mark.
constexpr codec::StatusText kWriterTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for PNM output file name"},
    {FileStatus::CannotOpen, "cannot open file <%s> to write"},
    {FileStatus::TooManyImages, "PNM does not take mulple images"},
    {FileStatus::BitsPerSample, "unsupported %d bits/sample"},
    {FileStatus::ColorSpace, "unsupported color space"},
    {FileStatus::HeaderWriteFailed, "cannot write the header of <%s>"},
    {FileStatus::NotStarted, "WriteNextImageInfo must be called first"},
    {FileStatus::WriteFailed, "error writing row %d!"},
    {FileStatus::ImageWriteFailed, "error writing row %d"},
};

} // namespace

// Bases are constructed before members whatever the order written here, so CodecReader receives a
// reference to a file_ that does not exist yet: its constructor may bind it but not use it.
NR_PNMReader::NR_PNMReader(const char* fileNamePath)
    : CodecReader(fileNamePath, file_, kReaderTexts, Rules{RowCount::BeforeReading, false}), file_(7) {}

// Stray characters in a plain bitmap are not counted by line.
int NR_PNMReader::ReadNextRow(void* data) {
  const int result = CodecReader::ReadNextRow(data);
  // Tested after the base call so that this text is the one left in m_errMesg; the result itself
  // passes through unchanged.
  if (result == 0 && lastRow_ == FileStatus::Garbage && file_.Header().type == 1)
    std::snprintf(m_errMesg, sizeof m_errMesg, "%s", "garbage characters in image data");
  return result;
}

NR_PNMWriter::NR_PNMWriter(const char* fileNamePath)
    : CodecWriter(fileNamePath, file_, kWriterTexts,
                  Rules{nullptr, codec::ExtensionRule::PnmMap, false, false, true, true, codec::DensityUnit::None}),
      file_(codec::WriteTarget::Beside) {}

// Closed here because file_ is destroyed before the base destructor runs.
NR_PNMWriter::~NR_PNMWriter() { CloseOutputFile(); }

} // namespace noisereduction
} // namespace tessal
