// The dust and scratch removal command: file to file inside the plug-in,
// which reads IN, writes OUT (adding the format's extension when missing)
// and says on standard error which file it wrote.
#include <string>

#include "tessal.h"
#include "tessal/ArgumentChecks.h"
#include "tessal/Commands.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

int RunDoDustRemove(const Invocation& call) {
  if (call.args.size() != 7)
    return UsageError("doDustRemove takes IN, OUT, MODE, SIZE, CONTRAST, DIFF and VOLUME");
  std::string in = call.args[0], out = call.args[1];
  int mode = 0, size = 0;
  double contrast = 0, diff = 0, volume = 0;
  if (!ParseInt(call.args[2], &mode)) return UsageError("MODE is not an integer: " + call.args[2]);
  if (!ParseInt(call.args[3], &size)) return UsageError("SIZE is not an integer: " + call.args[3]);
  if (!ParseNumber(call.args[4], &contrast)) return UsageError("CONTRAST is not a number: " + call.args[4]);
  if (!ParseNumber(call.args[5], &diff)) return UsageError("DIFF is not a number: " + call.args[5]);
  if (!ParseNumber(call.args[6], &volume)) return UsageError("VOLUME is not a number: " + call.args[6]);
  if (int status = CheckOutputPath(out, {in})) return status;
  decltype(&doDustRemove) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  const int result = function(&in[0], &out[0], mode, size, contrast, diff, volume);
  if (result != 0) return Fail("doDustRemove failed with result " + std::to_string(result));
  return kExitSuccess;
}

const CommandRegistration kDustRemovalCommands({
    {"doDustRemove", "IN OUT MODE SIZE CONTRAST DIFF VOLUME",
     "light specks and scratches repaired (MODE 0 marks, 1 median, 2 patch, 4 directional)", RunDoDustRemove},
});

} // namespace
} // namespace host
} // namespace tessal
