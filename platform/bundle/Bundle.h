// Loads a plug-in bundle and resolves its exported entry points by plain
// name, the way the photo application does on its own platform.
#pragma once

#include <string>

namespace tessal {
namespace platform {

class Bundle {
public:
  // Opens the shared library at path. On failure the bundle is not loaded
  // and Error() says why.
  explicit Bundle(const std::string& path);
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  bool IsLoaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }

  // The absolute path of the file the loader opened, links resolved; empty
  // when the bundle is not loaded.
  std::string LoadedPath() const;

  // The address of an exported function, or null when the bundle does not
  // export that name.
  void* Resolve(const char* name) const;

  template <typename Function>
  Function ResolveAs(const char* name) const {
    return reinterpret_cast<Function>(Resolve(name));
  }

private:
  void* handle_ = nullptr;
  std::string error_;
};

} // namespace platform
} // namespace tessal
