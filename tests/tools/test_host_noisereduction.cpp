// The noise-reduction commands: doNoiseReduction with its words checked by
// the host, and the plug-in's main handed the words as they are.
#include <gtest/gtest.h>

#include <string>

#include "HostRuns.h"
#include "noisereduction/NoiseReduction.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace host {
namespace {

using test::ProcessResult;

TEST(TessalHostNoiseReduction, DenoisesAPhotoAsAnInProcessCallDoes) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("rocket.jpg");
  const ProcessResult r = Host({"doNoiseReduction", "-M", photo, dir.File("host")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const ProcessResult m = Host({"main", "-M", photo, dir.File("main.tif")});
  ASSERT_EQ(m.exitCode, 0) << m.err;
  std::string in = photo, out = dir.File("direct"), mode = "-M";
  ASSERT_EQ(doNoiseReduction(&in[0], &out[0], &mode[0]), 0);
  const test::Bytes direct = test::ReadBytes(dir.File("direct.tif"));
  EXPECT_FALSE(direct.empty());
  EXPECT_TRUE(test::ReadBytes(dir.File("host.tif")) == direct);
  EXPECT_TRUE(test::ReadBytes(dir.File("main.tif")) == direct);
}

TEST(TessalHostNoiseReduction, BadWordsAreRefusedAndFailuresLeaveNoFile) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("rocket.jpg");
  ExpectOneLine(Host({"doNoiseReduction", "-M", photo}), 2, "doNoiseReduction takes -L, -M or -H, then IN and OUT");
  ExpectOneLine(Host({"doNoiseReduction", "-m", photo, dir.File("o")}), 2, "the strength is -L, -M or -H, not -m");
  ExpectOneLine(Host({"doNoiseReduction", "-M", photo, photo}), 2, "");
  // The tool's own usage text, then the host's line.
  const ProcessResult r = Host({"main", "-X", photo, dir.File("o")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("\nUsage: denoise -<mode> <input file> <output file>", 0), 0u) << r.err;
  const std::string tail = "tessal: main failed with result -1\n";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  const ProcessResult unreadable = Host({"doNoiseReduction", "-H", dir.File("missing.jpg"), dir.File("o")});
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_EQ(unreadable.err, "tessal: doNoiseReduction failed with result -1\n");
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

} // namespace
} // namespace host
} // namespace tessal
