/*
 * Writes the host's one-line messages to standard error; the failing kinds also return the exit
 * status, so a caller can report and leave in one return statement.
 */
#include "tessal/Messages.h"

#include <cstdio>
#include <cstring>

namespace tessal {
namespace host {

int Fail(const std::string& message) {
  std::fprintf(stderr, "tessal: %s\n", message.c_str());
  return kExitFailure;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tessal: %s (tessal --help shows the usage)\n", message.c_str());
  return kExitUsage;
}

void Note(const std::string& message) { std::fprintf(stderr, "tessal: %s\n", message.c_str()); }

std::string SystemReason(int error) { return std::strerror(error); }

} // namespace host
} // namespace tessal
