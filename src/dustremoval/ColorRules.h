// The per-pixel colour rules of the dust library's classes: the shared ones.
#pragma once

#include "common/ColorRules.h"

namespace tessal {
namespace dustremoval {

using common::AtLeastZero;
using common::CmykToRgb;
using common::GreyOf;
using common::GreyOfCmyk;
using common::RgbToCmyk;

} // namespace dustremoval
} // namespace tessal
