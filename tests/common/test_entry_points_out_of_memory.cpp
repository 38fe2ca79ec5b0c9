// The file and buffer entry points when memory runs out: every allocation a
// call makes through operator new is failed in turn (one per run), and the
// call must still return one of its documented results, leave no output
// file behind when it fails, and (under LeakSanitizer) hold on to nothing.
// This program replaces the global operator new for that, so it runs apart
// from the other tests.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "dustremoval/DustRemove.h"
#include "redeye/RedEyeRemoval.h"
#include "support/HandMadeFiles.h"
#include "support/RedEyePortrait.h"
#include "support/TempFiles.h"
#include "tessal.h"

namespace {

// Allocations still to let through before one fails; negative: none fails.
long g_allocationsBeforeFailure = -1;
long g_allocationsCounted = 0;

void* AllocateUnlessFailing(size_t size) noexcept {
  ++g_allocationsCounted;
  if (g_allocationsBeforeFailure == 0) {
    g_allocationsBeforeFailure = -1;
    return nullptr;
  }
  if (g_allocationsBeforeFailure > 0) --g_allocationsBeforeFailure;
  return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(size_t size) {
  if (void* p = AllocateUnlessFailing(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateUnlessFailing(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateUnlessFailing(size); }
// The replacements take memory from malloc, so free gives it back; the
// compiler cannot see that they pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tessal {
namespace {

using test::Bytes;

// The names in a folder.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Removes what a call wrote.
void RemoveAllBut(const test::TempFolder& dir, const std::set<std::string>& kept) {
  for (const std::string& name : FilesIn(dir.path()))
    if (kept.count(name) == 0) std::remove(dir.File(name).c_str());
}

bool WritePpm(const std::string& path, const test::Photo& photo) {
  const std::string header = "P6\n" + std::to_string(photo.width) + " " + std::to_string(photo.height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), photo.rgb.begin(), photo.rgb.end());
  return test::WriteBytes(path, bytes);
}

// One entry point on fixed arguments: its result, whether that result
// means success, and whether it is one the entry point documents, with
// the messages it documents on standard error; for one that changes its
// input, `restore` puts the input back after a success and `unchanged`
// says whether a failure left it as it was.
struct EntryCall {
  const char* name;
  std::function<int()> call;
  std::function<bool(int)> succeeded;
  std::function<bool(int, const std::string&)> documented;
  std::function<void()> restore = [] {};
  std::function<bool()> unchanged = [] { return true; };
};

// How many allocations the call makes when none fails.
long AllocationsOf(const EntryCall& entry) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  g_allocationsCounted = 0;
  entry.call();
  const long counted = g_allocationsCounted;
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return counted;
}

// Runs the call with allocation `n` failing; its result.
int RunFailingAllocation(const EntryCall& entry, long n) {
  g_allocationsBeforeFailure = n;
  const int result = entry.call();
  g_allocationsBeforeFailure = -1;
  return result;
}

// Fails each allocation of the call in turn and checks every result; the
// folder must hold only the inputs after a failure.
void SweepAllocationFailures(const EntryCall& entry, const test::TempFolder& dir) {
  const std::set<std::string> inputs = FilesIn(dir.path());
  const long total = AllocationsOf(entry);
  ASSERT_GT(total, 0) << entry.name;
  RemoveAllBut(dir, inputs);
  entry.restore();
  int failures = 0;
  for (long n = 0; n < total; ++n) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int result = RunFailingAllocation(entry, n);
    testing::internal::GetCapturedStdout();
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(entry.documented(result, messages))
        << entry.name << ": allocation " << n << " of " << total << " failing gave " << result << "\n" << messages;
    if (entry.succeeded(result)) {
      RemoveAllBut(dir, inputs);
      entry.restore();
    } else {
      ++failures;
      EXPECT_EQ(FilesIn(dir.path()), inputs) << entry.name << ": allocation " << n << " failing left a file";
      EXPECT_TRUE(entry.unchanged()) << entry.name << ": allocation " << n << " failing changed the input";
    }
  }
  // A failure to allocate is not always fatal, but most are.
  EXPECT_GT(failures, 0) << entry.name;
}

test::Photo Skin(int width, int height, const std::vector<std::pair<int, int>>& pupils) {
  return test::SkinWithRedPupils(width, height, pupils, 6);
}

TEST(EntryPointsOutOfMemory, DustRemovalReturnsADocumentedFailureAndLeavesNoFile) {
  test::TempFolder dir;
  test::Photo photo = Skin(48, 40, {});
  for (int i = 0; i < 6; ++i) std::fill_n(&photo.rgb[3 * (size_t(6 * i + 4) * 48 + 7 * i + 3)], 6, uint8_t(255));
  ASSERT_TRUE(WritePpm(dir.File("dusty.ppm"), photo));
  for (int mode : {0, 1, 2, 4}) {
    std::string in = dir.File("dusty.ppm"), out = dir.File("clean.pnm");
    const EntryCall entry{"doDustRemove",
                          [&] { return doDustRemove(&in[0], &out[0], mode, 5, 10.0, 1.0, -1.0); },
                          [](int r) { return r == dustremoval::kDustDone; },
                          [](int r, const std::string& messages) {
                            if (r == dustremoval::kDustNoMemory)
                              return messages.find("for dust&Scratch removal!") != std::string::npos;
                            return r >= dustremoval::kDustDone && r <= dustremoval::kDustUnwritableOutput;
                          }};
    SweepAllocationFailures(entry, dir);
  }
}

TEST(EntryPointsOutOfMemory, RedEyeToolsReturnADocumentedFailureAndLeaveNoFile) {
  test::TempFolder dir;
  ASSERT_TRUE(WritePpm(dir.File("eyes.ppm"), test::SkinWithRedPupils(600, 500, {{150, 150}, {150, 230}}, 10)));
  std::string in = dir.File("eyes.ppm"), out = dir.File("fixed.jpg");
  const EntryCall automatic{"doAutomaticRedEyeRemoval",
                            [&] { return doAutomaticRedEyeRemoval(&in[0], &out[0]); },
                            [](int r) { return r >= 0; },
                            [](int r, const std::string&) { return r >= -1; }};
  SweepAllocationFailures(automatic, dir);
  const EntryCall manual{"doManualRedEyeRemoval",
                         [&] { return doManualRedEyeRemoval(&in[0], &out[0], 150, 150); },
                         [&](int r) { return r == 1 || test::FileExists(out); },
                         [](int r, const std::string&) { return r == 0 || r == 1; }};
  SweepAllocationFailures(manual, dir);
}

TEST(EntryPointsOutOfMemory, NoiseReductionReturnsADocumentedFailureAndLeavesNoFile) {
  test::TempFolder dir;
  ASSERT_TRUE(WritePpm(dir.File("noisy.ppm"), Skin(64, 48, {})));
  std::string in = dir.File("noisy.ppm"), out = dir.File("quiet.tif"), mode = "-M";
  const EntryCall entry{"doNoiseReduction", [&] { return doNoiseReduction(&in[0], &out[0], &mode[0]); },
                        [](int r) { return r == 0; }, [](int r, const std::string&) { return r == 0 || r == -1; }};
  SweepAllocationFailures(entry, dir);
}

TEST(EntryPointsOutOfMemory, ExportRotationLeavesTheFileAsItWasOnFailure) {
  test::TempFolder dir;
  test::BmpFixture bmp;
  bmp.width = 4;
  bmp.height = 3;
  for (int i = 0; i < 36; ++i) bmp.pixels.push_back(static_cast<uint8_t>(7 * i));
  const Bytes original = test::MakeBmp(bmp);
  const std::string path = dir.File("turn.bmp");
  ASSERT_TRUE(test::WriteBytes(path, original));
  FSRef ref{};
  ASSERT_LT(std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str()), int(sizeof ref.path));
  const EntryCall entry{"RotateRight", [&] { return int(RotateRight(ref, ref)); }, [](int r) { return r == 1; },
                        [](int r, const std::string&) { return r == 0 || r == 1; },
                        [&] { test::WriteBytes(path, original); },
                        [&] { return test::ReadBytes(path) == original; }};
  SweepAllocationFailures(entry, dir);
}

TEST(EntryPointsOutOfMemory, BufferCorrectionReturnsADocumentedResult) {
  test::TempFolder dir;
  const test::Photo photo = Skin(40, 40, {{20, 20}});
  std::vector<uint8_t> mask(12 * 12);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 12; ++c) mask[size_t(r) * 12 + c] = (r - 6) * (r - 6) + (c - 6) * (c - 6) <= 20;
  std::vector<uint8_t> rgb(photo.rgb.size()), m(mask.size());
  const EntryCall entry{"ccmCorrectBufferRGB",
                        [&] {
                          std::memcpy(rgb.data(), photo.rgb.data(), rgb.size());
                          std::memcpy(m.data(), mask.data(), m.size());
                          return ccmCorrectBufferRGB(rgb.data(), m.data(), 40, 40, 14, 14, 25, 25, 0);
                        },
                        [](int r) { return r == 0; },
                        [](int r, const std::string&) { return r == 0 || r == -1; }};
  SweepAllocationFailures(entry, dir);
}

} // namespace
} // namespace tessal
