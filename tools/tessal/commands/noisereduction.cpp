// The noise-reduction commands: doNoiseReduction file to file inside the
// plug-in (it reads IN and writes OUT as TIFF, adding ".tif" when missing),
// and the plug-in's exported main, handed the words that follow as its
// command line.
#include <string>
#include <vector>

#include "ArgumentChecks.h"
#include "Commands.h"
#include "Messages.h"
#include "tessal.h"

namespace tessal {
namespace host {
namespace {

int RunDoNoiseReduction(const Invocation& call) {
  if (call.args.size() != 3) return UsageError("doNoiseReduction takes -L, -M or -H, then IN and OUT");
  std::string mode = call.args[0], in = call.args[1], out = call.args[2];
  if (mode != "-L" && mode != "-M" && mode != "-H")
    return UsageError("the strength is -L, -M or -H, not " + mode);
  if (int status = CheckOutputPath(out, {in})) return status;
  decltype(&doNoiseReduction) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  const int result = function(&in[0], &out[0], &mode[0]);
  if (result != 0) return Fail("doNoiseReduction failed with result " + std::to_string(result));
  return kExitSuccess;
}

// No checks of its own: the words go to the tool as they are, and the tool
// answers a wrong call with its usage text.
int RunNoiseReductionMain(const Invocation& call) {
  TessalNoiseReductionMain function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  std::vector<std::string> words = call.args;
  words.insert(words.begin(), call.name);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  const int result = function(static_cast<int>(words.size()), argv.data());
  if (result != 0) return Fail("main failed with result " + std::to_string(result));
  return kExitSuccess;
}

const CommandRegistration kNoiseReductionCommands({
    {"doNoiseReduction", "-L|-M|-H IN OUT", "noise reduced, little, medium or aggressive, written as TIFF",
     RunDoNoiseReduction},
    {"main", "[-L|-M|-H IN OUT]", "the noise-reduction tool's own command line", RunNoiseReductionMain},
});

} // namespace
} // namespace host
} // namespace tessal
