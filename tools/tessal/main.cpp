// tessal: a command-line host for the plug-in. It loads libtessal at run
// time, resolves an entry point by its plain name and calls it the way the
// photo application does. Each entry point it can call is a command
// (Commands.h); the commands live in commands/, one file per subsystem.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "bundle/ExportedFunctions.h"
#include "tessal/Commands.h"
#include "tessal/Library.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

void PrintHelp() {
  std::puts("usage: tessal [--lib PATH] COMMAND ARGUMENTS...\n"
            "       tessal [--lib PATH] --list       the library's entry points and the host's commands\n"
            "       tessal [--lib PATH] --version    the version and the library the host loads\n"
            "       tessal --help\n"
            "\n"
            "Each command calls the entry point of its name. Images are read from PNG,\n"
            "JPEG, BMP or TGA files and written as .png, .jpg, .jpeg, .bmp or .tga, whole\n"
            "or not at all: a failed write leaves an existing OUT untouched.\n"
            "\n"
            "commands:");
  for (const Command& command : AllCommands()) {
    const std::string call = std::string(command.name) + " " + command.arguments;
    std::printf("  %-46s %s\n", call.c_str(), command.summary);
  }
}

int PrintVersion(Library* library) {
  std::printf("tessal %s\n", TESSAL_VERSION);
  const platform::Bundle* bundle = library->Load();
  if (bundle == nullptr) return kExitFailure;
  std::printf("library %s\n", bundle->LoadedPath().c_str());
  return kExitSuccess;
}

// Every name the library exports and every command, side by side.
int PrintList(Library* library) {
  const platform::Bundle* bundle = library->Load();
  if (bundle == nullptr) return kExitFailure;
  std::vector<std::string> exported;
  std::string error;
  if (!platform::ReadExportedFunctions(bundle->LoadedPath(), &exported, &error)) return Fail(error);
  std::vector<std::string> names = exported;
  for (const Command& command : AllCommands()) names.push_back(command.name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  std::printf("%-24s %-13s %s\n", "ENTRY POINT", "LIBRARY", "HOST COMMAND");
  for (const std::string& name : names) {
    const bool isExported = std::binary_search(exported.begin(), exported.end(), name);
    const Command* command = FindCommand(name);
    const std::string call = command != nullptr ? "tessal " + name + " " + command->arguments : "none";
    std::printf("%-24s %-13s %s\n", name.c_str(), isExported ? "exported" : "not exported", call.c_str());
  }
  return kExitSuccess;
}

int Main(int argc, char** argv) {
  // Past a file-size limit a write must fail with EFBIG, to be reported and
  // cleaned up, rather than end the host.
  std::signal(SIGXFSZ, SIG_IGN);

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string libraryPath = DefaultLibraryPath();
  if (args.size() >= 2 && args[0] == "--lib") {
    libraryPath = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return UsageError("no command given");
  const std::string command = args[0];
  args.erase(args.begin());
  Library library(libraryPath);

  if (command == "--help" || command == "-h") {
    PrintHelp();
    return kExitSuccess;
  }
  if (command == "--version") return PrintVersion(&library);
  if (command == "--list") return PrintList(&library);
  const Command* found = FindCommand(command);
  if (found == nullptr) return UsageError("unknown command " + command + "; tessal --list names them");
  return found->run(Invocation{found->name, args, &library});
}

} // namespace
} // namespace host
} // namespace tessal

int main(int argc, char** argv) { return tessal::host::Main(argc, argv); }
