// The host's commands: one per entry point it knows how to call, named as
// the entry point. --help and --list read this registry, and main() runs
// the command a call names.
//
// Adding a command for a new entry point:
//  1. Put it in tools/tessal/commands/<subsystem>.cpp (a new file there is
//     built without any CMake edit), in namespace tessal::host. The host's
//     headers are included from tools/: #include "tessal/Commands.h".
//  2. Write `int Run...(const Invocation& call)`. First check every
//     argument, before loading the library or reading an image:
//     CheckImageOutput / CheckOutputPath, ParseInt and ParseNumber
//     (tessal/ArgumentChecks.h), ProbeImageFile when sizes matter; a wrong call
//     returns UsageError(...) (exit 2). Then get the entry point with
//     call.Resolve(&function), read the inputs (ReadImageFile), call it, and
//     write every output through WriteImageFile or AtomicFile, so that a
//     failure never leaves a partial file. Messages go through Fail, Note
//     and UsageError (tessal/Messages.h): one line each on standard error.
//  3. Register it at namespace scope:
//       const CommandRegistration kMyCommands({
//           {"doSomething", "IN OUT", "what it does, in a few words", RunDoSomething},
//       });
//  4. Add a case to tests/tools/test_tessal_host.cpp that runs it on a
//     real file and compares with an in-process call.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace tessal {
namespace host {

class Library;

// One run of a command: the words after its name, and the library that
// holds its entry point.
struct Invocation {
  const char* name;
  std::vector<std::string> args;
  Library* library;

  // Loads the library on first use and resolves the entry point named as
  // the command. False, having printed why, when the library cannot be
  // loaded or does not export the name.
  template <typename Function>
  bool Resolve(Function* function) const {
    void* address = ResolveAddress();
    *function = reinterpret_cast<Function>(address);
    return address != nullptr;
  }
  void* ResolveAddress() const;
};

struct Command {
  const char* name;      // the entry point's exported name
  const char* arguments; // what follows the name, for the usage ("ANGLE IN OUT")
  const char* summary;   // a few words for --help
  int (*run)(const Invocation& call); // returns the exit status
};

// Registers a subsystem's commands when the host starts.
class CommandRegistration {
public:
  CommandRegistration(std::initializer_list<Command> commands);
};

// Every registered command, sorted by name.
std::vector<Command> AllCommands();

// The command of that name, or null.
const Command* FindCommand(const std::string& name);

} // namespace host
} // namespace tessal
