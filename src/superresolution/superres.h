// The super-resolution image library, whole.
#pragma once

#include "vp_border.h"
#include "vp_boxcar.h"
#include "vp_convert.h"
#include "vp_enhance.h"
#include "vp_error.h"
#include "vp_filter.h"
#include "vp_image.h"
#include "vp_list.h"
#include "vp_lsqconf.h"
#include "vp_pyramid.h"
#include "vp_scoped.h"
#include "vp_types.h"
#include "vp_warp.h"
