// Pixel-type conversions, copies and point operations. All of them work on
// the interior w x h pixels only, never on the border, row by row.
#pragma once

#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

// Single-channel conversions vp_convert_<source><destination>, arguments
// (destination, source): b unsigned 8-bit, c signed 8-bit, s signed 16-bit,
// l signed 32-bit, f float. Values outside the destination's range are
// clamped; float sources truncate toward zero and send NaN to the low end.
// Sizes that differ give "Image sizes not identical." and write nothing.
// bf, bl, cf, fb and sb reset the destination's border bookkeeping.
VP_ERROR* vp_convert_bf(VP_STRUCT_FIMG* dst, const VP_STRUCT_BIMG* src);
VP_ERROR* vp_convert_bl(VP_STRUCT_LIMG* dst, const VP_STRUCT_BIMG* src);
VP_ERROR* vp_convert_bs(VP_STRUCT_SIMG* dst, const VP_STRUCT_BIMG* src);
VP_ERROR* vp_convert_cf(VP_STRUCT_FIMG* dst, const VP_STRUCT_CIMG* src);
VP_ERROR* vp_convert_cl(VP_STRUCT_LIMG* dst, const VP_STRUCT_CIMG* src);
VP_ERROR* vp_convert_cs(VP_STRUCT_SIMG* dst, const VP_STRUCT_CIMG* src);
VP_ERROR* vp_convert_fb(VP_STRUCT_BIMG* dst, const VP_STRUCT_FIMG* src);
VP_ERROR* vp_convert_fc(VP_STRUCT_CIMG* dst, const VP_STRUCT_FIMG* src);
VP_ERROR* vp_convert_fl(VP_STRUCT_LIMG* dst, const VP_STRUCT_FIMG* src);
VP_ERROR* vp_convert_fs(VP_STRUCT_SIMG* dst, const VP_STRUCT_FIMG* src);
VP_ERROR* vp_convert_lb(VP_STRUCT_BIMG* dst, const VP_STRUCT_LIMG* src);
VP_ERROR* vp_convert_lc(VP_STRUCT_CIMG* dst, const VP_STRUCT_LIMG* src);
VP_ERROR* vp_convert_lf(VP_STRUCT_FIMG* dst, const VP_STRUCT_LIMG* src);
VP_ERROR* vp_convert_ls(VP_STRUCT_SIMG* dst, const VP_STRUCT_LIMG* src);
VP_ERROR* vp_convert_sb(VP_STRUCT_BIMG* dst, const VP_STRUCT_SIMG* src);
VP_ERROR* vp_convert_sc(VP_STRUCT_CIMG* dst, const VP_STRUCT_SIMG* src);
VP_ERROR* vp_convert_sf(VP_STRUCT_FIMG* dst, const VP_STRUCT_SIMG* src);
VP_ERROR* vp_convert_sl(VP_STRUCT_LIMG* dst, const VP_STRUCT_SIMG* src);

// Converts between the image types of two records of one size (packed or
// banded colour records, or any single-channel record seen through its
// header). When exactly one type carries VP_IMGTYPE_FLIPPED the result is
// written upside down. Unsupported pairs give "conversion %d->%d not
// supported".
VP_ERROR* vp_convert_img(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src);
// Copies the interior, band by band for banded images; the pixel sizes of
// the two types must agree.
VP_ERROR* vp_copy_img(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src);
// Copies a float image of the same size and resets out's border bookkeeping.
VP_ERROR* vp_copy_fimg(VP_STRUCT_FIMG* out, const VP_STRUCT_FIMG* in);

// Point operations over src's w x h; dest may be src itself and must be at
// least that large. They leave dest's border bookkeeping as it was.
VP_ERROR* vp_lower_bound_f(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src,
                           float k); // max(src, k); NaN gives k
VP_ERROR* vp_upper_bound_f(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src,
                           float k); // min(src, k); NaN gives k
VP_ERROR* vp_mult_fk(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k);
VP_ERROR* vp_divide_fk(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k);

// imgdst = img1 op img2 over img1's size (img2 of the same size, imgdst at
// least as large); imgdst's border bookkeeping is reset.
VP_ERROR* vp_mult_f(const VP_STRUCT_FIMG* img1, const VP_STRUCT_FIMG* img2, VP_STRUCT_FIMG* imgdst);
VP_ERROR* vp_add_noscale_f(const VP_STRUCT_FIMG* img1, const VP_STRUCT_FIMG* img2, VP_STRUCT_FIMG* imgdst);
// imgdst = img1 - img2, three images of one size; only VP_STORAGE_CLIP (no
// clamping for floats) is accepted.
VP_ERROR* vp_sub_f(const VP_STRUCT_FIMG* img1, const VP_STRUCT_FIMG* img2, VP_STRUCT_FIMG* imgdst,
                   VP_STORAGE_METHOD storage);

// Every interior pixel = c; the border bookkeeping is reset.
void vp_set_f(VP_STRUCT_FIMG* image, float c);
void vp_set_b(VP_STRUCT_BIMG* image, unsigned char c);

} // namespace superresolution
} // namespace tessal
