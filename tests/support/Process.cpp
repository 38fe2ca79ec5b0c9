/*
 * Runs a program with its output and error streams sent to two files in a fresh temporary folder,
 * then reads both back and deletes them. Since files hold the output, the parent can wait for the
 * child first and read afterwards, however much it prints.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessal {
namespace test {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/tessal-test-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return "";
  return buffer.data();
}

ProcessResult RunProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  const std::string dir = MakeTempDir();
  const std::string outPath = dir + "/out", errPath = dir + "/err";
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit keeps the child from flushing stdio buffers copied from
    // the parent.
    _exit(127);
  }
  int status = 0;
  // A failed fork or a child ended by a signal keeps the initial -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  rmdir(dir.c_str());
  return result;
}

} // namespace test
} // namespace tessal
