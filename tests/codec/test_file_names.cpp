// Name fields are filled only with names that fit; suffixes compare without
// case.
#include <gtest/gtest.h>

#include <string>

#include "codec/FileNames.h"

namespace tessal {
namespace codec {
namespace {

// The eight-byte field holds seven characters and the terminating zero, so "1234567" just fits. A
// refused copy empties the field instead of keeping the earlier name.
TEST(FileNames, CopyRefusesWhatDoesNotFitTheField) {
  char field[8];
  EXPECT_TRUE(CopyName(field, sizeof field, "1234567"));
  EXPECT_STREQ(field, "1234567");
  EXPECT_FALSE(CopyName(field, sizeof field, "12345678"));
  EXPECT_STREQ(field, "");
}

// "abc" with ".jpg" fills the field exactly. Unlike a refused copy, a refused append leaves the
// name that was there.
TEST(FileNames, AppendRefusesWhatDoesNotFitAndKeepsTheName) {
  char field[8] = "abc";
  EXPECT_TRUE(AppendToName(field, sizeof field, ".jpg"));
  EXPECT_STREQ(field, "abc.jpg");
  EXPECT_FALSE(AppendToName(field, sizeof field, "x"));
  EXPECT_STREQ(field, "abc.jpg");
}

TEST(FileNames, SuffixesCompareWithoutCase) {
  EXPECT_TRUE(EndsWithIgnoringCase("photo.JPG", ".jpg"));
  EXPECT_TRUE(EndsWithIgnoringCase(".jpg", ".jpg"));
  // A name shorter than the suffix cannot end with it.
  EXPECT_FALSE(EndsWithIgnoringCase("jpg", ".jpg"));
  EXPECT_FALSE(EndsWithIgnoringCase("x.jpeg", ".jpg"));
  EXPECT_TRUE(IsEmptyName(nullptr));
  EXPECT_TRUE(IsEmptyName(""));
  EXPECT_FALSE(IsEmptyName("a"));
}

} // namespace
} // namespace codec
} // namespace tessal
