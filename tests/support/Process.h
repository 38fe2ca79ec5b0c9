// Runs a child process (the tessal host) and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace tessal {
namespace test {

struct ProcessResult {
  int exitCode = -1; // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// argv[0] is the program path; no shell is involved.
ProcessResult RunProcess(const std::vector<std::string>& argv);

// A fresh, empty folder under the system's temporary folder.
std::string MakeTempDir();

} // namespace test
} // namespace tessal
