#include "codec/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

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
  if (!active_) return;
  CloseStream();
  std::remove(writing_.c_str());
  active_ = false;
}

FileStatus StreamImageWriter::Open(const char* path) {
  Abandon();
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
