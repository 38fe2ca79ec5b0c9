// Commands for the bitmap entry points: each reads IN into a bitmap, lets
// the entry point change it in place (the header too, for Rotate) and
// writes what the header then describes to OUT.
#include <string>

#include "tessal.h"
#include "tessal/ArgumentChecks.h"
#include "tessal/Commands.h"
#include "tessal/HostBitmap.h"
#include "tessal/ImageFiles.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

// The entry points return nothing, so a run's status comes from the reading and writing around the
// call. The call is a lambda that carries any extra argument, which lets one template serve entry
// points with and without an int.
template <typename Call>
int RunOnBitmap(const std::string& in, const std::string& out, Call call) {
  HostImage image;
  if (int status = ReadImageFile(in, &image)) return status;
  HostBitmap bitmap = MakeHostBitmap(image);
  call(bitmap.pixels.data(), &bitmap.info);
  HostImage result;
  // The size comes from the header as the entry point left it, not from the input image: a 40 x 30
  // image turned a quarter is read back as 30 x 40.
  if (int status = ReadHostBitmap(bitmap, &result)) return status;
  return WriteImageFile(out, result);
}

int RunBitmapEntryPoint(const Invocation& call) {
  if (call.args.size() != 2) return UsageError(std::string(call.name) + " takes IN and OUT");
  const std::string &in = call.args[0], &out = call.args[1];
  // OUT is checked before the plug-in is asked for the function and before IN is read, so a
  // refused OUT ends the command ahead of both.
  if (int status = CheckImageOutput(out, {in})) return status;
  TessalBitmapEntryPoint function = nullptr;
  // Resolving looks up call.name itself, so one runner serves many commands, provided that their
  // exports have this signature.
  if (!call.Resolve(&function)) return kExitFailure;
  return RunOnBitmap(in, out, [&](BYTE* pixels, BITMAPINFO* info) { function(pixels, info); });
}

// VALUE IN OUT, VALUE a whole number. Returns the value through *value.
int RunBitmapEntryPointWithInt(const Invocation& call, const char* valueName, int* value) {
  if (call.args.size() != 3)
    return UsageError(std::string(call.name) + " takes " + valueName + ", IN and OUT");
  const std::string &in = call.args[1], &out = call.args[2];
  // The value is stored before the later checks, so a caller may see the parsed number even when
  // the status is a failure.
  if (!ParseInt(call.args[0], value)) return UsageError("not an integer: " + call.args[0]);
  if (int status = CheckImageOutput(out, {in})) return status;
  TessalBitmapEntryPointWithInt function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  const int v = *value;
  return RunOnBitmap(in, out, [&](BYTE* pixels, BITMAPINFO* info) { function(v, pixels, info); });
}

// After a successful run, one line saying that OUT (the last argument) is
// the input as it was.
int SayUnchanged(int status, const std::string& why, const Invocation& call) {
  // A failed run keeps its own message and status; the note is added only after OUT was written.
  if (status == kExitSuccess) Note(why + "; " + call.args.back() + " holds the image unchanged");
  return status;
}

int RunPlaceholder(const Invocation& call) {
  return SayUnchanged(RunBitmapEntryPoint(call), std::string(call.name) + " is a placeholder", call);
}

int RunRotate(const Invocation& call) {
  int angle = 0;
  const int status = RunBitmapEntryPointWithInt(call, "ANGLE", &angle);
  // The angle is still 0 when the argument count was wrong, and the failing status leaves here. Of
  // parsed angles, -90 and 450 give remainder 0 and get no note, while 45 leaves 45 and does.
  if (angle % 90 == 0) return status;
  return SayUnchanged(status, "Rotate turns by multiples of 90 degrees only", call);
}

int RunRotateFlip(const Invocation& call) {
  // The type goes to the entry point but does not affect the note, which follows any successful
  // run.
  int type = 0;
  return SayUnchanged(RunBitmapEntryPointWithInt(call, "TYPE", &type), "RotateFlip is a placeholder", call);
}

// Each name is also the symbol looked up in the plug-in, so it must stay spelled exactly as the
// export.
const CommandRegistration kBitmapCommands({
    {"AutoACE", "IN OUT", "automatic contrast enhancement in linear light", RunBitmapEntryPoint},
    {"AutoLACE_Ivro_Ivro", "IN OUT", "local adaptive contrast, edge-aware mask", RunBitmapEntryPoint},
    {"AutoLACE_Ivro_Kesk", "IN OUT", "local adaptive contrast, box-blurred mask", RunBitmapEntryPoint},
    {"SoftGlow", "IN OUT", "soft glow", RunBitmapEntryPoint},
    {"ColorHue", "IN OUT", "50 % tint toward hue 128 degrees", RunBitmapEntryPoint},
    {"ColorSaturation", "IN OUT", "saturation nearly doubled", RunBitmapEntryPoint},
    {"ColorTemperature", "IN OUT", "warmer: more red, less blue", RunBitmapEntryPoint},
    {"FadeRestore", "IN OUT", "automatic contrast, then a grey balance per tone", RunBitmapEntryPoint},
    {"ConvertToGrayscale", "IN OUT", "(R + G + B) / 3 in all three channels", RunBitmapEntryPoint},
    {"Antique", "IN OUT", "antique effect", RunBitmapEntryPoint},
    {"Sepia", "IN OUT", "sepia effect", RunBitmapEntryPoint},
    {"Litho", "IN OUT", "lithograph effect", RunBitmapEntryPoint},
    {"Solarize", "IN OUT", "solarize effect", RunBitmapEntryPoint},
    {"Metallic", "IN OUT", "metallic effect", RunBitmapEntryPoint},
    {"Posterize", "IN OUT", "posterize effect", RunBitmapEntryPoint},
    {"Oilify", "IN OUT", "placeholder: changes nothing", RunPlaceholder},
    {"MirrorHorizontal", "IN OUT", "row order reversed", RunBitmapEntryPoint},
    {"MirrorVertical", "IN OUT", "pixel order within rows reversed", RunBitmapEntryPoint},
    {"Rotate", "ANGLE IN OUT", "quarter turns, 90 counterclockwise", RunRotate},
    {"RotateFlip", "TYPE IN OUT", "placeholder: changes nothing", RunRotateFlip},
});

} // namespace
} // namespace host
} // namespace tessal
