// Outputs that never cost the user a file. The new content goes to a
// temporary file in the destination's folder, and only once every write,
// the flush to disk and the close have succeeded is it renamed over the
// destination; any failure removes the temporary file and leaves an
// existing destination as it was. A destination that exists and is not a
// regular file (a device such as /dev/null, a pipe) is written directly,
// every write checked. Through a symbolic link the link's target is
// replaced and the link kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessal {
namespace host {

// Writes `bytes` to `path` as above. Returns kExitSuccess, or prints
// "cannot write PATH: <the system's reason>" and returns kExitFailure.
int WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// The same protocol for an output that someone else writes by name, such
// as a file tool of the plug-in:
//
//   AtomicFile file;
//   if (int status = file.Begin(out)) return status;
//   ... let the tool write file.TemporaryPath() ...
//   return file.Commit();   // or return Fail(...): the destructor cleans up
//
// The temporary name ends in the destination's extension, so a writer that
// adds a missing extension leaves it alone.
class AtomicFile {
public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file (or opens a non-regular destination).
  int Begin(const std::string& path);
  const std::string& TemporaryPath() const { return temporary_; }

  // Appends to the temporary file; the first failure is kept and reported
  // by Commit.
  void Write(const void* data, size_t size);

  // Flushes, closes and renames; on any failure the temporary file is
  // removed and the destination left untouched.
  int Commit();

private:
  int FailWith(int error);
  void Discard();

  std::string destination_; // what is finally replaced (a link's target)
  std::string shown_;       // the destination as the user named it
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  unsigned mode_ = 0;
  bool direct_ = false;     // a device or pipe, written in place
  bool committed_ = false;
};

} // namespace host
} // namespace tessal
