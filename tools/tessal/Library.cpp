/*
 * Creates the plug-in's bundle on the first lookup and keeps it, so that later lookups, direct or
 * through an Invocation, go to the same one.
 */
#include "tessal/Library.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "tessal/Commands.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {

const platform::Bundle* Library::Load() {
  if (bundle_ == nullptr) bundle_ = std::make_unique<platform::Bundle>(path_);
  if (bundle_->IsLoaded()) return bundle_.get();
  // Printed once per Library, however many names are looked up after a failed load.
  if (!reported_) Fail("cannot load the plug-in: " + bundle_->Error());
  reported_ = true;
  return nullptr;
}

void* Library::Resolve(const char* name) {
  const platform::Bundle* bundle = Load();
  if (bundle == nullptr) return nullptr;
  void* address = bundle->Resolve(name);
  if (address == nullptr) Fail(std::string("the plug-in does not export ") + name);
  return address;
}

std::string DefaultLibraryPath() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return TESSAL_LIBRARY_FROM_HOST;
  const std::string exe(buffer.data(), static_cast<size_t>(n));
  const size_t slash = exe.find_last_of('/');
  // Run as /opt/x/bin/tessal, this keeps /opt/x/bin and appends the relative library path;
  // readlink writes no terminator, hence the length n above.
  return exe.substr(0, slash == std::string::npos ? 0 : slash) + "/" TESSAL_LIBRARY_FROM_HOST;
}

void* Invocation::ResolveAddress() const { return library->Resolve(name); }

} // namespace host
} // namespace tessal
