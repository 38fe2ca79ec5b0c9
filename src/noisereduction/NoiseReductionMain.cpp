// The tool's command-line entry, exported from the plug-in only: a program
// linking the library's objects keeps its own main.
#include "noisereduction/NoiseReduction.h"

extern "C" TESSAL_NOISE_EXPORT int main(int argc, char** argv);

namespace {

// The argument at `index`, or an empty text when the call has none.
char* argumentAt(int argc, char** argv, int index) {
  static char empty[] = "";
  if (argv == nullptr || index >= argc || argv[index] == nullptr) return empty;
  return argv[index];
}

} // namespace

// The switch, the input path and the output path; further arguments (the
// usage text's optional parameter file) are ignored.
extern "C" int main(int argc, char** argv) {
  return doNoiseReduction(argumentAt(argc, argv, 2), argumentAt(argc, argv, 3), argumentAt(argc, argv, 1));
}
