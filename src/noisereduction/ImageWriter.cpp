/*
 * Checks an image description, opens the output file under a fitted name and passes rows to a
 * codec writer until the image is complete. WriteNextImageInfo must succeed before WriteNextRow;
 * the last row either closes the file or leaves it open for another image, as rules_ says. A wrong
 * description is refused without harm to the state, while a failure in the codec abandons the file
 * and leaves the writer failed for good.
 */
#include <cstring>
#include <new>

#include "noisereduction/ImageFiles.h"

namespace tessal {
namespace noisereduction {

using codec::FileStatus;

namespace {

// The texts every writer of the library shares.
constexpr codec::StatusText kSharedTexts[] = {
    {FileStatus::NameTooLong, "file name with its extension is longer than %d characters"},
    {FileStatus::EmptyImage, "image size (%dx%d) out of range"},
    {FileStatus::BeyondImage, "attempt to write line exceeding image height"},
    {FileStatus::Memory, "failed allocating memory of %d bytes"},
    {FileStatus::Incomplete, "image closed before its last row: <%s> not written"},
    {FileStatus::CloseFailed, "cannot write file <%s>"},
};
constexpr codec::MessageTable kShared(kSharedTexts);

codec::SampleColor SampleColorOf(Ulx_COLOR color) {
  switch (color) {
  case Ulx_GRAY: return codec::SampleColor::Gray;
  case Ulx_RGB: return codec::SampleColor::Rgb;
  case Ulx_CMYK: return codec::SampleColor::Cmyk;
  default: return codec::SampleColor::Unknown;
  }
}

// Pixels per metre as the library's bitmaps store them: the resolution
// x 39.0, truncated; 0 when that does not fit the header's field.
float PixelsPerMetre(float xres) {
  // 300 per inch gives 11700, and 72.5 gives 2827.5, stored as 2827. The upper bound is the
  // largest float below 2 to the 31st, so the value still fits a signed 32-bit field after its
  // conversion to float. Negative and NaN resolutions fail the test and become 0.
  const double density = xres * 39.0;
  return density >= 0 && density < 2147483520.0 ? static_cast<float>(static_cast<int32_t>(density)) : 0;
}

} // namespace

NR_ImageWriter::NR_ImageWriter(const char* fileNamePath)
    : m_color(Ulx_UNKNOWN), m_fileNamePath{}, m_errMesg{}, m_width(0), m_height(0), m_xres(0), m_yres(0),
      m_samplesPerPixel(0), m_bitsPerSample(0), m_bytesPerRow(0), m_next_image(0), m_next_row(0),
      m_status(codec::kStateClosed), m_nameStatus(FileStatus::Ok) {
  // The name is only checked for emptiness and length here; OpenOutputFile reports the result.
  if (codec::IsEmptyName(fileNamePath))
    m_nameStatus = FileStatus::EmptyName;
  else if (!codec::CopyName(m_fileNamePath, sizeof m_fileNamePath, fileNamePath))
    m_nameStatus = FileStatus::NameTooLong;
}

NR_ImageWriter::~NR_ImageWriter() {}

CodecWriter::CodecWriter(const char* fileNamePath, codec::ImageFileWriter& file, const codec::MessageTable& texts,
                         Rules rules)
    : NR_ImageWriter(fileNamePath), writer_(file),
      protocol_(m_fileNamePath, m_errMesg, codec::MessageTable(texts, &kShared)), rules_(rules) {}

CodecWriter::~CodecWriter() {}

int CodecWriter::FailWriter(FileStatus status, const codec::StatusDetail& detail) {
  // The file is abandoned rather than finished, so a partial image does not replace the
  // destination. No method of this class leads out of the failed state.
  writer_.Abandon();
  m_status = codec::kStateFailed;
  return protocol_.Fail(status, detail);
}

int CodecWriter::OpenOutputFile() {
  if (m_status == codec::kStateOpen || m_status == codec::kStateStarted) return 1;
  if (m_status == codec::kStateFailed) return 0;
  const long long field = static_cast<long long>(sizeof m_fileNamePath) - 1;
  if (m_nameStatus != FileStatus::Ok) return FailWriter(m_nameStatus, codec::Numbers(field));
  char path[sizeof m_fileNamePath];
  // The fitted name is written into m_fileNamePath itself, so the fitting works from a copy. The
  // same copy restores the caller's path when the name with its extension does not fit.
  std::memcpy(path, m_fileNamePath, sizeof path);
  // Without a fixed extension the choice depends on m_color. Opening before any image is described
  // finds Ulx_UNKNOWN there and so picks ".ppm".
  const char* extension = rules_.extension != nullptr ? rules_.extension : m_color == Ulx_GRAY ? ".pgm" : ".ppm";
  if (!codec::FitOutputName(m_fileNamePath, sizeof m_fileNamePath, path, rules_.naming, extension)) {
    std::memcpy(m_fileNamePath, path, sizeof path);
    return FailWriter(FileStatus::NameTooLong, codec::Numbers(field));
  }
  const FileStatus status = writer_.Open(m_fileNamePath);
  if (status != FileStatus::Ok) return FailWriter(status, writer_.Detail());
  m_status = codec::kStateOpen;
  return 1;
}

int CodecWriter::WriteNextImageInfo(int width, int height, int bitsPerSample, Ulx_COLOR color, float xres,
                                    float yres) {
  // These refusals come before any member changes, so the caller can try again with another
  // description.
  if (width < 1 || height < 1) return protocol_.Fail(FileStatus::EmptyImage, codec::Numbers(width, height));
  // m_next_image is not reset on closing, so a one-image format also refuses a second image after
  // its file is complete, instead of opening the same name again.
  if (m_next_image > 0 && !rules_.severalImages) return protocol_.Fail(FileStatus::TooManyImages);
  if (bitsPerSample != 8 && !(bitsPerSample == 16 && rules_.sixteenBits))
    return protocol_.Fail(FileStatus::BitsPerSample, codec::Numbers(bitsPerSample));
  if (color != Ulx_GRAY && color != Ulx_RGB && !(color == Ulx_CMYK && rules_.cmyk))
    return protocol_.Fail(FileStatus::ColorSpace);
  if (m_status == codec::kStateFailed) return 0;
  // Rows of the current image are still due. The call is refused but the image stays started, and
  // its remaining rows can still be written.
  if (m_status == codec::kStateStarted) return protocol_.Fail(FileStatus::Incomplete);
  m_width = width;
  m_height = height;
  m_bitsPerSample = bitsPerSample;
  // The colour must be set before OpenOutputFile runs, since the extension may depend on it.
  m_color = color;
  m_xres = xres;
  m_yres = yres;
  if (m_status == codec::kStateClosed && !OpenOutputFile()) return 0;
  codec::ImageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.color = SampleColorOf(color);
  layout.samplesPerPixel = m_samplesPerPixel = codec::SamplesOfColor(layout.color);
  layout.bitsPerSample = bitsPerSample;
  layout.densityUnit = rules_.density;
  layout.xDensity = rules_.density == codec::DensityUnit::Metre ? PixelsPerMetre(xres) : xres;
  layout.yDensity = rules_.density == codec::DensityUnit::Metre ? PixelsPerMetre(yres) : yres;
  const FileStatus status = writer_.StartImage(layout);
  if (status != FileStatus::Ok) return FailWriter(status, writer_.Detail());
  ++m_next_image;
  m_bytesPerRow = static_cast<long>(layout.RowBytes());
  // Each image gets a new buffer, so a pointer from GetOutputBuffer() is valid only until the next
  // image starts and must be fetched again.
  buf.reset(new (std::nothrow) unsigned char[layout.RowBytes()]);
  if (!buf) return FailWriter(FileStatus::Memory, codec::Numbers(m_bytesPerRow));
  m_next_row = 0;
  m_status = codec::kStateStarted;
  return 1;
}

int CodecWriter::WriteNextRow(void* data) {
  // Only the closed state sets a message here; in the open and failed states the call returns 0
  // and leaves the earlier text.
  if (m_status == codec::kStateClosed) return protocol_.Fail(FileStatus::NotStarted);
  if (m_status != codec::kStateStarted) return 0;
  if (m_next_row >= m_height) return protocol_.Fail(FileStatus::BeyondImage);
  const FileStatus status = writer_.WriteRow(data != nullptr ? data : buf.get());
  if (status != FileStatus::Ok) {
    // A failed write reports the row, counted from 0, because m_next_row has not moved yet; other
    // failures report what the codec knows.
    const bool rowFailure = status == FileStatus::WriteFailed;
    return FailWriter(status, rowFailure ? codec::Numbers(m_next_row) : writer_.Detail());
  }
  // With a height of 3 the first two rows return here, and the third brings the counter to 3 and
  // ends the image.
  if (++m_next_row < m_height) return 1;
  if (rules_.closesAfterLastRow) {
    CloseOutputFile();
    // CloseOutputFile returns nothing, so its failure is read from m_status. This makes the last
    // row's result tell whether the file was completed.
    return m_status == codec::kStateFailed ? 0 : 1;
  }
  const FileStatus ended = writer_.EndImage();
  if (ended != FileStatus::Ok) return FailWriter(ended, writer_.Detail());
  // The file remains open, and the next WriteNextImageInfo starts another image in it without
  // opening again.
  m_status = codec::kStateOpen;
  return 1;
}

int CodecWriter::WriteNextImage(void* data, int width, int height, int bitsPerSample, Ulx_COLOR color, float xres,
                                float yres) {
  if (!WriteNextImageInfo(width, height, bitsPerSample, color, xres, yres)) return 0;
  const unsigned char* rows = static_cast<const unsigned char*>(data);
  // m_bytesPerRow was set by the call above; the rows in `data` must follow each other at this
  // distance, without padding.
  const size_t rowBytes = static_cast<size_t>(m_bytesPerRow);
  for (int y = 0; y < height; ++y)
    if (!WriteNextRow(const_cast<unsigned char*>(rows + static_cast<size_t>(y) * rowBytes)))
      return FailWriter(FileStatus::ImageWriteFailed, codec::Numbers(y));
  return 1;
}

void CodecWriter::CloseOutputFile() {
  if (writer_.IsOpen()) {
    const FileStatus status = writer_.Finish();
    if (status != FileStatus::Ok) {
      protocol_.Fail(status, writer_.Detail());
      m_status = codec::kStateFailed;
      m_next_row = 0;
      return;
    }
  }
  m_next_row = 0;
  // Unlike the reader's closing, this keeps a failure, so a failed writer cannot open its file
  // again.
  if (m_status != codec::kStateFailed) m_status = codec::kStateClosed;
}

} // namespace noisereduction
} // namespace tessal
