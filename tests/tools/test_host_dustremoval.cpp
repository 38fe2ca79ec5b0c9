// The doDustRemove command: the host passes its words to the entry point,
// which reads and writes the files itself.
#include <gtest/gtest.h>

#include <string>

#include "HostRuns.h"
#include "dustremoval/DustRemove.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace host {
namespace {

using test::ProcessResult;

TEST(TessalHostDustRemoval, RepairsAPhotoAsAnInProcessCallDoes) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("rocket.jpg");
  // The output word has no extension. The entry point adds .jpg itself, which is why the message
  // and the reads below name host.jpg and direct.jpg.
  const ProcessResult r = Host({"doDustRemove", photo, dir.File("host"), "1", "5", "20", "1", "-1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "output file is <" + dir.File("host.jpg") + ">\n");
  EXPECT_EQ(r.out, "dpi = -1 hropt = 2");
  // Non-const copies, so that &in[0] and &out[0] are writable, null-terminated char pointers.
  std::string in = photo, out = dir.File("direct");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The same values as the host's words. What the call prints is captured and dropped, as the host
  // run has already had its text checked.
  const int result = doDustRemove(&in[0], &out[0], 1, 5, 20, 1, -1);
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(result, 0);
  const test::Bytes host = test::ReadBytes(dir.File("host.jpg"));
  // Two empty results would compare equal, so this has to hold for the next check to mean
  // anything.
  EXPECT_FALSE(host.empty());
  EXPECT_TRUE(host == test::ReadBytes(dir.File("direct.jpg")));
}

TEST(TessalHostDustRemoval, BadWordsAreRefusedBeforeAnyWorkAndFailuresLeaveNoFile) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("coffee.png");
  const std::string out = dir.File("o");
  // Six words where seven are needed: VOLUME is missing.
  ExpectOneLine(Host({"doDustRemove", photo, out, "1", "5", "20", "1"}), 2,
                "doDustRemove takes IN, OUT, MODE, SIZE, CONTRAST, DIFF and VOLUME");
  ExpectOneLine(Host({"doDustRemove", photo, out, "1", "five", "20", "1", "-1"}), 2, "SIZE is not an integer: five");
  ExpectOneLine(Host({"doDustRemove", photo, out, "1", "5", "nan", "1", "-1"}), 2, "CONTRAST is not a number: nan");
  // Input and output are the same file. The empty text is found in any line, so this checks the
  // exit status, the single line and the empty standard output.
  ExpectOneLine(Host({"doDustRemove", photo, photo, "1", "5", "20", "1", "-1"}), 2, "");
  // The plug-in reads no PNG: its message (after what the JPEG library
  // says), then the host's.
  const ProcessResult r = Host({"doDustRemove", photo, out, "1", "5", "20", "1", "-1"});
  EXPECT_EQ(r.exitCode, 1);
  const std::string tail = "cannot read image file <" + photo + ">!\ntessal: doDustRemove failed with result 1\n";
  // Guards the substr below, whose start would wrap around if err were shorter than tail.
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

} // namespace
} // namespace host
} // namespace tessal
