// VedirSuperResolution [--double] FRAME1 FRAME2 FRAME3 [...] OUT: fuses an
// odd number of frames of one scene onto the middle one, at their size or
// at twice their width and height.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec/ImageLimits.h"
#include "tessal.h"
#include "tessal/ArgumentChecks.h"
#include "tessal/Commands.h"
#include "tessal/HostBitmap.h"
#include "tessal/ImageFiles.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

// What the entry point accepts; outside these it leaves the destination
// black, so the host refuses such calls itself.
constexpr int kFewestFrames = 3;
constexpr int kMostFrames = 15;
constexpr int kSmallestSide = 17;

struct Request {
  bool doubled = false;
  std::vector<std::string> frames;
  std::string output;
};

int ParseRequest(const Invocation& call, Request* request) {
  size_t next = 0;
  request->doubled = !call.args.empty() && call.args[0] == "--double";
  if (request->doubled) ++next;
  if (call.args.size() < next + 2)
    return UsageError("VedirSuperResolution takes [--double], the frames and then OUT");
  request->frames.assign(call.args.begin() + static_cast<long>(next), call.args.end() - 1);
  request->output = call.args.back();
  return kExitSuccess;
}

std::string SizeText(const ImageInfo& info) {
  return std::to_string(info.width) + " x " + std::to_string(info.height);
}

// The entry point's preconditions, from the frames' headers alone: an odd
// count from 3 to 15, one size, at least 17 pixels a side, and a
// destination whose buffer can be described.
int CheckFrames(const Request& request, ImageInfo* size, bool* alpha) {
  const int count = static_cast<int>(request.frames.size());
  if (count < kFewestFrames || count > kMostFrames || count % 2 == 0)
    return UsageError("VedirSuperResolution takes an odd number of frames, 3 to 15, then OUT; got " +
                      std::to_string(count) + " frame" + (count == 1 ? "" : "s"));
  *alpha = false;
  for (size_t f = 0; f < request.frames.size(); ++f) {
    ImageInfo info;
    if (int status = ProbeImageFile(request.frames[f], &info)) return status;
    if (f == 0) *size = info;
    if (info.width != size->width || info.height != size->height)
      return UsageError("all frames must have the size of the first (" + SizeText(*size) + "): " +
                        request.frames[f] + " is " + SizeText(info));
    if (info.width < kSmallestSide || info.height < kSmallestSide)
      return UsageError("frames must be at least 17 pixels a side: " + request.frames[f] + " is " +
                        SizeText(info));
    *alpha = *alpha || info.alpha;
  }
  // The output forgotten after an even number of frames would turn the
  // last frame into the output: an existing image of the frames' size is
  // taken for a frame and not overwritten.
  ImageInfo existing;
  if (!request.doubled && IsImageFile(request.output, &existing) && existing.width == size->width &&
      existing.height == size->height)
    return UsageError(request.output + " is an image of the frames' size, perhaps a frame: the output must be "
                      "a new file (or remove it first)");
  const int factor = request.doubled ? 2 : 1;
  size_t bytes = 0;
  if (!codec::ImageBytes(int64_t{factor} * size->width, int64_t{factor} * size->height, 4, &bytes))
    return UsageError("the fused image of " + SizeText(*size) + " frames" +
                      (request.doubled ? " at twice their size" : "") + " would be too large");
  return kExitSuccess;
}

// The entry point writes colour only; the fused frame keeps the alpha of
// the middle frame, each alpha taken to the factor x factor block it grows
// into.
void CopyAlpha(const HostImage& middle, int factor, HostBitmap* destination) {
  const size_t stride = destination->info.bmiHeader.biClrImportant;
  for (int y = 0; y < middle.height * factor; ++y)
    for (int x = 0; x < middle.width * factor; ++x)
      destination->pixels[static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x) + 3] =
          middle.pixels[4 * (static_cast<size_t>(y / factor) * middle.width + x / factor) + 3];
}

bool ColourIsBlack(const HostImage& image) {
  for (size_t i = 0; i < image.pixels.size(); i += image.channels)
    if (image.pixels[i] != 0 || image.pixels[i + 1] != 0 || image.pixels[i + 2] != 0) return false;
  return true;
}

int RunSuperResolution(const Invocation& call) {
  Request request;
  if (int status = ParseRequest(call, &request)) return status;
  if (int status = CheckImageOutput(request.output, request.frames)) return status;
  ImageInfo size;
  bool alpha = false;
  if (int status = CheckFrames(request, &size, &alpha)) return status;
  TessalSuperResolutionEntryPoint function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;

  // Only the middle frame's image is kept beside the bitmaps: its alpha
  // goes into the destination.
  const int channels = alpha ? 4 : 3;
  const size_t middleIndex = request.frames.size() / 2;
  HostImage middle;
  std::vector<HostBitmap> frames;
  for (size_t f = 0; f < request.frames.size(); ++f) {
    HostImage image;
    if (int status = ReadImageFile(request.frames[f], &image)) return status;
    // One header describes every frame: 32 bits when any has alpha.
    if (image.channels != channels) image = WithChannels(image, channels);
    frames.push_back(MakeHostBitmap(image));
    if (f == middleIndex) middle = std::move(image);
  }
  std::vector<BYTE*> buffers;
  for (HostBitmap& frame : frames) buffers.push_back(frame.pixels.data());
  const int factor = request.doubled ? 2 : 1;
  HostBitmap destination = MakeBlankHostBitmap(factor * size.width, factor * size.height, channels);
  if (alpha) CopyAlpha(middle, factor, &destination);
  BYTE* destinationPixels = destination.pixels.data();
  function(static_cast<int>(frames.size()), buffers.data(), &frames[0].info, &destinationPixels,
           &destination.info);

  HostImage result;
  if (int status = ReadHostBitmap(destination, &result)) return status;
  // A refused call or a failure inside leaves the destination black; a
  // black result is only sound when the frames are black.
  if (ColourIsBlack(result) && !ColourIsBlack(middle))
    return Fail("VedirSuperResolution did not fuse the frames (refused, or out of memory); " +
                request.output + " was not written");
  return WriteImageFile(request.output, result);
}

const CommandRegistration kSuperResolutionCommands({
    {"VedirSuperResolution", "[--double] FRAME1 FRAME2 FRAME3 [...] OUT",
     "fuses 3 to 15 frames onto the middle one, at their size or twice it", RunSuperResolution},
});

} // namespace
} // namespace host
} // namespace tessal
