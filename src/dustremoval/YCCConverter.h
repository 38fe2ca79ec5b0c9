// The dust library's RGB / YCbCr converter: the shared one.
#pragma once

#include "common/YCCConverter.h"

namespace tessal {
namespace dustremoval {

using common::RGB2YCCTor;

} // namespace dustremoval
} // namespace tessal
