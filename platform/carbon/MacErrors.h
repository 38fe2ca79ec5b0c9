// The platform's status codes that the stand-ins return.
#pragma once

#include "corefoundation/MacTypes.h"

namespace tessal {
namespace platform {

constexpr OSErr noErr = 0;
constexpr OSErr dskFulErr = -34; // the disk is full
constexpr OSErr ioErr = -36; // a read or write failed
constexpr OSErr bdNamErr = -37; // a bad file name, or a path too long for its buffer
constexpr OSErr fnfErr = -43; // no such file
constexpr OSErr dupFNErr = -48; // the file exists already
constexpr OSErr paramErr = -50; // a bad argument
constexpr OSErr permErr = -54; // no permission to open or create
constexpr OSErr dirNFErr = -120; // no such folder
constexpr OSErr memFullErr = -108; // not enough memory, or an image too large to hold
constexpr OSErr cantFindHandler = -2003; // no importer or exporter for this format
constexpr OSErr coreFoundationUnknownErr = -4960;
constexpr OSErr codecErr = -8960; // the image data could not be decoded or encoded

} // namespace platform
} // namespace tessal
