// tessal: a command-line host for the plug-in. It loads libtessal.so at run
// time, resolves an entry point by its plain name and calls it the way the
// photo application does.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EntryPoints.h"
#include "HostBitmap.h"
#include "ImageFiles.h"
#include "bitmap/TessalInterface.h"
#include "bundle/Bundle.h"

namespace tessal {
namespace host {
namespace {

const char kUsage[] =
    "usage: tessal [--lib PATH] --list\n"
    "       tessal [--lib PATH] --version\n"
    "       tessal [--lib PATH] ENTRY_POINT IN OUT\n"
    "       tessal [--lib PATH] Rotate|RotateFlip VALUE IN OUT\n"
    "       tessal [--lib PATH] VedirSuperResolution [--double] OUT FRAME1 FRAME2 FRAME3 [...]\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "tessal: %s\n", message.c_str());
  return 1;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tessal: %s (tessal --help shows the usage)\n", message.c_str());
  return 2;
}

// The library under its soname in the lib folder beside the host's bin
// folder, in the build tree as in the installed tree.
std::string DefaultLibraryPath() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return "";
  std::string exe(buffer.data(), static_cast<size_t>(n));
  const size_t slash = exe.find_last_of('/');
  return exe.substr(0, slash == std::string::npos ? 0 : slash) + "/" TESSAL_LIBRARY_FROM_HOST;
}

bool ParseInt(const char* text, int* value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

int ListEntryPoints(const platform::Bundle& bundle) {
  for (const EntryPoint& entry : KnownEntryPoints())
    if (bundle.Resolve(entry.name) != nullptr) std::printf("%s\n", entry.name);
  return 0;
}

// Reads IN into a host bitmap, lets the entry point work on it, writes OUT.
template <typename Call>
int RunOnBitmap(const char* inPath, const char* outPath, Call call) {
  RgbImage image;
  std::string error;
  if (!ReadRgbImage(inPath, &image, &error)) return Fail(error);
  HostBitmap bitmap = MakeHostBitmap(image);
  call(bitmap.pixels.data(), &bitmap.info);
  RgbImage result;
  if (!ReadHostBitmap(bitmap, &result, &error)) return Fail(error);
  if (!WriteRgbImage(outPath, result, &error)) return Fail(error);
  return 0;
}

// Reads the frames (an odd number, 3 to 15, all of one size), lets the
// entry point fuse them into a destination of their size or, with
// --double, of twice their width and height, and writes it to OUT.
int RunSuperResolution(TessalSuperResolutionEntryPoint function, int argc, char** argv) {
  int next = 0;
  const bool doubled = argc > 0 && std::strcmp(argv[0], "--double") == 0;
  if (doubled) ++next;
  if (argc - next < 4)
    return UsageError("VedirSuperResolution takes [--double] OUT and at least three frames");
  const char* outPath = argv[next++];
  const int count = argc - next;
  if (count % 2 == 0 || count > 15)
    return UsageError("VedirSuperResolution takes an odd number of frames, 3 to 15");

  std::vector<HostBitmap> frames;
  std::vector<bitmap::BYTE*> buffers;
  int width = 0, height = 0;
  for (int f = 0; f < count; ++f) {
    RgbImage image;
    std::string error;
    if (!ReadRgbImage(argv[next + f], &image, &error)) return Fail(error);
    if (f == 0) {
      width = image.width;
      height = image.height;
    } else if (image.width != width || image.height != height) {
      return Fail(std::string("all frames must have the size of the first: ") + argv[next + f]);
    }
    frames.push_back(MakeHostBitmap(image));
  }
  for (HostBitmap& frame : frames) buffers.push_back(frame.pixels.data());
  const int factor = doubled ? 2 : 1;
  HostBitmap destination = MakeBlankHostBitmap(factor * width, factor * height);
  bitmap::BYTE* destinationPixels = destination.pixels.data();
  function(count, buffers.data(), &frames[0].info, &destinationPixels, &destination.info);

  RgbImage result;
  std::string error;
  if (!ReadHostBitmap(destination, &result, &error)) return Fail(error);
  if (!WriteRgbImage(outPath, result, &error)) return Fail(error);
  return 0;
}

int CallEntryPoint(const platform::Bundle& bundle, const EntryPoint& entry, int argc,
                   char** argv) {
  void* address = bundle.Resolve(entry.name);
  if (address == nullptr) return Fail(std::string("the plug-in does not export ") + entry.name);
  switch (entry.form) {
  case CallForm::Bitmap: {
    if (argc != 2) return UsageError(std::string(entry.name) + " takes IN and OUT");
    auto function = reinterpret_cast<TessalBitmapEntryPoint>(address);
    return RunOnBitmap(argv[0], argv[1],
                       [&](bitmap::BYTE* pixels, bitmap::BITMAPINFO* info) { function(pixels, info); });
  }
  case CallForm::BitmapWithInt: {
    int value = 0;
    if (argc != 3) return UsageError(std::string(entry.name) + " takes VALUE, IN and OUT");
    if (!ParseInt(argv[0], &value)) return UsageError(std::string("not an integer: ") + argv[0]);
    auto function = reinterpret_cast<TessalBitmapEntryPointWithInt>(address);
    return RunOnBitmap(argv[1], argv[2], [&](bitmap::BYTE* pixels, bitmap::BITMAPINFO* info) {
      function(value, pixels, info);
    });
  }
  case CallForm::SuperResolution:
    return RunSuperResolution(reinterpret_cast<TessalSuperResolutionEntryPoint>(address), argc, argv);
  }
  return Fail(std::string("this host cannot call ") + entry.name);
}

int Main(int argc, char** argv) {
  std::string libraryPath = DefaultLibraryPath();
  int first = 1;
  if (argc > first + 1 && std::strcmp(argv[first], "--lib") == 0) {
    libraryPath = argv[first + 1];
    first += 2;
  }
  if (argc <= first) return UsageError("no entry point given");
  const char* command = argv[first];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  const bool version = std::strcmp(command, "--version") == 0;
  if (version) std::printf("tessal %s\n", TESSAL_VERSION);

  const bool list = std::strcmp(command, "--list") == 0;
  const EntryPoint* entry = list || version ? nullptr : FindEntryPoint(command);
  if (!list && !version && entry == nullptr) return UsageError(std::string("unknown entry point ") + command + "; tessal --list names them");

  platform::Bundle bundle(libraryPath);
  if (!bundle.IsLoaded()) return Fail("cannot load the plug-in: " + bundle.Error());
  if (version) {
    std::printf("library %s\n", bundle.LoadedPath().c_str());
    return 0;
  }
  if (list) return ListEntryPoints(bundle);
  return CallEntryPoint(bundle, *entry, argc - first - 1, argv + first + 1);
}

} // namespace
} // namespace host
} // namespace tessal

int main(int argc, char** argv) { return tessal::host::Main(argc, argv); }
