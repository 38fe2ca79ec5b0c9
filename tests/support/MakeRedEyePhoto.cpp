// make_red_eye_photo OUT.jpg [SCALE DIAMETER]: the portrait with red pupils
// painted into its eyes (scale 2.5, pupils 10 pixels across by default), for
// trying the red-eye tools on (./run demo). Prints the two pupils' centres
// as "column row" lines.
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>

#include "support/RedEyePortrait.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: make_red_eye_photo OUT.jpg [SCALE DIAMETER]\n");
    return 2;
  }
  const double scale = argc == 4 ? std::atof(argv[2]) : 2.5;
  const double diameter = argc == 4 ? std::atof(argv[3]) : 10.0;
  const tessal::test::RedEyePortrait portrait = tessal::test::MakeRedEyePortrait(scale, diameter);
  const tessal::test::Photo& photo = portrait.photo;
  if (photo.width == 0) {
    std::fprintf(stderr, "make_red_eye_photo: cannot read the portrait\n");
    return 1;
  }
  if (!stbi_write_jpg(argv[1], photo.width, photo.height, 3, photo.rgb.data(), 95)) {
    std::fprintf(stderr, "make_red_eye_photo: cannot write %s\n", argv[1]);
    return 1;
  }
  for (const tessal::test::PupilBox& b : portrait.pupils)
    std::printf("%d %d\n", (b.left + b.right) / 2, (b.top + b.bottom) / 2);
  return 0;
}
