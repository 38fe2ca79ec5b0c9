/*
 * Turns away a bad command line before costly work starts. The image check settles the extension,
 * then hands on to the path check, which looks at the folder, the output itself and finally the
 * inputs, stopping at the first problem. The two parsers convert a whole string or return false,
 * and on false the caller's value is left as it was.
 */
#include "tessal/ArgumentChecks.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "tessal/FilePaths.h"
#include "tessal/ImageFiles.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

// Device and inode together identify a file, so a hard link or another spelling of the path
// compares equal.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int CheckImageOutput(const std::string& output, const std::vector<std::string>& inputs) {
  ImageFormat format;
  if (!OutputFormatOf(output, &format))
    return UsageError("cannot write " + output + ": the output must end in " + kOutputExtensions);
  return CheckOutputPath(output, inputs);
}

int CheckOutputPath(const std::string& output, const std::vector<std::string>& inputs) {
  if (output.empty()) return UsageError("the output file name is empty");
  struct stat folder;
  const std::string dir = FolderOf(output);
  if (stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    return UsageError("cannot write " + output + ": there is no folder " + dir);
  struct stat out;
  if (stat(output.c_str(), &out) != 0) return kExitSuccess; // a new file is no input
  if (S_ISDIR(out.st_mode)) return UsageError("cannot write " + output + ": it is a folder");
  for (const std::string& input : inputs) {
    struct stat in;
    if (stat(input.c_str(), &in) == 0 && SameFile(in, out))
      return UsageError("the output " + output + " is the input " + input +
                        "; name a new file for the result");
  }
  return kExitSuccess;
}

bool ParseInt(const std::string& text, int* value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The range is tested while the value is still a long, which can be wider than int. For "12x"
  // end stops at the x, and for "" it never moves.
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // "1e999" overflows and sets errno, while "inf" and "nan" convert without an error and are
  // caught by isfinite.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

} // namespace host
} // namespace tessal
