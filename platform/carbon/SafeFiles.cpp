/*
 * Opens, creates, finishes and replaces files, turning errno values into the platform's status
 * codes. To replace a file, a caller writes to a path from SiblingTemporaryPath, closes the stream
 * with FinishWrittenFile and then calls ReplaceFile. The temporary file shares the destination's
 * folder because rename cannot cross file systems.
 */
#include "carbon/SafeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessal {
namespace platform {
namespace {

// Opens without following a final link and without blocking on a pipe,
// then insists on a regular file.
FILE* OpenRegular(const char* path, int flags, const char* mode, OSErr* err) {
  // Without O_NONBLOCK, opening a pipe for reading would wait for a writer before its type could
  // be checked.
  const int fd = open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = errno == ELOOP ? paramErr : ErrorFromErrno(errno);
    return nullptr;
  }
  struct stat st;
  // The check uses the descriptor, not the path, so it describes the very file that was opened.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *err = paramErr;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* fp = fdopen(fd, mode);
  if (fp == nullptr) {
    close(fd);
    *err = memFullErr;
    return nullptr;
  }
  *err = noErr;
  return fp;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/a/b" gives "/a", while "/b" gives "/" instead of an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

OSErr ErrorFromErrno(int error) {
  switch (error) {
  case ENOENT: return fnfErr;
  case ENOTDIR: return dirNFErr;
  case EEXIST: return dupFNErr;
  case EACCES:
  case EPERM:
  case EROFS: return permErr;
  case ENOSPC:
  case EDQUOT:
  case EFBIG: return dskFulErr;
  case ENAMETOOLONG: return bdNamErr;
  case ENOMEM: return memFullErr;
  default: return ioErr;
  }
}

OSErr CreateExclusiveFile(const char* path) {
  // O_EXCL makes the existence test and the creation one step, so of two competing callers only
  // one succeeds.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return ErrorFromErrno(errno);
  return close(fd) == 0 ? noErr : ErrorFromErrno(errno);
}

FILE* OpenRegularForReading(const char* path, OSErr* err) {
  return OpenRegular(path, O_RDONLY, "rb", err);
}

FILE* OpenRegularForWriting(const char* path, OSErr* err) {
  return OpenRegular(path, O_WRONLY | O_TRUNC, "wb", err);
}

OSErr FinishWrittenFile(FILE* fp) {
  OSErr err = noErr;
  if (std::fflush(fp) != 0 || std::ferror(fp)) err = ErrorFromErrno(errno);
  // fsync sees only what has left the stream's own buffer, so the flush comes first.
  if (err == noErr && fsync(fileno(fp)) != 0) err = ErrorFromErrno(errno);
  // The stream is closed even after a failure, and a close error does not replace an earlier one.
  if (std::fclose(fp) != 0 && err == noErr) err = ErrorFromErrno(errno);
  return err;
}

std::string SiblingTemporaryPath(const std::string& path, int attempt) {
  const std::string folder = FolderOf(path);
  return (folder == "/" ? folder : folder + "/") + ".tessal-" + std::to_string(getpid()) + "-" +
         std::to_string(attempt) + ".tmp";
}

OSErr ReplaceFile(const std::string& temporary, const std::string& destination) {
  struct stat st;
  if (lstat(destination.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return paramErr;
    // Permissions are copied before the rename, so the new content never appears under the
    // destination's name with other bits.
    if (chmod(temporary.c_str(), st.st_mode & 07777) != 0) return ErrorFromErrno(errno);
  }
  // Named before the rename: nothing after it may fail for want of memory.
  const std::string folderPath = FolderOf(destination);
  if (rename(temporary.c_str(), destination.c_str()) != 0) return ErrorFromErrno(errno);
  // The rename is durable once the folder's entry is on the disk.
  const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is not reported, since the rename has already taken effect.
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return noErr;
}

} // namespace platform
} // namespace tessal
