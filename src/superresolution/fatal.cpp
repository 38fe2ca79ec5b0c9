// The fatal reports. The library never ends the process: the report is
// printed and the work unwinds to its owner.
#include <cstdio>

#include "superresolution/vp_error.h"

namespace tessal {
namespace superresolution {

void vp_fatal_error(const char* errstr, int line, const char* file) {
  std::fprintf(stderr, "\nFATAL ERROR DETECTED\n");
  std::fprintf(stderr, "    LINE: %d\n", line);
  std::fprintf(stderr, "    FILE: %s\n", file);
  std::fprintf(stderr, "    DESC: %s\n", errstr);
}

void vp_fatal_exit(VP_ERROR* errlist, int line, const char* file) {
  std::fprintf(stderr, "\n---> FATAL ERROR DETECTED\n");
  vp_print_errstack(errlist);
  std::fprintf(stderr, "Program exited at line %d file %s\n", line, file);
  throw FatalError(errlist, 1);
}

} // namespace superresolution
} // namespace tessal
