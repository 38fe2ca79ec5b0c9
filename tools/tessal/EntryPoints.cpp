/*
 * Keeps a fixed table that pairs an exported name with the form its call takes, and looks names up
 * in it by a linear, case-sensitive search.
 */
#include "EntryPoints.h"

#include <cstring>

namespace tessal {
namespace host {

const std::vector<EntryPoint>& KnownEntryPoints() {
  // Built on the first call and kept until the program ends, so pointers into it remain valid.
  static const std::vector<EntryPoint> entries = {
      {"AutoACE", CallForm::Bitmap},
      {"AutoLACE_Ivro_Ivro", CallForm::Bitmap},
      {"AutoLACE_Ivro_Kesk", CallForm::Bitmap},
      {"RotateFlip", CallForm::BitmapWithInt},
      {"Rotate", CallForm::BitmapWithInt},
      {"MirrorHorizontal", CallForm::Bitmap},
      {"MirrorVertical", CallForm::Bitmap},
      {"Antique", CallForm::Bitmap},
      {"Sepia", CallForm::Bitmap},
      {"Litho", CallForm::Bitmap},
      {"Solarize", CallForm::Bitmap},
      {"SoftGlow", CallForm::Bitmap},
      {"ColorHue", CallForm::Bitmap},
      {"ColorSaturation", CallForm::Bitmap},
      {"ColorTemperature", CallForm::Bitmap},
      {"FadeRestore", CallForm::Bitmap},
      {"Metallic", CallForm::Bitmap},
      {"Oilify", CallForm::Bitmap},
      {"Posterize", CallForm::Bitmap},
      {"ConvertToGrayscale", CallForm::Bitmap},
      {"VedirSuperResolution", CallForm::SuperResolution},
  };
  return entries;
}

const EntryPoint* FindEntryPoint(const char* name) {
  // Iterates by reference over the shared table: the address returned is that of the table's own
  // entry, not of a loop copy.
  for (const EntryPoint& entry : KnownEntryPoints())
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

} // namespace host
} // namespace tessal
