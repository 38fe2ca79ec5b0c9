/*
 * Sets up the TIFF reader, whose opening, row reading and loading are done by CodecImageReader
 * over the codec's file object. Most of its texts name a TIFF layout that the reader refuses.
 */
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using codec::FileStatus;

// The placeholders must fit the details the codec reports: %d for a tag's value, %ux%u for the
// unsigned image size, %s for the file name.
constexpr codec::StatusText kTexts[] = {
    {FileStatus::AlreadyOpen, "a TIF file <%s> is already opened by this ImageReader!"},
    {FileStatus::EmptyName, "empty string cannot be used for TIF input file name!"},
    {FileStatus::CannotOpen, "cannot open TIF file <%s>!"},
    {FileStatus::BitsPerSample, "cannot handle TIFF image with %d bits/sample!"},
    {FileStatus::SamplesPerPixel, "cannot handle TIFF image with %d samples/pixel!"},
    {FileStatus::MissingColorMap, "TIF missing required \"Colormap\" tag!"},
    {FileStatus::YCbCr, "cannot handle YCbCr image!"},
    {FileStatus::Photometric, "cannot handle TIF with PHOTOMETRIC tag of %d!"},
    {FileStatus::SeparatePlanes, "cannot handle TIFF image with separate sample planes!"},
    {FileStatus::Tiled, "cannot handle tiled TIFF image!"},
    {FileStatus::ImageSize, "image size (%ux%u) is out of range!"},
    {FileStatus::ShortScanline, "cannot handle TIFF image with short scanlines!"},
    {FileStatus::NoMoreImages, "cannot read the first TIF directory!"},
    {FileStatus::Memory, "cannot allocate buffer memory!"},
    {FileStatus::NotStarted, "try reading data from an invalid TIF file!"},
    {FileStatus::ReadFailed, "failed reading TIF scanline!"},
    {FileStatus::ImageMemory, "failed allocating memory for image data!"},
};

} // namespace

// Of the three rules only the first is set: the stored resolutions become the image's, a failed
// row is not counted, and the input is closed after a load.
TIFReader::TIFReader() : CodecImageReader(file_, kTexts, Rules{true, false, false}) {}

} // namespace dustremoval
} // namespace tessal
