#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessal {
namespace fuzz {
namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tessal-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    Require(made != nullptr, "no temporary folder");
    return std::string(made);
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

std::string InputFile(const uint8_t* data, size_t size) {
  const std::string path = ScratchFile("input");
  FILE* fp = std::fopen(path.c_str(), "wb");
  Require(fp != nullptr, "cannot write the input file");
  Require(size == 0 || std::fwrite(data, 1, size, fp) == size, "cannot write the input file");
  Require(std::fclose(fp) == 0, "cannot write the input file");
  return path;
}

void WatchStandardOutput() {
  if (watchedOutput >= 0) return;
  std::fflush(stdout);
  watchedOutput = open(ScratchFile("stdout").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  Require(watchedOutput >= 0 && dup2(watchedOutput, STDOUT_FILENO) >= 0, "cannot watch standard output");
}

void CheckNothingPrinted() {
  std::fflush(stdout);
  struct stat st;
  Require(fstat(watchedOutput, &st) == 0 && st.st_size == 0, "something was written to standard output");
}

} // namespace fuzz
} // namespace tessal
