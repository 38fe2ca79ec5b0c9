/*
 * Supplies the page in one of two ways: an external script renders it to a temporary file that is
 * read back, or the page is drawn in memory. An empty photo is the signal for the second way, so
 * the script can fail at any step without failing the caller. The drawing goes from paper to
 * heading, text and photo, and the noise comes last so that it covers everything.
 */
#include "support/DocumentPage.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace tessal {
namespace test {
namespace {

const unsigned char kPaper[3] = {244, 242, 238};

// The page from the script, or an empty photo.
Photo RenderedPage() {
  if (access("/usr/bin/convert", X_OK) != 0) return Photo{};
  char path[] = "/tmp/tessal-page-XXXXXX.png";
  // The 4 is the length of ".png", which has to stay behind the part that mkstemps replaces.
  const int fd = mkstemps(path, 4);
  if (fd < 0) return Photo{};
  close(fd);
  const std::string command = std::string("bash '") + TESSAL_SUPPORT_DIR + "/make_document_page.sh' '" +
                              path + "' '" + PhotoPath("coffee.png") + "' >/dev/null 2>&1";
  Photo page;
  if (std::system(command.c_str()) == 0) page = LoadImageFile(path);
  std::remove(path);
  // Covers a failed script and a page of the wrong size alike.
  if (page.width != kA4Width || page.height != kA4Height) return Photo{};
  return page;
}

// Clips the rectangle to the page, so callers may pass one that reaches over an edge.
void Fill(Photo& page, int x0, int y0, int w, int h, unsigned char level) {
  for (int y = std::max(0, y0); y < std::min(page.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(page.width, x0 + w); ++x)
      for (int c = 0; c < 3; ++c) page.rgb[(static_cast<size_t>(y) * page.width + x) * 3 + c] = level;
}

// Lines of words: each letter a stem or two and a bar of an x-height of
// 24 pixels, some with ascenders or descenders, as 11-point type at 300
// dots per inch.
void DrawText(Photo& page, std::minstd_rand& random, int top, int bottom) {
  for (int baseline = top + 40; baseline < bottom; baseline += 58) {
    int x = 240;
    // The longest word has 9 letters of 22 pixels, 198 in all, so one that starts before this
    // limit ends on the page.
    while (x < page.width - 300) {
      const int letters = 2 + static_cast<int>(random() % 8);
      for (int l = 0; l < letters; ++l) {
        const int kind = static_cast<int>(random() % 6);
        // Kind 0 rises to 34, kind 1 drops 12 below the baseline and kind 2 has a single stem.
        const int rise = kind == 0 ? 34 : 24, drop = kind == 1 ? 12 : 0;
        Fill(page, x, baseline - rise, 4, rise + drop, 32);
        if (kind != 2) Fill(page, x + 12, baseline - 24, 4, 24, 32);
        Fill(page, x, baseline - 24 + (kind % 3) * 10, 16, 3, 40);
        x += 22;
      }
      x += 18;
    }
  }
}

Photo DrawnPage() {
  Photo page;
  page.width = kA4Width;
  page.height = kA4Height;
  page.rgb.resize(static_cast<size_t>(kA4Width) * kA4Height * 3);
  for (size_t i = 0; i < page.rgb.size(); ++i) page.rgb[i] = kPaper[i % 3];
  std::minstd_rand random(2024);
  Fill(page, 240, 260, 1400, 60, 26); // heading
  DrawText(page, random, 480, 2000);
  const Photo photo = ScalePhoto(LoadPhoto("coffee.png"), 1500, 1000);
  // The left edge at 490 centres the 1500 columns, and rows 2140 to 3139 lie between the two
  // blocks of text.
  for (int y = 0; y < photo.height; ++y)
    std::copy_n(&photo.rgb[static_cast<size_t>(y) * photo.width * 3], static_cast<size_t>(photo.width) * 3,
                &page.rgb[(static_cast<size_t>(2140 + y) * kA4Width + 490) * 3]);
  DrawText(page, random, 3160, 3300);
  std::normal_distribution<double> noise(0.0, 2.0);
  for (unsigned char& v : page.rgb)
    v = static_cast<unsigned char>(std::min(255.0, std::max(0.0, v + noise(random))));
  return page;
}

} // namespace

Photo DocumentPage() {
  Photo page = RenderedPage();
  return page.width != 0 ? page : DrawnPage();
}

} // namespace test
} // namespace tessal
