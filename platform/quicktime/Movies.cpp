#include "quicktime/Movies.h"

namespace tessal {
namespace platform {

OSErr EnterMovies() { return noErr; }
void ExitMovies() {}

} // namespace platform
} // namespace tessal
