// The entry points the host knows how to call, and how.
#pragma once

#include <vector>

namespace tessal {
namespace host {

enum class CallForm {
  Bitmap,        // NAME in out:            entry(buffer, header)
  BitmapWithInt, // NAME value in out:      entry(value, buffer, header)
  SuperResolution, // NAME [--double] out frames...: entry(count, frames, header, &destination, header)
};

struct EntryPoint {
  const char* name;
  CallForm form;
};

const std::vector<EntryPoint>& KnownEntryPoints();

// The entry point of that name, or null.
const EntryPoint* FindEntryPoint(const char* name);

} // namespace host
} // namespace tessal
