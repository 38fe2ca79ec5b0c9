// VedirSuperResolution on fuzzed frame counts, headers, destinations and
// pixels, with small sides, and now and then with one of the library's
// allocations failing (the input's last bytes choose which). Besides the
// sanitizers (LeakSanitizer among them, for the failure paths): the frames
// are never changed (unless the destination is one of them); a call the
// entry point must refuse (a count that is not odd from 3 to 15, a side
// below 17, a destination of neither the frames' size nor twice it, a depth
// of other than 3 or 4 whole bytes) leaves the destination and its header
// untouched; nothing is printed on standard output.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "superresolution/memory.h"
#include "tessal.h"

using namespace tessal;

namespace {

constexpr int kMaxFrames = 7;

BITMAPINFO Header(int width, int height, int bits, DWORD extraStride) {
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biClrImportant = static_cast<DWORD>(width) * (bits / 8) + extraStride;
  h.biSizeImage = h.biClrImportant * static_cast<DWORD>(height < 0 ? -height : height);
  return info;
}

// The allocation to fail, counted from 0, or -1 for none: a last byte of
// 0xF0 or more picks one of the first 1024, the byte before it refining.
// Reading the choice from the end keeps the meaning of every other byte.
long FailingAllocation(const uint8_t* data, size_t size) {
  if (size < 2 || data[size - 1] < 0xF0) return -1;
  return (data[size - 1] - 0xF0) * 64L + data[size - 2] % 64;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const int frames = static_cast<int>(in.Byte() % (kMaxFrames + 2)) - 1; // -1 .. 8
  const uint8_t shape = in.Byte();
  const int width = 12 + in.Byte() % 24, height = 12 + in.Byte() % 24;
  const int bits = (shape & 1) ? 32 : 24;
  BITMAPINFO source = Header(width, (shape & 2) ? -height : height, bits, in.Byte() % 4);
  if ((shape & 0x0c) == 0x0c) source.bmiHeader.biBitCount = in.Byte();
  // The destination: the frames' size, twice it, or something else.
  const int scale = (shape >> 4) % 3 + 1;
  BITMAPINFO destination = Header(width * scale, height * scale, bits, in.Byte() % 4);
  if ((shape & 0x40) != 0) destination.bmiHeader.biWidth += in.Byte() % 3 - 1;
  const bool intoFrame = (shape & 0x80) != 0 && frames > 0;

  // Frames: the input's pixels, each shifted by a few bytes.
  std::vector<std::vector<BYTE>> pixels(frames > 0 ? frames : 0);
  for (size_t f = 0; f < pixels.size(); ++f) {
    pixels[f].resize(source.bmiHeader.biSizeImage);
    for (size_t i = 0; i < pixels[f].size(); ++i)
      pixels[f][i] = in.RestSize() > 0 ? in.Rest()[(i + 3 * f) % in.RestSize()] : static_cast<BYTE>(i * 7 + f);
  }
  std::vector<BYTE*> framePointers;
  for (auto& p : pixels) framePointers.push_back(p.data());
  const std::vector<std::vector<BYTE>> framesBefore = pixels;

  std::vector<BYTE> out(destination.bmiHeader.biSizeImage, 0xA5);
  BYTE* destinationPixels = out.data();
  if (intoFrame) {
    destination = source;
    destinationPixels = framePointers[frames / 2];
  }
  const std::vector<BYTE> outBefore = out;
  const BITMAPINFO destinationBefore = destination, sourceBefore = source;

  superresolution::TestFailNthAllocation(FailingAllocation(data, size));
  VedirSuperResolution(frames, frames > 0 ? framePointers.data() : nullptr, &source, &destinationPixels,
                       &destination);
  superresolution::TestStopFailingAllocations();

  fuzz::Require(std::memcmp(&source, &sourceBefore, sizeof source) == 0, "the frames' header is kept");
  for (size_t f = 0; f < pixels.size(); ++f)
    if (!intoFrame || static_cast<int>(f) != frames / 2)
      fuzz::Require(pixels[f] == framesBefore[f], "the frames are kept");
  const BITMAPINFOHEADER& s = sourceBefore.bmiHeader;
  const BITMAPINFOHEADER& d = destinationBefore.bmiHeader;
  const int sourceHeight = s.biHeight < 0 ? -s.biHeight : s.biHeight;
  const int destinationHeight = d.biHeight < 0 ? -d.biHeight : d.biHeight;
  const bool sameSize = d.biWidth == s.biWidth && destinationHeight == sourceHeight;
  const bool doubled = d.biWidth == 2 * s.biWidth && destinationHeight == 2 * sourceHeight;
  // Bytes per pixel are biBitCount / 8 truncated to a byte: 31 bits are 3.
  const int bytesPerPixel = static_cast<BYTE>(s.biBitCount / 8);
  const bool mustRefuse = frames < 3 || frames % 2 == 0 || s.biWidth < 17 || sourceHeight < 17 ||
                          !(sameSize || doubled) || (bytesPerPixel != 3 && bytesPerPixel != 4);
  if (mustRefuse && !intoFrame) {
    fuzz::Require(out == outBefore, "a refused call leaves the destination untouched");
    fuzz::Require(std::memcmp(&destination, &destinationBefore, sizeof destination) == 0,
                  "a refused call leaves the destination's header untouched");
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
