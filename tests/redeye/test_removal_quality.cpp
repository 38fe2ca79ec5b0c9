// The automatic removal end to end on real photos: nothing changes on
// photos without red eyes (red objects included), and on the portrait with
// painted red pupils every correction lands on a pupil, leaves it dark and
// neutral, and changes no pixel beside the pupils' boxes.
#include <gtest/gtest.h>

#include "support/RedEyeQuality.h"

namespace tessal {
namespace test {
namespace {

TEST(AutomaticRemovalQuality, ChangesNothingOnPhotosWithoutRedEyes) {
  // The portrait's flag and ribbons, a red cup on a red saucer, a cat's
  // pink nose and a launch pad's lamps at dusk.
  for (const char* name : {"grace_hopper.jpg", "coffee.png", "chelsea.png", "rocket.jpg"}) {
    const Photo photo = LoadPhoto(name);
    ASSERT_FALSE(photo.rgb.empty()) << name;
    const RemovalScore score = ScoreAutomaticRemoval(photo, {});
    ASSERT_TRUE(score.detected) << name;
    EXPECT_EQ(score.falseCorrections, 0) << name;
    EXPECT_EQ(score.corrected.rgb, photo.rgb) << name;
  }
}

TEST(AutomaticRemovalQuality, CorrectsOnlyPaintedPupilsAndLeavesThemDarkAndNeutral) {
  const struct {
    double scale, diameter;
    int found; // pupils the detector finds today: fewer is a regression
  } cases[] = {{1.0, 4, 0}, {1.5, 6, 2}, {2.0, 8, 2}, {2.5, 12, 1}};
  for (const auto& k : cases) {
    const RedEyePortrait portrait = MakeRedEyePortrait(k.scale, k.diameter);
    ASSERT_EQ(portrait.pupils.size(), 2u);
    const RemovalScore score = ScoreAutomaticRemoval(portrait.photo, portrait.pupils);
    ASSERT_TRUE(score.detected) << k.scale;
    EXPECT_EQ(score.falseCorrections, 0) << k.scale;
    EXPECT_EQ(score.changedOutside, 0) << k.scale;
    int found = 0;
    for (size_t i = 0; i < 2; ++i) {
      found += score.found[i];
      EXPECT_EQ(score.neutral[i], score.found[i]) << k.scale << " pupil " << i;
    }
    EXPECT_GE(found, k.found) << k.scale;
  }
}

} // namespace
} // namespace test
} // namespace tessal
