// Artistic effects: compositions of the colour operations (sepia, antique)
// and point effects (posterize, metallic, solarize, litho), in place.
#include <cmath>

#include "bitmap/BitmapLayout.h"
#include "bitmap/ChannelTables.h"
#include "bitmap/ColorAdjustments.h"
#include "bitmap/PixelQuads.h"
#include "bitmap/ToneCurve.h"

namespace tessal {
namespace bitmap {
namespace {

// A triangle wave of period 86 (0, 6, ..., 252, then 255, 249, ..., 3),
// with 255 kept at 255.
void BuildMetallicTable(BYTE table[256]) {
  for (int i = 0; i < 255; ++i) {
    const int k = i % 86;
    table[i] = static_cast<BYTE>(k < 43 ? 6 * k : 255 - 6 * (k - 43));
  }
  table[255] = 255;
}

// Hue to the centre of its 10-degree band, value cut to hundredths. The
// vector form truncates where the scalar one floors: the same for these
// values, which are never negative.
struct PosterizeBands {
  void operator()(float* h, float*, float* v) const {
    *h = std::floor(*h / 10.0f) * 10.0f + 5.0f;
    *v = std::floor(*v * 100.0f) / 100.0f;
  }
  TESSAL_VECTOR_INLINE void operator()(Floats4* h, Floats4*, Floats4* v) const {
    *h = __builtin_convertvector(__builtin_convertvector(*h / 10.0f, Ints4), Floats4) * 10.0f + 5.0f;
    *v = __builtin_convertvector(__builtin_convertvector(*v * 100.0f, Ints4), Floats4) / 100.0f;
  }
};

} // namespace

// The plain greyscale conversion followed by the temperature shift 64, in
// one pass: the shift of a grey pixel depends on its grey level alone.
BOOL CWindowsTessal::ApplySepia(BYTE* pImageData, BITMAPINFO* pBMI) {
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    MapGrey(pImageData, layout, GreyWeights(1, 1, 1), TemperatureTables(TemperatureStrength(64.0)));
  });
}

// Half the saturation, then a 10 % tint toward hue 60, in one pass.
BOOL CWindowsTessal::ApplyAntique(BYTE* pImageData, BITMAPINFO* pBMI) {
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    SaturationScale scale;
    HueTint tint;
    if (!scale.Prepare(-0.5) || !tint.Prepare(60.0, 0.1)) return false;
    ForEachPixelInHsv(pImageData, layout, scale, [&tint](BYTE* p) { tint.Apply(p); });
    return true;
  });
}

BOOL CWindowsTessal::ApplyPosterize(BYTE* pImageData, BITMAPINFO* pBMI) {
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    ForEachPixelInHsv(pImageData, layout, PosterizeBands{});
  });
}

BOOL CWindowsTessal::ApplyMetallic(BYTE* pImageData, BITMAPINFO* pBMI) {
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    BYTE table[256];
    BuildMetallicTable(table);
    MapGrey(pImageData, layout, GreyWeights(1, 1, 1), ChannelTables::Same(table));
  });
}

BOOL CWindowsTessal::ApplySolarize(BYTE* pImageData, BITMAPINFO* pBMI) {
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    BYTE table[256];
    for (int c = 0; c < 256; ++c) table[c] = static_cast<BYTE>(c >= 128 ? 255 - c : c);
    ToneCurve curve;
    if (!curve.Build(table)) return false;
    curve.MapImage(pImageData, layout);
    return true;
  });
}

BOOL CWindowsTessal::ApplyLitho(BYTE* pImageData, BITMAPINFO* pBMI) {
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    BYTE table[256];
    for (int grey = 0; grey < 256; ++grey) table[grey] = grey < 96 ? 0 : 255;
    MapGrey(pImageData, layout, GreyWeights(1, 1, 1), ChannelTables::Same(table));
  });
}

BOOL CWindowsTessal::ApplyWatercolor(BYTE*, BITMAPINFO*) { return false; }
BOOL CWindowsTessal::ApplyOilify(BYTE*, BITMAPINFO*) { return false; }
BOOL CWindowsTessal::ApplySketch(BYTE*, BITMAPINFO*) { return false; }
BOOL CWindowsTessal::ApplyVivid(BYTE*, BITMAPINFO*) { return false; }

} // namespace bitmap
} // namespace tessal
