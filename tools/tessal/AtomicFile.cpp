#include "tessal/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tessal/FilePaths.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

// ".png" for "a/b.png": the temporary file keeps the destination's
// extension as it was written.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

// The file a symbolic link leads to; the path itself otherwise.
std::string ResolveLinks(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char target[PATH_MAX];
  return realpath(path.c_str(), target) != nullptr ? target : path;
}

// A new file gets the permissions the umask allows, as open() would give.
unsigned NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, const uint8_t* p, size_t size, int* error) {
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

} // namespace

AtomicFile::~AtomicFile() {
  if (!committed_) Discard();
}

int AtomicFile::Begin(const std::string& path) {
  shown_ = path;
  destination_ = ResolveLinks(path);
  struct stat st;
  const bool exists = stat(destination_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return FailWith(EISDIR);
  direct_ = exists && !S_ISREG(st.st_mode);
  if (direct_) {
    temporary_ = destination_;
    fd_ = open(destination_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ < 0 ? FailWith(errno) : kExitSuccess;
  }
  mode_ = exists ? (st.st_mode & 07777) : NewFileMode();
  const std::string extension = ExtensionOf(NameOf(destination_));
  std::string pattern = FolderOf(destination_) + "/." + NameOf(destination_) + ".tessal-XXXXXX" + extension;
  fd_ = mkostemps(&pattern[0], static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd_ < 0) return FailWith(errno);
  temporary_ = pattern;
  return kExitSuccess;
}

void AtomicFile::Write(const void* data, size_t size) {
  if (error_ == 0 && fd_ >= 0) WriteAll(fd_, static_cast<const uint8_t*>(data), size, &error_);
}

int AtomicFile::Commit() {
  if (fd_ < 0) return FailWith(error_ != 0 ? error_ : EBADF);
  if (error_ != 0) return FailWith(error_);
  // A device or pipe cannot be synced; a regular file must reach the disk
  // before it replaces the old one.
  if (!direct_ && (fsync(fd_) != 0 || fchmod(fd_, mode_) != 0)) return FailWith(errno);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return FailWith(errno);
  if (!direct_ && rename(temporary_.c_str(), destination_.c_str()) != 0) return FailWith(errno);
  committed_ = true;
  return kExitSuccess;
}

int AtomicFile::FailWith(int error) {
  Discard();
  return Fail("cannot write " + shown_ + ": " + SystemReason(error));
}

void AtomicFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!direct_ && !temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

int WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  AtomicFile file;
  if (int status = file.Begin(path)) return status;
  file.Write(bytes.data(), bytes.size());
  return file.Commit();
}

} // namespace host
} // namespace tessal
