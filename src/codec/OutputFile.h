// A file being written by a writer: under its own name, or beside it and
// renamed over it once complete, so that a failed write leaves the
// destination as it was. Either way a discarded file is removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "codec/ImageFileProtocol.h"

namespace tessal {
namespace codec {

class OutputFile {
public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file for `path`, with a stream opened for binary writing
  // when `stream`; a writer that hands the path to a library (libtiff) asks
  // for none. False when it cannot be created.
  bool Create(const char* path, WriteTarget target, bool stream);
  bool IsActive() const { return active_; }
  FILE* Stream() const { return fp_; }
  // The name the bytes go to until Commit.
  const char* WritingPath() const { return writing_.c_str(); }

  // Closes the stream, checking it, and puts the file in place. False, with
  // the file removed, when a write, the close or the rename failed.
  bool Commit();
  // Closes the stream and removes the file.
  void Discard();

private:
  bool CloseStream();

  std::string destination_;
  std::string writing_;
  FILE* fp_ = nullptr;
  bool active_ = false;
};

// Stored rows gathered in memory and written about a megabyte at a time:
// far fewer writes than one a row. The rows of a bottom-up file fill each
// block from its end, so that a block is one run of the file either way;
// its place is sought before it is written.
class RowBlocks {
public:
  // For an image of `rows` stored rows of `rowBytes`, stored from
  // `dataOffset` on when bottom-up (top-down rows follow what the stream
  // holds). False when the memory cannot be had.
  bool Start(size_t rowBytes, int rows, bool bottomUp, uint64_t dataOffset);
  size_t BlockBytes() const { return rowBytes_ * static_cast<size_t>(blockRows_); }
  // Where image row `row` (0 = top; rows come in order) is to be stored.
  unsigned char* Row(int row) const;
  // After image row `row` is stored: writes the block once it is full or
  // holds the last row. False when the seek or the write failed.
  bool Stored(FILE* fp, int row) const;

private:
  int FirstRow(int row) const { return row - row % blockRows_; }
  int RowsIn(int first) const { return rows_ - first < blockRows_ ? rows_ - first : blockRows_; }

  size_t rowBytes_ = 0;
  int rows_ = 0;
  int blockRows_ = 1;
  bool bottomUp_ = false;
  uint64_t dataOffset_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;
};

// What every writer into a stdio stream shares: its file, created under or
// beside the destination, and the count of the image's rows; a file
// finished before the image's last row is removed (Incomplete).
class StreamImageWriter : public ImageFileWriter {
public:
  explicit StreamImageWriter(WriteTarget target) : target_(target) {}
  ~StreamImageWriter() override { Abandon(); }
  StreamImageWriter(const StreamImageWriter&) = delete;
  StreamImageWriter& operator=(const StreamImageWriter&) = delete;

  FileStatus Open(const char* path) override;
  bool IsOpen() const override { return output_.IsActive(); }
  FileStatus Finish() override;
  void Abandon() override { output_.Discard(); }

protected:
  // Starts counting the rows of an image of `height` rows.
  void CountRows(int height) {
    rows_ = height;
    nextRow_ = 0;
  }
  // NotOpen or BeyondImage when no row may be written now, else Ok.
  FileStatus CheckRow();
  FILE* Stream() const { return output_.Stream(); }

  int nextRow_ = 0; // counted up by the format after each row written
  int rows_ = 0;

private:
  WriteTarget target_;
  OutputFile output_;
};

} // namespace codec
} // namespace tessal
