// Recolouring of a red pupil the host has already located: an RGB or RGBA
// buffer, a byte mask over a rectangle of it and a feather width. Inside
// the rectangle the masked pixels lose their chroma and are darkened toward
// a fixed luma; the mask's edge is softened first so that the pupil blends
// into its surroundings.
#pragma once

// The entry points are declared in the public header, so that their
// definitions are checked against what applications see: both return 0 when
// done (also for a mask without any marked byte, which leaves both buffers
// as they were), -1 for an image without pixels, wider or higher than
// 32767, or a null colour buffer, -2 for a mask rectangle that is empty or
// leaves the image (or a null mask), -3 for a feather below 0 or above half
// the mask's longer side. A refused call changes nothing.
#include "tessal.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

constexpr CCM_STATUS kCcmDone = 0;
constexpr CCM_STATUS kCcmBadImage = -1;
constexpr CCM_STATUS kCcmBadMaskRect = -2;
constexpr CCM_STATUS kCcmBadFeather = -3;

// The worker behind both entry points; nRGBPeriod is 3 or 4 bytes per pixel.
CCM_STATUS ccmCorrectBuffer(unsigned char* pRGBBuffer, unsigned char* pMaskBuffer, int nRGBWidth,
                            int nRGBHeight, int nMaskFirstCol, int nMaskFirstRow, int nMaskLastCol,
                            int nMaskLastRow, int nFeather, int nRGBPeriod);

// The radius of a disc of the mask's marked area, rounded.
int ccmEstimateFeather(const unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight);

// The mean BT.601 luma (16 to 235) of the pixels whose mask byte is
// non-zero; the mask must mark at least one.
unsigned char ccmMeanLuminance(const unsigned char* pRGBBuffer, const unsigned char* pMaskBuffer, int nRGBWidth,
                               int nRGBHeight, int nMaskFirstCol, int nMaskFirstRow, int nMaskLastCol,
                               int nMaskLastRow, int nRGBPeriod);

// Integer mean column and row of the non-zero mask bytes (0, 0 for none).
void ccmMaskCentroid(const unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight, int* pMeanX,
                     int* pMeanY);

// The feathering functions rewrite the mask in place: each byte becomes
// the share of marked pixels in a disc around it, times 255, with bit 0
// cleared and the byte's own membership (bit 0) put back. They return false,
// with the mask unchanged, only when their working rows cannot be had.
//
// ccmFeatherMask first turns every non-zero byte into 1, then feathers
// adaptively.
bool ccmFeatherMask(unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight, int nFeather);
// Disc radius growing from 0 at the mask's centroid to nFeather / 2 at that
// distance and beyond; the share is of the disc's positions inside the mask.
bool ccmShapeFeatherMaskAdaptive(unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight, int nFeather);
// Disc radius nFeather / 2 everywhere; the share is of the whole disc's
// area, so weights fall off at the mask's border.
bool ccmShapeFeatherMask(unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight, int nFeather);

} // namespace redeye
} // namespace tessal
