// Running the tessal host in a child process, and reading what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempFiles.h"

namespace tessal {
namespace host {

inline test::ProcessResult Host(std::vector<std::string> args) {
  args.insert(args.begin(), TESSAL_HOST_PATH);
  return test::RunProcess(args);
}

// The host under a file-size limit of `blocks` 512-byte blocks.
inline test::ProcessResult HostWithFileSizeLimit(int blocks, std::vector<std::string> args) {
  args.insert(args.begin(), {"/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$@\"",
                             "sh", TESSAL_HOST_PATH});
  return test::RunProcess(args);
}

// Exit status, and exactly one line on standard error holding `text`.
inline void ExpectOneLine(const test::ProcessResult& r, int exitCode, const std::string& text) {
  EXPECT_EQ(r.exitCode, exitCode) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(text), std::string::npos) << "expected \"" << text << "\" in: " << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// An image file decoded with its own channels (stb), for checking what the
// host wrote.
struct Decoded {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;
};
Decoded DecodeWithChannels(const std::string& path);

// A PNG of RGBA pixels, written by stb.
bool WriteRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// The files in a folder, sorted, without "." and "..".
std::vector<std::string> FilesIn(const std::string& folder);

} // namespace host
} // namespace tessal
