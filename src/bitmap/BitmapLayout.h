// The one place where a host's bitmap header is checked before any pixel is
// touched. Every operation describes its bitmap once, then walks rows with
// the stride it found.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>

#include "bitmap/Tessal_Win32.h"

namespace tessal {
namespace bitmap {

struct BitmapLayout {
  size_t width = 0;
  size_t height = 0;
  size_t bytesPerPixel = 0;
  size_t stride = 0;

  BYTE* Row(BYTE* pImageData, size_t y) const { return pImageData + y * stride; }
  size_t RowBytes() const { return width * bytesPerPixel; }
};

enum class BitmapCheck {
  Valid,            // 24 or 32 bits, and every row lies inside biSizeImage
  UnsupportedDepth, // not 24 or 32 bits: the pixel accessors neither read nor write it
  Malformed,        // null pointer, empty image, short stride or short buffer
};

// Reads the header with an explicit stride (0 means biClrImportant). The
// layout is filled only for a valid bitmap. Refused: width or height 0, a
// stride below width x bytes per pixel, or a last row ending past biSizeImage.
BitmapCheck DescribeBitmap(const BYTE* pImageData, const BITMAPINFO* pBMI, BitmapLayout* layout,
                           DWORD dwStride = 0);

// The shape every in-place operation shares. A malformed bitmap is refused
// (false, nothing touched). Then `settle`, which sees no pixels, may end the
// call with a result of its own (std::nullopt to go on): a parameter that
// changes nothing, or one that cannot be computed with. A depth other than 24
// or 32 bits is then left as it is (true). Otherwise `apply` rewrites the
// pixels of the described bitmap; its result is the call's (true when it
// returns nothing).
template <class Settle, class Apply>
BOOL RunOnBitmap(BYTE* pImageData, BITMAPINFO* pBMI, Settle settle, Apply apply) {
  BitmapLayout layout;
  const BitmapCheck check = DescribeBitmap(pImageData, pBMI, &layout);
  if (check == BitmapCheck::Malformed) return false;
  if (const std::optional<BOOL> settled = settle()) return *settled;
  if (check == BitmapCheck::UnsupportedDepth) return true;
  if constexpr (std::is_void_v<std::invoke_result_t<Apply, const BitmapLayout&>>) {
    apply(static_cast<const BitmapLayout&>(layout));
    return true;
  } else {
    return apply(static_cast<const BitmapLayout&>(layout));
  }
}

// The same for an operation whose parameters cannot change the outcome.
template <class Apply>
BOOL RunOnBitmap(BYTE* pImageData, BITMAPINFO* pBMI, Apply apply) {
  return RunOnBitmap(pImageData, pBMI, [] { return std::optional<BOOL>(); }, apply);
}

// Width or height of a header: |biWidth|, |biHeight| (INT_MIN included).
inline size_t AbsoluteSize(int32_t v) {
  return v < 0 ? static_cast<size_t>(0u - static_cast<uint32_t>(v)) : static_cast<size_t>(v);
}

} // namespace bitmap
} // namespace tessal
