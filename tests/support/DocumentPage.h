// A scanned A4 page at 300 dots per inch for the document benchmarks: text
// in paragraphs and a photo on slightly grey paper.
#pragma once

#include "support/Photos.h"

namespace tessal {
namespace test {

constexpr int kA4Width = 2480, kA4Height = 3508;

// The page rendered from real text by make_document_page.sh when
// ImageMagick's /usr/bin/convert is there, otherwise one drawn here: lines
// of glyph-like strokes in words and a photo, with a little scanner noise
// from a fixed seed.
Photo DocumentPage();

} // namespace test
} // namespace tessal
