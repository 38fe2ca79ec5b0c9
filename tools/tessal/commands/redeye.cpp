// The red-eye file tools, file to file inside the plug-in: the automatic
// one corrects every red pupil it finds in IN, the manual one the pupil
// around the point at column X, row Y; both write OUT as JPEG (".jpg"
// added to a longer name without it).
//
// The red-eye buffer corrections: IN is recoloured under the mask image
// MASK, whose top-left pixel sits at column COL and row ROW of IN (a mask
// pixel counts as marked when any of its colour bytes is non-zero), with
// the feather FEATHER (0 picks one from the mask's area); OUT is IN
// recoloured. The RGBA form works on IN with alpha (added as 255 when IN
// has none) and keeps it.
#include <sys/stat.h>

#include <cctype>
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

// Where the plug-in's JPEG writer puts OUT.
std::string JpegOutputName(const std::string& out) {
  if (out.size() <= 4) return out;
  std::string ending = out.substr(out.size() - 4);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".jpg" ? out : out + ".jpg";
}

// The file's modification time, or -1 when there is none.
long long ModificationTime(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

int RunDoAutomaticRedEyeRemoval(const Invocation& call) {
  if (call.args.size() != 2) return UsageError("doAutomaticRedEyeRemoval takes IN and OUT");
  std::string in = call.args[0], out = call.args[1];
  if (int status = CheckOutputPath(JpegOutputName(out), {in})) return status;
  decltype(&doAutomaticRedEyeRemoval) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  const int eyes = function(&in[0], &out[0]);
  if (eyes < 0) return Fail("doAutomaticRedEyeRemoval failed with result " + std::to_string(eyes));
  Note(std::to_string(eyes) + (eyes == 1 ? " red eye" : " red eyes") + " corrected; written to " +
       JpegOutputName(out));
  return kExitSuccess;
}

int RunDoManualRedEyeRemoval(const Invocation& call) {
  if (call.args.size() != 4) return UsageError("doManualRedEyeRemoval takes IN, OUT, X and Y");
  std::string in = call.args[0], out = call.args[1];
  int x = 0, y = 0;
  if (!ParseInt(call.args[2], &x)) return UsageError("X is not an integer: " + call.args[2]);
  if (!ParseInt(call.args[3], &y)) return UsageError("Y is not an integer: " + call.args[3]);
  const std::string written = JpegOutputName(out);
  if (int status = CheckOutputPath(written, {in})) return status;
  decltype(&doManualRedEyeRemoval) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  const long long before = ModificationTime(written);
  const int corrected = function(&in[0], &out[0], x, y);
  const long long after = ModificationTime(written);
  const std::string point = call.args[2] + ", " + call.args[3];
  if (corrected == 1) {
    Note("the red pupil at " + point + " corrected; written to " + written);
    return kExitSuccess;
  }
  if (after != -1 && after != before) {
    Note("no red pupil at " + point + "; the image was written unchanged to " + written);
    return kExitSuccess;
  }
  return Fail("doManualRedEyeRemoval corrected nothing at " + point + " and wrote no file");
}

const CommandRegistration kRedEyeCommands({
    {"doAutomaticRedEyeRemoval", "IN OUT", "every red pupil found recoloured; JPEG output",
     RunDoAutomaticRedEyeRemoval},
    {"doManualRedEyeRemoval", "IN OUT X Y", "the red pupil around column X, row Y recoloured; JPEG output",
     RunDoManualRedEyeRemoval},
    {"ccmCorrectBufferRGB", "IN MASK COL ROW FEATHER OUT", "red pupil under the mask image recoloured",
     RunCcmCorrectBufferRGB},
    {"ccmCorrectBufferRGBA", "IN MASK COL ROW FEATHER OUT", "the same on RGBA pixels, alpha kept",
     RunCcmCorrectBufferRGBA},
});

} // namespace
} // namespace host
} // namespace tessal
