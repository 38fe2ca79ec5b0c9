// The "Image Events" scripting service. No script engine exists here: the
// caller hands over what its script would pass (the file, the angle, the
// two flips) and the service does the script's job itself: it opens the
// file by its content, turns the picture by the angle (positive to the
// right), flips it horizontally and then vertically as asked, and saves it
// in its own format at `quality` in place of the file: the new picture is
// written beside it and renamed over it, so the file is either replaced
// whole or left as it was.
#pragma once

#include <string>

#include "quicktime/ImageCompression.h"

namespace tessal {
namespace platform {

// The script's answer: true when the file was saved, false when its error
// branch would run (no such file, a format without importer, a failed
// write).
bool ImageEventsTransformFile(const std::string& path, int angle, bool flipHorizontally,
                              bool flipVertically, CodecQ quality);

} // namespace platform
} // namespace tessal
