// Detection on large photographs: DetectRedeyes with a classifier on the
// image or on a reduced copy, the rectangles mapped back to full size, and
// the byte scalers of interleaved RGB buffers (h x w x 3 bytes, rows
// without padding) it reduces with.
#pragma once

#include "redeye/ByteImage.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

class RealClassifier;

// Images of up to 333312 pixels are searched at full size; up to 1920000
// at full size and, when that finds nothing, reduced to about 333312
// pixels; larger ones reduced to about 1920000. The rectangles come back
// at full size, sorted, with the row index built, and binMap (height x
// width) holds the candidate marks of the search that ran last, at full
// size. detectedEyeNum is the number of rectangles returned. An empty
// container when nothing was found; null, with detectedEyeNum -1, when
// memory runs out or the full-size search fails.
CRectContainer* MultiDetectRedeyes(RealClassifier* cf, const unsigned char* colorImg, int width, int height,
                                   int& detectedEyeNum, cImage* binMap);

// Every candidate moved into a new container of rowRange x ratio rows, its
// rect and grayRect mapped by ratio; the old container is deleted in
// either case. Null when the new container cannot be had.
CRectContainer* MapRects(CRectContainer* cRectContainer, double ratio);
// left and top scale; right and bottom scale as the edge after them.
void MapRect(SRECT& rect, double ratio);
// Moves the candidates of cRect into cRectContainer, keeping those of them
// that overlap no other candidate; candidates of cRectContainer whose mark
// (textColor) is 0 go too.
void CombineResults(CRectContainer* cRectContainer, CRectContainer* cRect);

// Shrinking averages the source rows (columns) that fall on a target one,
// each channel's sum divided by the count and truncated; enlarging repeats
// each source row (column). Scale2Size scales the rows first, at the source
// width, then the columns. 1, or 0 (nothing written) for a side below 1,
// a buffer larger than memory can address, or a working buffer that cannot
// be had.
int Scale2Size(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf, int t_h, int t_w);
int Scale2Row(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf, int t_h);
int Scale2Col(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf, int t_w);
// Copies the s_h x s_w pixels (nothing for a side below 1); 1.
int Copy(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf);

} // namespace redeye
} // namespace tessal
