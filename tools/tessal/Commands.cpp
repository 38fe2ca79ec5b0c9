#include "tessal/Commands.h"

#include <algorithm>
#include <cstring>

namespace tessal {
namespace host {
namespace {

// Built on first use, so registrations from any file's static
// initialisers find it ready.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

} // namespace

CommandRegistration::CommandRegistration(std::initializer_list<Command> commands) {
  Registry().insert(Registry().end(), commands.begin(), commands.end());
}

std::vector<Command> AllCommands() {
  std::vector<Command> commands = Registry();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  return commands;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& command : Registry())
    if (name == command.name) return &command;
  return nullptr;
}

} // namespace host
} // namespace tessal
