// The red-eye readers and writers over the codec core's file protocol. The
// codec does the format work; these bases keep the library's protocol (row
// counters, the open flag, the writer's row buffer, closing after the last
// row) and turn the codec's statuses into each format's texts.
#pragma once

#include "codec/ImageFileProtocol.h"
#include "redeyeimage/ImageReader.h"
#include "redeyeimage/ImageWriter.h"

namespace tessal {
namespace redeyeimage {

// Texts every format shares.
constexpr char kImageSizeIsZero[] = "RR_Image size (%dx%d) is zero!";
constexpr char kImageSizeOutOfRange[] = "RR_Image size (%dx%d) is out of range!";
constexpr char kReadBeyondImage[] = "attempting to read beyond RR_Image data!";
constexpr char kWriteBeyondImage[] = "number of rows written has already equal to RR_Image height!";
constexpr char kCannotOpenToWrite[] = "cannot open file <%s> to write!";
constexpr char kCannotCompleteFile[] = "cannot complete file <%s>!";
constexpr char kNoBufferMemory[] = "cannot allocate buffer memory!";

Ovk_COLOR ColorOfRows(codec::SampleColor color);
codec::SampleColor RowsOfColor(Ovk_COLOR color);

class RR_CodecReader : public RR_ImageReader {
public:
  // 1 at once when open. The path is checked (`emptyName` for an empty
  // one), the file opened and its first image described.
  int OpenInputFile() override;
  // Checks the file and the row count, then reads; with `countFailedRows`
  // a row that fails is counted all the same.
  int ReadNextRow(unsigned char* row) override;
  void CloseInputFile() override;

protected:
  RR_CodecReader(const char* filename, const codec::MessageTable& texts, const char* emptyName,
                 bool countFailedRows);

  virtual codec::ImageFileReader& File() = 0;
  // The resolution of the file's layout; 0 unless the format says more.
  virtual void TakeResolution(const codec::ImageLayout& layout);

private:
  codec::FileProtocol protocol_;
  const char* emptyName_;
  bool countFailedRows_;
};

class RR_CodecWriter : public RR_ImageWriter {
public:
  // Checks in this order: colour set, colour taken, no file open, size,
  // name (empty, extension rule, length); then creates the file beside its
  // destination, describes the image and allocates the row buffer.
  int OpenOutputFile() override;
  // The row (null: the writer's buffer); the last one completes the file,
  // puts it in place and closes the writer, and is 0 when that fails.
  int WriteNextRow(unsigned char* row) override;
  // Removes a file that did not get its last row.
  void CloseOutputFile() override;

protected:
  RR_CodecWriter(const char* filename, const codec::MessageTable& texts, const char* emptyName,
                 codec::ExtensionRule rule);

  virtual codec::ImageFileWriter& File() = 0;
  virtual bool TakesColor(Ovk_COLOR color) const = 0;
  // The extension for rows of m_color.
  virtual const char* Extension() const = 0;
  // The resolution as the format stores it; none unless the format says.
  virtual void PutResolution(codec::ImageLayout* layout) const;

private:
  int Fail(codec::FileStatus status, const codec::StatusDetail& detail = codec::StatusDetail());
  int SettleName();

  codec::FileProtocol protocol_;
  const char* emptyName_;
  codec::ExtensionRule rule_;
};

} // namespace redeyeimage
} // namespace tessal
