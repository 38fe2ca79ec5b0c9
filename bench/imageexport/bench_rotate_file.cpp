// RotateRight of a 6000 x 4000 JPEG in place, one thread: decoding, the
// quarter turn, encoding at the default quality (libjpeg 95), the flush to
// the disk and the rename. Beside it the parts alone: decoding, and turning
// through the matrix renderer into bands. Peers (jpegtran -rotate 90 for
// the lossless floor, vips rot) are measured outside this program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "carbon/Files.h"
#include "carbon/SafeFiles.h"
#include "imageexport/ImageExport.h"
#include "quicktime/ImageFormats.h"
#include "quicktime/MatrixRendering.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

const test::TempFolder& Folder() {
  static const test::TempFolder folder;
  return folder;
}

class PhotoRows : public platform::RowProducer {
public:
  explicit PhotoRows(const test::Photo& photo) : photo_(photo) {}
  const unsigned char* Row(int y) override { return photo_.rgb.data() + size_t(y) * photo_.width * 3; }

private:
  const test::Photo& photo_;
};

// rocket.jpg scaled to camera size and written as a JPEG at quality 95
// (made once).
const std::string& CameraJpeg() {
  static const std::string path = [] {
    // No settings file: the default quality.
    setenv("TESSAL_PREFERENCES_FILE", Folder().File("no-settings.conf").c_str(), 1);
    const test::Photo photo = test::ScalePhoto(test::LoadPhoto("rocket.jpg"), kWidth, kHeight);
    const std::string file = Folder().File("camera.jpg");
    test::WriteBytes(file, {});
    platform::ImageHeader header;
    header.width = kWidth;
    header.height = kHeight;
    PhotoRows rows(photo);
    platform::WriteImageFile(file.c_str(), platform::ImageFormat::Jpeg, header, &rows, platform::codecMaxQuality);
    return file;
  }();
  return path;
}

void BM_RotateRightJpeg24MP(benchmark::State& state) {
  const std::string& path = CameraJpeg();
  platform::FSRef ref;
  if (platform::FSPathMakeRef(path.c_str(), &ref, nullptr) != platform::noErr) {
    state.SkipWithError("no camera-size JPEG");
    return;
  }
  for (auto _ : state)
    if (!RotateRight(ref, ref)) state.SkipWithError("RotateRight failed");
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RotateRightJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeJpeg24MP(benchmark::State& state) {
  const std::string& path = CameraJpeg();
  for (auto _ : state) {
    platform::OSErr err = platform::noErr;
    FILE* fp = platform::OpenRegularForReading(path.c_str(), &err);
    platform::PixelImage image;
    if (fp == nullptr || platform::DecodeImage(fp, platform::ImageFormat::Jpeg, &image) != platform::noErr)
      state.SkipWithError("decoding failed");
    if (fp != nullptr) std::fclose(fp);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_DecodeJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuarterTurnRendering24MP(benchmark::State& state) {
  platform::PixelImage image;
  image.header.width = kWidth;
  image.header.height = kHeight;
  image.pixels.assign(size_t(kPixels) * 3, 0x80);
  platform::MatrixRecord m;
  platform::SetIdentityMatrix(&m);
  platform::RotateMatrix(&m, platform::Long2Fix(90), 0, 0);
  platform::TranslateMatrix(&m, platform::Long2Fix(kHeight), 0);
  const platform::Rect bounds = {0, 0, kWidth, kHeight};
  platform::MatrixRenderer renderer;
  renderer.Prepare(image, m, bounds);
  std::vector<unsigned char> band(size_t(kHeight) * 3 * 64);
  for (auto _ : state) {
    for (int y = 0; y < kWidth; y += 64) renderer.RenderRows(y, std::min(64, kWidth - y), band.data());
    benchmark::DoNotOptimize(band.data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_QuarterTurnRendering24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tessal
