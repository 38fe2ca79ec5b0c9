/*
 * Carries out the writer contract over a codec writer. The constructor chains each format's texts
 * to the shared ones and hands the protocol object the base class's name and message buffers.
 * Opening checks the request, records the final name and starts the file from a layout built out
 * of the size, the colour space and the format's rules. Rows then go to the codec one at a time,
 * counted in m_next_row, which the next open or close sets back to 0.
 */
#include "dustremoval/ImageWriter.h"

#include <cstdarg>
#include <cstdio>

namespace tessal {
namespace dustremoval {

using codec::FileStatus;

namespace {

// The texts every writer of the library shares.
constexpr codec::StatusText kSharedTexts[] = {
    {FileStatus::ColorSpace, "unexpected image color space!"},
    {FileStatus::EmptyImage, "image size (%dx%d) is zero!"},
    {FileStatus::NameTooLong, "file name with its extension is longer than %d characters!"},
    {FileStatus::BeyondImage, "number of rows written has already equal to image height!"},
    {FileStatus::Incomplete, "file <%s> closed before its last row: removed!"},
    {FileStatus::CloseFailed, "cannot write file <%s>!"},
};
// Has static lifetime because each writer's message table keeps a pointer to it.
constexpr codec::MessageTable kShared(kSharedTexts);

} // namespace

// The size starts at 0 x 0, so opening is refused until the caller has set both sides.
ImageWriter::ImageWriter()
    : m_fileNamePath{}, m_errMesg{}, m_width(0), m_height(0), m_xres(0), m_yres(0), m_samplesPerPixel(0),
      m_bytesPerRow(0), m_next_row(0) {}

ImageWriter::~ImageWriter() {}

void ImageWriter::SetErrorMessage(const char* format, ...) {
  // vsnprintf cuts a long text to 127 characters and still ends it with a null.
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_errMesg, sizeof m_errMesg, format, args);
  va_end(args);
}

CodecImageWriter::CodecImageWriter(codec::ImageFileWriter& file, const codec::MessageTable& texts, Rules rules)
    : file_(file), protocol_(m_fileNamePath, m_errMesg, codec::MessageTable(texts, &kShared)), rules_(rules) {}

int CodecImageWriter::OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) {
  if (!rules_.takes(colorSpace)) return protocol_.Fail(FileStatus::ColorSpace);
  if (file_.IsOpen()) return protocol_.Fail(FileStatus::AlreadyOpen);
  if (m_width <= 0 || m_height <= 0) return protocol_.Fail(FileStatus::EmptyImage, codec::Numbers(m_width, m_height));
  const char* extension = rules_.extension != nullptr ? rules_.extension : colorSpace == GRAY ? ".pgm" : ".ppm";
  // The name is recorded before the open because the file is opened under m_fileNamePath,
  // extension included, not under the caller's oFilePath.
  if (protocol_.RecordOutputName(oFilePath, rules_.naming, extension) != FileStatus::Ok) return 0;
  codec::ImageLayout layout;
  layout.width = m_width;
  layout.height = m_height;
  layout.color = SampleColorOf(colorSpace);
  layout.samplesPerPixel = SamplesOfColorSpace(colorSpace);
  layout.densityUnit = rules_.pixelsPerMetre > 0 ? codec::DensityUnit::Metre : codec::DensityUnit::Inch;
  // A fixed density replaces the caller's resolutions on both axes; with 0 in the rules they pass
  // through as dots per inch.
  layout.xDensity = rules_.pixelsPerMetre > 0 ? rules_.pixelsPerMetre : m_xres;
  layout.yDensity = rules_.pixelsPerMetre > 0 ? rules_.pixelsPerMetre : m_yres;
  FileStatus status = file_.Open(m_fileNamePath);
  if (status == FileStatus::Ok) status = file_.StartImage(layout);
  if (status != FileStatus::Ok) {
    // A file that opened but could not start its image is given up too, so the writer can be
    // opened again.
    file_.Abandon();
    return protocol_.Fail(status, file_.Detail());
  }
  m_samplesPerPixel = layout.samplesPerPixel;
  m_bytesPerRow = static_cast<long>(layout.RowBytes());
  m_next_row = 0;
  return 1;
}

int CodecImageWriter::WriteNextRow(unsigned char* data) {
  if (protocol_.CheckRow(file_.IsOpen(), FileStatus::NotOpen, m_next_row, m_height) != FileStatus::Ok) return 0;
  const FileStatus status = file_.WriteRow(data);
  if (status != FileStatus::Ok) {
    codec::StatusDetail detail = file_.Detail();
    // The failing row's index, counted from 0, becomes the first number of the message, for texts
    // such as the PNM one with %d.
    detail.numbers[0] = m_next_row;
    return protocol_.Fail(status, detail);
  }
  // Only a row that was written counts, so a failed one leaves m_next_row where it was.
  ++m_next_row;
  return 1;
}

void CodecImageWriter::CloseOutputFile() {
  if (file_.IsOpen()) {
    const FileStatus status = file_.Finish();
    if (status != FileStatus::Ok) protocol_.Fail(status, file_.Detail());
  }
  m_next_row = 0;
}

} // namespace dustremoval
} // namespace tessal
