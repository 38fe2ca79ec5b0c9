// make_dusty_photo IN OUT.jpg [SPECKS SCRATCHES SEED]: a photo with seeded
// bright specks, scratches and a few dark specks, for trying the dust
// remover on (./run demo).
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>

#include "support/DustDamage.h"
#include "support/Photos.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) {
    std::fprintf(stderr, "usage: make_dusty_photo IN OUT.jpg [SPECKS SCRATCHES SEED]\n");
    return 2;
  }
  tessal::test::Photo photo = tessal::test::LoadImageFile(argv[1]);
  if (photo.width == 0) {
    std::fprintf(stderr, "make_dusty_photo: cannot read %s\n", argv[1]);
    return 1;
  }
  tessal::test::DustRecipe recipe;
  recipe.specks = argc == 6 ? std::atoi(argv[3]) : 150;
  recipe.scratches = argc == 6 ? std::atoi(argv[4]) : 8;
  recipe.darkSpecks = 10;
  recipe.seed = argc == 6 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 1;
  tessal::test::AddDust(photo, recipe);
  if (!stbi_write_jpg(argv[2], photo.width, photo.height, 3, photo.rgb.data(), 95)) {
    std::fprintf(stderr, "make_dusty_photo: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
