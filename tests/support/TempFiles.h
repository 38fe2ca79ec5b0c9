// Files for reader and writer tests: a scratch folder removed with its
// contents, whole-file reads and writes, and in-memory streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tessal {
namespace test {

using Bytes = std::vector<uint8_t>;

class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

bool WriteBytes(const std::string& path, const Bytes& bytes);
bool WriteText(const std::string& path, const std::string& text);
Bytes ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

// A read-only stream over a copy of `bytes` (fmemopen); close with fclose.
FILE* OpenBytes(const Bytes& bytes);

// Little-endian appends for hand-made headers.
void Put16(Bytes& out, uint32_t v);
void Put32(Bytes& out, uint32_t v);

} // namespace test
} // namespace tessal
