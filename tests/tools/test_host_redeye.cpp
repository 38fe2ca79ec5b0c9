// The red-eye file tool commands: the host passes its words to the entry
// points, which read and write the files themselves; the host says what
// was corrected and where the JPEG went.
#include <gtest/gtest.h>

#include <string>

#include "HostRuns.h"
#include "support/RedEyePortrait.h"
#include "support/TempFiles.h"
#include "tessal.h"

namespace tessal {
namespace host {
namespace {

using test::ProcessResult;

// Skin with two red pupils 10 pixels across at (150, 150) and (150, 230).
std::string WriteEyes(const test::TempFolder& dir) {
  // The size given here must equal the one in the hand-written header below: P6 is raw bytes, so a
  // reader takes 600 x 500 x 3 = 900000 of them straight after the line with 255.
  const test::Photo p = test::SkinWithRedPupils(600, 500, {{150, 150}, {150, 230}}, 10);
  std::string file = "P6\n600 500\n255\n";
  file.append(p.rgb.begin(), p.rgb.end());
  const std::string path = dir.File("eyes.ppm");
  EXPECT_TRUE(test::WriteText(path, file));
  return path;
}

TEST(TessalHostRedEye, ManualRemovalMatchesAnInProcessCall) {
  test::TempFolder dir;
  const std::string in = WriteEyes(dir);
  // OUT has no extension here, yet the line names host.jpg: the suffix is added to the name. A
  // name that already ends in .jpg, as in the calls below, stays as it is.
  const ProcessResult r = Host({"doManualRedEyeRemoval", in, dir.File("host"), "150", "150"});
  ExpectOneLine(r, 0, "the red pupil at 150, 150 corrected; written to " + dir.File("host.jpg"));
  // Copies that can be written to, so that &inPath[0] gives a plain char pointer to a terminated
  // string.
  std::string inPath = in, out = dir.File("direct.jpg");
  ASSERT_EQ(doManualRedEyeRemoval(&inPath[0], &out[0], 150, 150), 1);
  EXPECT_TRUE(test::ReadBytes(dir.File("host.jpg")) == test::ReadBytes(out));

  // A miss is a success for the host: exit code 0, and an output file all the same.
  ExpectOneLine(Host({"doManualRedEyeRemoval", in, dir.File("none.jpg"), "20", "400"}), 0,
                "no red pupil at 20, 400; the image was written unchanged to " + dir.File("none.jpg"));
  // The last column of a 600 pixel wide image is 599, so X = 600 lies just outside. It is answered
  // like any other miss, not refused as a bad argument.
  ExpectOneLine(Host({"doManualRedEyeRemoval", in, dir.File("outside.jpg"), "600", "10"}), 0,
                "no red pupil at 600, 10; the image was written unchanged to " + dir.File("outside.jpg"));
}

TEST(TessalHostRedEye, AutomaticRemovalSaysHowManyAndWhere) {
  test::TempFolder dir;
  const std::string in = WriteEyes(dir);
  const ProcessResult r = Host({"doAutomaticRedEyeRemoval", in, dir.File("auto")});
  std::string inPath = in, out = dir.File("direct.jpg");
  // The count from this call builds the expected line, so the test ties the host to the library
  // and does not fix how many eyes are found. The call also writes direct.jpg, which the last
  // check reads.
  const int eyes = doAutomaticRedEyeRemoval(&inPath[0], &out[0]);
  ASSERT_GE(eyes, 0);
  ExpectOneLine(r, 0,
                std::to_string(eyes) + (eyes == 1 ? " red eye" : " red eyes") + " corrected; written to " +
                    dir.File("auto.jpg"));
  EXPECT_TRUE(test::ReadBytes(dir.File("auto.jpg")) == test::ReadBytes(out));
}

TEST(TessalHostRedEye, BadCallsAndFailuresLeaveNoFile) {
  test::TempFolder dir;
  const std::string in = WriteEyes(dir);
  const std::string out = dir.File("o.jpg");
  ExpectOneLine(Host({"doAutomaticRedEyeRemoval", in}), 2, "doAutomaticRedEyeRemoval takes IN and OUT");
  ExpectOneLine(Host({"doManualRedEyeRemoval", in, out, "1"}), 2, "doManualRedEyeRemoval takes IN, OUT, X and Y");
  ExpectOneLine(Host({"doManualRedEyeRemoval", in, out, "x", "1"}), 2, "X is not an integer: x");
  ExpectOneLine(Host({"doManualRedEyeRemoval", in, out, "1", "2.5"}), 2, "Y is not an integer: 2.5");
  // The input named as the output, under the name the writer would use.
  const std::string jpeg = dir.File("in.jpg");
  ASSERT_TRUE(test::WriteBytes(jpeg, test::ReadBytes(in)));
  // OUT "in" turns into in.jpg, which is the input itself, so the call must end with 2.
  EXPECT_EQ(Host({"doAutomaticRedEyeRemoval", jpeg, dir.File("in")}).exitCode, 2);
  // Unreadable input: the library's message, the tool's, then the host's.
  ASSERT_TRUE(test::WriteText(dir.File("junk.ppm"), "P6 junk"));
  const ProcessResult r = Host({"doAutomaticRedEyeRemoval", dir.File("junk.ppm"), out});
  EXPECT_EQ(r.exitCode, 1);
  const std::string tail = "Cannot read input RR_Image <" + dir.File("junk.ppm") +
                           ">tessal: doAutomaticRedEyeRemoval failed with result -1\n";
  // Without this guard a shorter text would make the unsigned subtraction below wrap round, and
  // substr would throw instead of the test failing with a message.
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  // Unlike a click that finds no pupil, which exits with 0 and writes the image, an unreadable
  // input exits with 1.
  const ProcessResult m = Host({"doManualRedEyeRemoval", dir.File("junk.ppm"), out, "1", "1"});
  EXPECT_EQ(m.exitCode, 1);
  EXPECT_NE(m.err.find("doManualRedEyeRemoval corrected nothing at 1, 1 and wrote no file"), std::string::npos);
  // One check serves all the calls above that were given o.jpg as OUT.
  EXPECT_FALSE(test::FileExists(out));
}

} // namespace
} // namespace host
} // namespace tessal
