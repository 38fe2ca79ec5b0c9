/*
 * Binds the shared codec reader and writer bases to TIFF files, supplying what differs for this
 * format: message texts keyed by status, the filename complaint, and small hooks. The hooks carry
 * resolution between an image's m_xres and m_yres and the codec layout, and name the color spaces
 * that can be written. Pixel rows are not handled here.
 */
#include "redeyeimage/ImageFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using codec::FileStatus;

// Entries are printf-style formats, so a placeholder must match the argument reported with its
// status: %s for the file name, %d for the offending tag value.
constexpr codec::StatusText kReaderTexts[] = {
    {FileStatus::CannotOpen, "cannot open TIF file <%s>!"},
    {FileStatus::BitsPerSample, "cannot handle TIFF RR_Image with %d bits/sample!"},
    {FileStatus::SamplesPerPixel, "cannot handle TIFF RR_Image with %d samples/pixel!"},
    {FileStatus::MissingColorMap, "TIF missing required \"Colormap\" tag!"},
    {FileStatus::YCbCr, "cannot handle YCbCr RR_Image!"},
    {FileStatus::Photometric, "cannot handle TIF with PHOTOMETRIC tag of %d!"},
    {FileStatus::Tiled, "cannot handle tiled TIFF RR_Image!"},
    {FileStatus::ImageSize, kImageSizeOutOfRange},
    {FileStatus::Memory, kNoBufferMemory},
    {FileStatus::NotOpen, "try reading data from an invalid TIF file!"},
    {FileStatus::BeyondImage, kReadBeyondImage},
    {FileStatus::ReadFailed, "failed reading TIF scanline!"},
};

// Kept apart from the reader's table because shared statuses such as CannotOpen and NotOpen are
// worded differently for output.
constexpr codec::StatusText kWriterTexts[] = {
    {FileStatus::ColorSpace, "unexpected RR_Image color space!"},
    {FileStatus::AlreadyOpen, "A TIFF file is already opened by this RR_ImageWriter!"},
    {FileStatus::EmptyImage, kImageSizeIsZero},
    {FileStatus::CannotOpen, "cannot open TIFF file <%s>!"},
    {FileStatus::Memory, kNoBufferMemory},
    {FileStatus::NotOpen, "attempting writing data to an invalid TIF file!"},
    {FileStatus::BeyondImage, kWriteBeyondImage},
    {FileStatus::WriteFailed, "routine TIFFWriteEncodedStrip failed!"},
    {FileStatus::CloseFailed, kCannotCompleteFile},
};

// What every file of this writer carries besides its pixels.
const codec::TiffTextTags kTextTags = {"Standard Input", "converted VK file"};

} // namespace

RR_TIFReader::RR_TIFReader(const char* filename)
    : RR_CodecReader(filename, kReaderTexts, "empty string or stdin cannot be used for TIF input file name!",
                     false) {}

// Densities are copied without unit conversion, so an xDensity of 300 gives an m_xres of 300.
void RR_TIFReader::TakeResolution(const codec::ImageLayout& layout) {
  m_xres = layout.xDensity;
  m_yres = layout.yDensity;
}

// The base is constructed before file_, so the base constructor must not use file_.
RR_TIFWriter::RR_TIFWriter(const char* filename)
    : RR_CodecWriter(filename, kWriterTexts, "empty string cannot be used for TIF output file name!",
                     codec::ExtensionRule::LongNames),
      file_(codec::WriteTarget::Beside, kTextTags) {}

// Any color space outside these three, such as a lightness-hue-chroma one, yields false.
bool RR_TIFWriter::TakesColor(Ovk_COLOR color) const {
  return color == Ovk_RGB || color == Ovk_GRAY || color == Ovk_CMYK;
}

// The unit is set along with the numbers because m_xres and m_yres count pixels per inch: 300 is
// written as 300 per inch.
void RR_TIFWriter::PutResolution(codec::ImageLayout* layout) const {
  layout->densityUnit = codec::DensityUnit::Inch;
  layout->xDensity = m_xres;
  layout->yDensity = m_yres;
}

} // namespace redeyeimage
} // namespace tessal
