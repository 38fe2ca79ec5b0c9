// The plug-in as the host loads it: once, on first use, from the path the
// host was given or found beside itself.
#pragma once

#include <memory>
#include <string>

#include "bundle/Bundle.h"

namespace tessal {
namespace host {

class Library {
public:
  explicit Library(std::string path) : path_(std::move(path)) {}

  // The loaded bundle, or null after printing why it could not be loaded.
  const platform::Bundle* Load();

  // The entry point's address, or null after printing why there is none.
  void* Resolve(const char* name);

private:
  std::string path_;
  std::unique_ptr<platform::Bundle> bundle_;
  bool reported_ = false;
};

// libtessal under its soname in the lib folder beside the host's bin
// folder: the build tree has the layout of the installed tree.
std::string DefaultLibraryPath();

} // namespace host
} // namespace tessal
