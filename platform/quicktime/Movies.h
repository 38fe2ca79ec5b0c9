// The media services' entry and exit. Nothing needs preparing here; the
// calls keep their platform's pairing rule (every EnterMovies is matched by
// ExitMovies).
#pragma once

#include "carbon/MacErrors.h"

namespace tessal {
namespace platform {

OSErr EnterMovies();
void ExitMovies();

} // namespace platform
} // namespace tessal
