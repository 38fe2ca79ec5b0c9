// Checks a command makes on its arguments before any work: before the
// library is loaded and before an image is decoded. Each returns
// kExitSuccess, or prints one line and returns the exit status (usage
// errors are kExitUsage), so a command reads
//
//   if (int status = CheckImageOutput(out, {in})) return status;
#pragma once

#include <string>
#include <vector>

namespace tessal {
namespace host {

// An output the host encodes itself: an extension it writes (see
// ImageFiles.h), then CheckOutputPath.
int CheckImageOutput(const std::string& output, const std::vector<std::string>& inputs);

// Any output: a non-empty name in a folder that exists, not a folder
// itself, and not one of the inputs (the same file under any name: another
// spelling of the path, a link).
int CheckOutputPath(const std::string& output, const std::vector<std::string>& inputs);

// A whole decimal int, nothing before or after it.
bool ParseInt(const std::string& text, int* value);

// A finite decimal number, nothing before or after it.
bool ParseNumber(const std::string& text, double* value);

} // namespace host
} // namespace tessal
