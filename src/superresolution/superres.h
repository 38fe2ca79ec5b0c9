// The super-resolution image library, whole.
#pragma once

#include "superresolution/vp_border.h"
#include "superresolution/vp_boxcar.h"
#include "superresolution/vp_convert.h"
#include "superresolution/vp_enhance.h"
#include "superresolution/vp_error.h"
#include "superresolution/vp_filter.h"
#include "superresolution/vp_image.h"
#include "superresolution/vp_list.h"
#include "superresolution/vp_lsqconf.h"
#include "superresolution/vp_pyramid.h"
#include "superresolution/vp_scoped.h"
#include "superresolution/vp_types.h"
#include "superresolution/vp_warp.h"
