// The super-resolution image library, whole.
#pragma once

#include "superresolution/border.h"
#include "superresolution/boxcar.h"
#include "superresolution/convert.h"
#include "superresolution/correlation.h"
#include "superresolution/error_list.h"
#include "superresolution/filter.h"
#include "superresolution/fusion.h"
#include "superresolution/image_alloc.h"
#include "superresolution/list.h"
#include "superresolution/optical_flow.h"
#include "superresolution/pyramid.h"
#include "superresolution/records.h"
#include "superresolution/registration.h"
#include "superresolution/scoped.h"
#include "superresolution/warp.h"
