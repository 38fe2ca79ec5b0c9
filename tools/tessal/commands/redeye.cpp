// The red-eye buffer corrections: IN is recoloured under the mask image
// MASK, whose top-left pixel sits at column COL and row ROW of IN (a mask
// pixel counts as marked when any of its colour bytes is non-zero), with
// the feather FEATHER (0 picks one from the mask's area); OUT is IN
// recoloured. The RGBA form works on IN with alpha (added as 255 when IN
// has none) and keeps it.
#include <cstdint>
#include <string>
#include <vector>

#include "tessal.h"
#include "tessal/ArgumentChecks.h"
#include "tessal/Commands.h"
#include "tessal/ImageFiles.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

using CorrectBuffer = decltype(&ccmCorrectBufferRGB);

std::vector<unsigned char> MaskBytes(const HostImage& mask) {
  std::vector<unsigned char> bytes(static_cast<size_t>(mask.width) * mask.height);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t* px = &mask.pixels[i * mask.channels];
    bytes[i] = (px[0] | px[1] | px[2]) != 0;
  }
  return bytes;
}

int RunCorrectBuffer(const Invocation& call, int channels) {
  const std::string name = call.name;
  if (call.args.size() != 6) return UsageError(name + " takes IN, MASK, COL, ROW, FEATHER and OUT");
  const std::string in = call.args[0], maskPath = call.args[1], out = call.args[5];
  int col = 0, row = 0, feather = 0;
  if (!ParseInt(call.args[2], &col)) return UsageError("COL is not an integer: " + call.args[2]);
  if (!ParseInt(call.args[3], &row)) return UsageError("ROW is not an integer: " + call.args[3]);
  if (!ParseInt(call.args[4], &feather)) return UsageError("FEATHER is not an integer: " + call.args[4]);
  if (int status = CheckImageOutput(out, {in, maskPath})) return status;
  CorrectBuffer function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  HostImage image, mask;
  if (int status = ReadImageFile(in, &image)) return status;
  if (int status = ReadImageFile(maskPath, &mask)) return status;
  image = WithChannels(image, channels);
  std::vector<unsigned char> maskBytes = MaskBytes(mask);
  const long long lastCol = static_cast<long long>(col) + mask.width - 1;
  const long long lastRow = static_cast<long long>(row) + mask.height - 1;
  if (lastCol > INT32_MAX || lastRow > INT32_MAX)
    return Fail("the mask at " + call.args[2] + ", " + call.args[3] + " does not fit in " + in);
  const int result = function(image.pixels.data(), maskBytes.data(), image.width, image.height, col, row,
                              static_cast<int>(lastCol), static_cast<int>(lastRow), feather);
  if (result != 0) return Fail(name + " failed with result " + std::to_string(result));
  return WriteImageFile(out, image);
}

int RunCcmCorrectBufferRGB(const Invocation& call) { return RunCorrectBuffer(call, 3); }
int RunCcmCorrectBufferRGBA(const Invocation& call) { return RunCorrectBuffer(call, 4); }

const CommandRegistration kRedEyeCommands({
    {"ccmCorrectBufferRGB", "IN MASK COL ROW FEATHER OUT", "red pupil under the mask image recoloured",
     RunCcmCorrectBufferRGB},
    {"ccmCorrectBufferRGBA", "IN MASK COL ROW FEATHER OUT", "the same on RGBA pixels, alpha kept",
     RunCcmCorrectBufferRGBA},
});

} // namespace
} // namespace host
} // namespace tessal
