// The platform types the export entry points take, named as they are.
#pragma once

#include "carbon/Files.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFURL.h"
#include "quicktime/GraphicsImporter.h"
#include "quicktime/ImageCompression.h"

#ifndef TESSAL_EXPORT
#define TESSAL_EXPORT __attribute__((visibility("default")))
#endif

namespace tessal {
namespace imageexport {

using platform::Boolean;
using platform::CFDictionaryRef;
using platform::CFStringRef;
using platform::CFURLRef;
using platform::FSRef;
using platform::GraphicsImportComponent;
using platform::ImageDescriptionHandle;
using platform::MatrixRecord;
using platform::OSErr;
using platform::OSType;
using platform::SInt16;
using platform::SInt32;

} // namespace imageexport
} // namespace tessal
