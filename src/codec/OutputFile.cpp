/*
 * Creates an output file, gathers image rows into blocks for it, and either puts the file in place
 * or removes it. An OutputFile stays active from Create until Commit or Discard, and both close
 * the stream before they touch the name. For RowBlocks, a caller fills the place Row gives and
 * then calls Stored, in row order. StreamImageWriter ties an OutputFile to a row count, so Finish
 * commits only once nextRow_ has reached rows_.
 */
#include "codec/OutputFile.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

namespace tessal {
namespace codec {
namespace {

// A new file of its own beside `path`; -1 when none can be made. The mode
// leaves the permissions to the process's file-creation mask, as fopen does.
int CreateBeside(const std::string& path, std::string* name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = path + ".part" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(++counter);
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL makes an existing name fail with EEXIST, and only that is worth another number; other
    // errors end the search at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

constexpr size_t kRowBlockBytes = size_t(1) << 20;

} // namespace

bool OutputFile::Create(const char* path, WriteTarget target, bool stream) {
  Discard();
  destination_ = path;
  int fd = -1;
  if (target == WriteTarget::Beside) {
    fd = CreateBeside(destination_, &writing_);
  } else {
    writing_ = destination_;
    fd = open(writing_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (fd < 0) return false;
  if (stream) {
    fp_ = fdopen(fd, "wb");
    if (fp_ == nullptr) {
      // A failed fdopen leaves the descriptor open, and active_ is still false, so Discard would
      // not clean up here.
      close(fd);
      std::remove(writing_.c_str());
      return false;
    }
  } else {
    close(fd);
  }
  active_ = true;
  return true;
}

bool OutputFile::CloseStream() {
  if (fp_ == nullptr) return true;
  // The error flag must be read before fclose ends the stream; fclose flushes what is still
  // buffered, so it can fail on its own.
  const bool written = std::ferror(fp_) == 0;
  const bool closed = std::fclose(fp_) == 0;
  fp_ = nullptr;
  return written && closed;
}

bool OutputFile::Commit() {
  if (!active_) return false;
  bool complete = CloseStream();
  if (complete && writing_ != destination_) complete = std::rename(writing_.c_str(), destination_.c_str()) == 0;
  if (!complete) std::remove(writing_.c_str());
  active_ = false;
  return complete;
}

void OutputFile::Discard() {
  // After a successful Commit this guard keeps a later Discard from removing the finished file.
  if (!active_) return;
  CloseStream();
  std::remove(writing_.c_str());
  active_ = false;
}

bool RowBlocks::Start(size_t rowBytes, int rows, bool bottomUp, uint64_t dataOffset) {
  rowBytes_ = rowBytes;
  rows_ = rows;
  // Rows of 3000 bytes give 1048576 / 3000 = 349 a block; a row longer than the block size gives
  // 0, raised to 1 below.
  size_t fitting = rowBytes == 0 ? 1 : kRowBlockBytes / rowBytes;
  if (rows > 0 && fitting > static_cast<size_t>(rows)) fitting = static_cast<size_t>(rows);
  blockRows_ = fitting < 1 ? 1 : static_cast<int>(fitting);
  bottomUp_ = bottomUp;
  dataOffset_ = dataOffset;
  buffer_.reset(new (std::nothrow) unsigned char[BlockBytes()]);
  return buffer_ != nullptr;
}

unsigned char* RowBlocks::Row(int row) const {
  const int first = FirstRow(row);
  // With 10 rows in blocks of 4, bottom-up row 5 gets slot 4 - 1 - 1 = 2, and row 8, in the short
  // last block, slot 1.
  const int slot = bottomUp_ ? RowsIn(first) - 1 - (row - first) : row - first;
  return buffer_.get() + static_cast<size_t>(slot) * rowBytes_;
}

bool RowBlocks::Stored(FILE* fp, int row) const {
  if ((row + 1) % blockRows_ != 0 && row + 1 != rows_) return true;
  const int first = FirstRow(row), count = RowsIn(first);
  if (bottomUp_) {
    // In that example rows 0 to 3 go 6 rows past dataOffset_, and rows 8 and 9 go right at it.
    const uint64_t offset = dataOffset_ + static_cast<uint64_t>(rows_ - first - count) * rowBytes_;
    if (fseeko(fp, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  }
  const size_t bytes = static_cast<size_t>(count) * rowBytes_;
  return std::fwrite(buffer_.get(), 1, bytes, fp) == bytes;
}

FileStatus StreamImageWriter::Open(const char* path) {
  Abandon();
  // Zero rows make CheckRow answer BeyondImage until CountRows is given a height.
  CountRows(0);
  return output_.Create(path, target_, true) ? FileStatus::Ok : Refuse(FileStatus::CannotOpen);
}

FileStatus StreamImageWriter::CheckRow() {
  if (!output_.IsActive()) return Refuse(FileStatus::NotOpen);
  return nextRow_ < rows_ ? FileStatus::Ok : Refuse(FileStatus::BeyondImage);
}

FileStatus StreamImageWriter::Finish() {
  if (!output_.IsActive()) return Refuse(FileStatus::NotOpen);
  if (nextRow_ < rows_) {
    Abandon();
    return Refuse(FileStatus::Incomplete);
  }
  return output_.Commit() ? FileStatus::Ok : Refuse(FileStatus::CloseFailed);
}

} // namespace codec
} // namespace tessal
