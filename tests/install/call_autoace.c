/* A C program an application could be: it includes only tessal.h, links
 * -ltessal and runs AutoACE on a padded 24-bit bitmap. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <tessal.h>

_Static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
_Static_assert(sizeof(BITMAPINFO) == 44, "BITMAPINFO is 44 bytes");
_Static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == 36, "the stride is at byte 36");

enum { kWidth = 5, kHeight = 3, kStride = 16 };

int main(void) {
  BYTE pixels[kStride * kHeight];
  BITMAPINFO info;
  int x, y;
  memset(pixels, 0xEE, sizeof pixels); /* the padding must survive */
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biSizeImage = sizeof pixels;
  info.bmiHeader.biClrImportant = kStride;
  for (y = 0; y < kHeight; ++y) memset(pixels + y * kStride, 128, 3 * kWidth);

  AutoACE(pixels, &info);

  /* A flat mid-grey comes back as the dark grey automatic contrast makes of it. */
  for (y = 0; y < kHeight; ++y) {
    for (x = 0; x < 3 * kWidth; ++x) {
      if (pixels[y * kStride + x] != 29) {
        fprintf(stderr, "byte %d of row %d is %d, not 29\n", x, y, pixels[y * kStride + x]);
        return 1;
      }
    }
    if (pixels[y * kStride + 3 * kWidth] != 0xEE) {
      fprintf(stderr, "the padding of row %d was written\n", y);
      return 1;
    }
  }
  if (info.bmiHeader.biClrImportant != kStride || info.bmiHeader.biWidth != kWidth) {
    fprintf(stderr, "the header changed\n");
    return 1;
  }
  puts("AutoACE through the installed tree: ok");
  return 0;
}
