/*
 * Reads and writes TIFF files through the shared CodecReader and CodecWriter bases, supplying what
 * is particular to the format: message texts, rules and the codec object file_. Calls go to the
 * bases, except that the reader steps in first to refuse CMYK rows. The writer closes its output
 * when it is destroyed.
 */
#include "noisereduction/ImageFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

using codec::FileStatus;

// Maps each status to its message. Arguments are filled in by position, so a text must match the
// values passed with its status; ReadFailed uses %2$d and %1$d because the line comes first and
// the image second, the reverse of the wording.
constexpr codec::StatusText kReaderTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for TIF input file name!"},
    {FileStatus::CannotOpen, "cannot open TIF file <%s> to read"},
    {FileStatus::BitsPerSample, "unsupported TIFF image with %d bits/sample"},
    {FileStatus::SamplesPerPixel, "unsupported TIFF image with %d samples/pixel"},
    {FileStatus::MissingColorMap, "TIF missing required \"Colormap\" tag!"},
    {FileStatus::YCbCr, "unsupported YCbCr image"},
    {FileStatus::Photometric, "unsupported TIF of PHOTOMETRIC tag %d!"},
    {FileStatus::SeparatePlanes, "unsupported TIFF image with separate sample planes"},
    {FileStatus::Tiled, "unsupported tiled TIFF image"},
    {FileStatus::ImageSize, "image size (%ux%u) out of range"},
    {FileStatus::ShortScanline, "unsupported TIFF image with short scanlines"},
    {FileStatus::Memory, "failed allocating memory of %d bytes"},
    {FileStatus::NotStarted, "attempt to ReadNextRow without calling ReadNextImageInfo"},
    {FileStatus::BeyondImage, "attempt to write line exceeding image height"},
    {FileStatus::ReadFailed, "image %2$d, failed reading line %1$d!"},
    {FileStatus::ColorSpace, "unsupported %d bits/sample"},
    {FileStatus::ImageMemory, "failed allocating memory of %d bytes"},
    {FileStatus::LoadFailed, "error reading line %d"},
};

constexpr codec::StatusText kWriterTexts[] = {
    {FileStatus::EmptyName, "empty string cannot be used for TIF output file name!"},
    {FileStatus::CannotOpen, "cannot open TIFF file <%s> to write"},
    {FileStatus::BitsPerSample, "unsupported %d bits/sample!"},
    {FileStatus::ColorSpace, "unsupported image color space"},
    {FileStatus::NotStarted, "attempt to WriteNextRow without calling WriteNextImageInfo"},
    {FileStatus::WriteFailed, "failed writing line %d"},
    {FileStatus::HeaderWriteFailed, "TIFFWriteDirectory failed"},
    {FileStatus::ImageWriteFailed, "error writing line %d"},
};

codec::TiffReadOptions EveryTiff() {
  codec::TiffReadOptions options;
  options.maxBitsPerSample = 16;
  options.extraSamples = true;
  options.silenceWarnings = true;
  return options;
}

} // namespace

// The base is constructed before the member file_, so it is handed a reference to an object whose
// constructor has not run yet.
NR_TIFReader::NR_TIFReader(const char* fileNamePath)
    : CodecReader(fileNamePath, file_, kReaderTexts, Rules{RowCount::OnSuccess, true}), file_(EveryTiff()) {}

// CMYK files are described but their rows are not delivered.
int NR_TIFReader::ReadNextRow(void* data) {
  // Only a row that is really due gets the CMYK refusal. Before the start or past the last row the
  // call falls through, and the base class deals with it.
  if (m_status == codec::kStateStarted && m_color == Ulx_CMYK && m_next_row < m_height)
    return FailReader(FileStatus::ColorSpace, codec::Numbers(file_.Fields().bitsPerSample));
  return CodecReader::ReadNextRow(data);
}

NR_TIFWriter::NR_TIFWriter(const char* fileNamePath)
    : CodecWriter(fileNamePath, file_, kWriterTexts,
                  Rules{".tif", codec::ExtensionRule::LongNames, true, true, true, false, codec::DensityUnit::Inch}),
      file_(codec::WriteTarget::Beside) {}

// Closing has to happen here and not be left to the base destructor, because file_ is destroyed
// before that one runs.
NR_TIFWriter::~NR_TIFWriter() { CloseOutputFile(); }

} // namespace noisereduction
} // namespace tessal
