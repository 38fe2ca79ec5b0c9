// File access with the rules every stand-in follows: files are opened
// without following a final symbolic link and only when they are regular
// files; a written file is flushed to the disk and every step of closing it
// is checked; a file is replaced by renaming a finished one over it.
#pragma once

#include <cstdio>
#include <string>

#include "carbon/MacErrors.h"

namespace tessal {
namespace platform {

// The status for an errno value of a failed file operation.
OSErr ErrorFromErrno(int error);

// Creates an empty file that must not exist yet (nor as a symbolic link).
OSErr CreateExclusiveFile(const char* path);

// A stream reading the regular file at `path`; null with `*err` set
// otherwise.
FILE* OpenRegularForReading(const char* path, OSErr* err);
// A stream writing the existing regular file at `path` from its start,
// truncated; null with `*err` set otherwise.
FILE* OpenRegularForWriting(const char* path, OSErr* err);
// Flushes, syncs and closes a written stream; the first failure's status.
OSErr FinishWrittenFile(FILE* fp);

// The name of the `attempt`-th temporary file in the folder of `path`: a
// hidden name of this process that a failed write leaves to be removed.
std::string SiblingTemporaryPath(const std::string& path, int attempt);

// Renames the finished file `temporary` over `destination`, which keeps its
// permission bits; an existing destination that is not a regular file is
// refused (paramErr). On failure `temporary` is still there.
OSErr ReplaceFile(const std::string& temporary, const std::string& destination);

} // namespace platform
} // namespace tessal
