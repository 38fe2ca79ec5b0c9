/*
 * Gives a fuzz target its files and its checks. The scratch paths lie in one temporary folder per
 * process, made on first use. Standard output can be redirected to a file there, whose size then
 * tells whether anything was printed. A failed check goes through Require(), which aborts, so exit
 * handlers do not run and the folder stays.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessal {
namespace fuzz {
namespace {

// mkdtemp() replaces the X's in place, so this must be a writable array; RemoveFolder() takes no
// arguments and reads the final path here.
char folderPath[] = "/tmp/tessal-fuzz-XXXXXX";

// The run's files go with it when it ends normally; a crashed run leaves
// them to look at.
void RemoveFolder() {
  std::error_code error;
  std::filesystem::remove_all(folderPath, error);
}

const std::string& Folder() {
  static const std::string folder = [] {
    Require(mkdtemp(folderPath) != nullptr, "no temporary folder");
    std::atexit(RemoveFolder);
    return std::string(folderPath);
  }();
  return folder;
}

int watchedOutput = -1;

} // namespace

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

std::string ScratchFile(const char* name) { return Folder() + "/" + name; }

std::string InputFile(const uint8_t* data, size_t size, const char* name) {
  const std::string path = ScratchFile(name);
  FILE* fp = std::fopen(path.c_str(), "wb");
  Require(fp != nullptr, "cannot write the input file");
  Require(size == 0 || std::fwrite(data, 1, size, fp) == size, "cannot write the input file");
  Require(std::fclose(fp) == 0, "cannot write the input file");
  return path;
}

std::string EmptyScratchFolder(const char* name) {
  namespace fs = std::filesystem;
  const std::string path = ScratchFile(name);
  std::error_code error;
  fs::remove_all(path, error);
  Require(fs::create_directory(path, error), "cannot make a scratch folder");
  return path;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

std::vector<char> WritableText(const std::string& text) {
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

void WatchStandardOutput() {
  if (watchedOutput >= 0) return;
  std::fflush(stdout);
  // The descriptor stays open beside the redirected one, so the file can be measured and emptied
  // later.
  watchedOutput = open(ScratchFile("stdout").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  Require(watchedOutput >= 0 && dup2(watchedOutput, STDOUT_FILENO) >= 0, "cannot watch standard output");
}

void ForgetPrinted() {
  std::fflush(stdout);
  // Both descriptors share one offset. Without the seek the next write would land at the old
  // position, after a gap of zeros. WatchStandardOutput() must have run first, or the check fails.
  Require(ftruncate(watchedOutput, 0) == 0 && lseek(watchedOutput, 0, SEEK_SET) == 0,
          "cannot empty the watched standard output");
}

void CheckNothingPrinted() {
  std::fflush(stdout);
  struct stat st;
  Require(fstat(watchedOutput, &st) == 0 && st.st_size == 0, "something was written to standard output");
}

} // namespace fuzz
} // namespace tessal
