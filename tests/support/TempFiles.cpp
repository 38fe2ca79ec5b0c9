/*
 * Gives tests temporary folders, whole-file reads and writes, in-memory streams and little-endian
 * number output. A folder object creates its directory when constructed and deletes it with all
 * its contents when destroyed, so paths inside it must not be used after that.
 */
#include "support/TempFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "support/Process.h"

namespace tessal {
namespace test {
namespace {

void RemoveTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st;
      // lstat does not follow links, so a link to a directory is unlinked and its target's
      // contents stay untouched.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RemoveTree(child);
      else
        unlink(child.c_str());
    }
    closedir(dir);
  }
  // rmdir removes only empty directories, so it has to come after the children are gone.
  rmdir(path.c_str());
}

// The streams of OpenBytes keep their buffers until the test program ends.
std::vector<std::vector<char>>& StreamBuffers() {
  static std::vector<std::vector<char>> buffers;
  return buffers;
}

} // namespace

TempFolder::TempFolder() : path_(MakeTempDir()) {}

TempFolder::~TempFolder() {
  // An empty path means no folder could be made.
  if (!path_.empty()) RemoveTree(path_);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteBytes(path, Bytes(text.begin(), text.end()));
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

FILE* OpenBytes(const Bytes& bytes) {
  // fmemopen may refuse a size of zero; /dev/null reads as an empty file instead.
  if (bytes.empty()) return std::fopen("/dev/null", "rb");
  // Growing the outer vector moves the inner ones without moving their bytes, so streams opened
  // earlier stay valid.
  StreamBuffers().emplace_back(bytes.begin(), bytes.end());
  return fmemopen(StreamBuffers().back().data(), bytes.size(), "rb");
}

// Low byte first: 0x1234 is stored as 34 12, and bits above the sixteenth are dropped.
void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& out, uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}

} // namespace test
} // namespace tessal
