/*
 * Opens a shared library in the constructor, keeps its handle for lookups and closes it in the
 * destructor, so an address from Resolve must not be used once the Bundle is gone. A failed load
 * leaves the handle null, which the other methods test first.
 */
#include "bundle/Bundle.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>

namespace tessal {
namespace platform {

Bundle::Bundle(const std::string& path) {
  if (path.empty()) {
    error_ = "no bundle path given";
    return;
  }
  // RTLD_LOCAL keeps the plug-in's symbols out of the host's namespace.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : "cannot load " + path;
  }
}

Bundle::~Bundle() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::string Bundle::LoadedPath() const {
  link_map* map = nullptr;
  if (handle_ == nullptr || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
      map->l_name == nullptr)
    return "";
  char resolved[PATH_MAX];
  // A path that realpath cannot resolve is returned as the loader recorded it.
  return realpath(map->l_name, resolved) != nullptr ? resolved : map->l_name;
}

void* Bundle::Resolve(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

} // namespace platform
} // namespace tessal
