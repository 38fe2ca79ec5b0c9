/*
 * Runs the library's open, row and close calls on top of a codec file object that each format
 * supplies through File(). Opening checks the name, starts the image and copies its layout into
 * the members (reading) or builds the layout from them (writing). Rows are then counted in
 * m_next_row against m_height. A codec status other than Ok becomes a message and a return of 0.
 */
#include "redeyeimage/CodecFiles.h"

#include <cstdio>

namespace tessal {
namespace redeyeimage {

using codec::FileStatus;

// ColorOfRows and RowsOfColor are inverses and must be extended together. Neither switch has a
// default, so a compiler that checks enum switches can point out a value left out.
Ovk_COLOR ColorOfRows(codec::SampleColor color) {
  switch (color) {
  case codec::SampleColor::Gray: return Ovk_GRAY;
  case codec::SampleColor::Rgb: return Ovk_RGB;
  case codec::SampleColor::Cmyk: return Ovk_CMYK;
  case codec::SampleColor::Lhc: return Ovk_LHC;
  case codec::SampleColor::Unknown: break;
  }
  return Ovk_UNKNOWN;
}

codec::SampleColor RowsOfColor(Ovk_COLOR color) {
  switch (color) {
  case Ovk_GRAY: return codec::SampleColor::Gray;
  case Ovk_RGB: return codec::SampleColor::Rgb;
  case Ovk_CMYK: return codec::SampleColor::Cmyk;
  case Ovk_LHC: return codec::SampleColor::Lhc;
  case Ovk_UNKNOWN: break;
  }
  return codec::SampleColor::Unknown;
}

RR_CodecReader::RR_CodecReader(const char* filename, const codec::MessageTable& texts,
                               const char* emptyName, bool countFailedRows)
    : RR_ImageReader(filename), protocol_(m_fileNamePath, m_errMesg, texts), emptyName_(emptyName),
      countFailedRows_(countFailedRows) {}

void RR_CodecReader::TakeResolution(const codec::ImageLayout&) {}

int RR_CodecReader::OpenInputFile() {
  codec::ImageFileReader& file = File();
  // A second call on an open file changes nothing, not even the row position.
  if (file.IsOpen()) return 1;
  if (!CheckInputName(emptyName_)) return 0;
  FileStatus status = file.Open(m_fileNamePath);
  if (status == FileStatus::Ok) status = file.StartImage(0);
  if (status != FileStatus::Ok) {
    // The file is closed before its detail is read, so the detail has to survive Close.
    file.Close();
    return protocol_.Fail(status, file.Detail());
  }
  const codec::ImageLayout& layout = file.Layout();
  m_color = ColorOfRows(layout.color);
  m_width = layout.width;
  m_height = layout.height;
  m_samplesPerPixel = layout.samplesPerPixel;
  // Runs after the size and colour are set and before the reader is marked open.
  TakeResolution(layout);
  m_next_row = 0;
  m_fileOpen = true;
  return 1;
}

int RR_CodecReader::ReadNextRow(unsigned char* row) {
  codec::ImageFileReader& file = File();
  if (protocol_.CheckRow(file.IsOpen(), FileStatus::NotOpen, m_next_row, m_height) != FileStatus::Ok)
    return 0;
  const FileStatus status = file.ReadRow(row);
  // After a failure at row 5 the next call is for row 6 with countFailedRows_, and for row 5 again
  // without it.
  if (status == FileStatus::Ok || countFailedRows_) ++m_next_row;
  return status == FileStatus::Ok ? 1 : protocol_.Fail(status, file.Detail());
}

void RR_CodecReader::CloseInputFile() {
  File().Close();
  m_fileOpen = false;
  m_next_row = 0;
}

RR_CodecWriter::RR_CodecWriter(const char* filename, const codec::MessageTable& texts,
                               const char* emptyName, codec::ExtensionRule rule)
    : RR_ImageWriter(filename), protocol_(m_fileNamePath, m_errMesg, texts), emptyName_(emptyName),
      rule_(rule) {}

void RR_CodecWriter::PutResolution(codec::ImageLayout*) const {}

int RR_CodecWriter::Fail(FileStatus status, const codec::StatusDetail& detail) {
  return protocol_.Fail(status, detail);
}

int RR_CodecWriter::SettleName() {
  if (!CheckOutputName(emptyName_)) return 0;
  // RecordOutputName works on m_fileNamePath itself, so a copy is kept to restore the name if it
  // fails.
  char given[sizeof m_fileNamePath];
  std::snprintf(given, sizeof given, "%s", m_fileNamePath);
  if (protocol_.RecordOutputName(given, rule_, Extension()) == FileStatus::Ok) return 1;
  // The name stays as it was given.
  std::snprintf(m_fileNamePath, sizeof m_fileNamePath, "%s", given);
  SetErrorMessage("file name with its extension is longer than %d characters!",
                  static_cast<int>(sizeof m_fileNamePath) - 1);
  return 0;
}

int RR_CodecWriter::OpenOutputFile() {
  // The checks down to SettleName touch no file, so a refusal there leaves nothing to clean up.
  if (m_color == Ovk_UNKNOWN) {
    SetErrorMessage("color space has not been set!");
    return 0;
  }
  if (!TakesColor(m_color)) return Fail(FileStatus::ColorSpace);
  codec::ImageFileWriter& file = File();
  if (file.IsOpen()) return Fail(FileStatus::AlreadyOpen);
  if (m_width <= 0 || m_height <= 0) return Fail(FileStatus::EmptyImage, codec::Numbers(m_width, m_height));
  if (!SettleName()) return 0;

  codec::ImageLayout layout;
  layout.width = m_width;
  layout.height = m_height;
  layout.color = RowsOfColor(m_color);
  layout.samplesPerPixel = SamplesOfColor(m_color);
  layout.bitsPerSample = 8;
  PutResolution(&layout);
  FileStatus status = file.Open(m_fileNamePath);
  if (status == FileStatus::Ok) status = file.StartImage(layout);
  if (status != FileStatus::Ok) {
    // From here on a failure must abandon the file, or an incomplete one would stay open.
    file.Abandon();
    return Fail(status, file.Detail());
  }
  m_samplesPerPixel = layout.samplesPerPixel;
  // A row of 100 RGB pixels takes 300 bytes.
  m_bytesPerRow = m_width * m_samplesPerPixel;
  if (!AllocateRowBuffer(m_bytesPerRow)) {
    file.Abandon();
    return 0;
  }
  m_next_row = 0;
  m_fileOpen = true;
  return 1;
}

int RR_CodecWriter::WriteNextRow(unsigned char* row) {
  codec::ImageFileWriter& file = File();
  if (protocol_.CheckRow(file.IsOpen(), FileStatus::NotOpen, m_next_row, m_height) != FileStatus::Ok)
    return 0;
  FileStatus status = file.WriteRow(row != nullptr ? row : buf);
  // A failed row is not counted and the file stays open; CloseOutputFile then abandons it.
  if (status != FileStatus::Ok) return Fail(status, codec::Numbers(m_next_row));
  // With a height of 3, the first two rows return here and the third goes on to finish the file.
  if (++m_next_row < m_height) return 1;
  status = file.Finish();
  // The writer is reset even when Finish fails, so a 0 for the last row can mean that all rows
  // were written but the file was not completed.
  m_next_row = 0;
  m_fileOpen = false;
  return status == FileStatus::Ok ? 1 : Fail(status, file.Detail());
}

void RR_CodecWriter::CloseOutputFile() {
  codec::ImageFileWriter& file = File();
  // The last row completes the file, so a file still open lacks rows.
  if (file.IsOpen()) file.Abandon();
  m_next_row = 0;
  m_fileOpen = false;
}

} // namespace redeyeimage
} // namespace tessal
