// What the host tells its user: one line per message on standard error,
// each beginning with "tessal: ", and the exit status that goes with it.
// Standard output carries only what --help, --list and --version print.
#pragma once

#include <string>

namespace tessal {
namespace host {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1; // the call was sound but something failed
constexpr int kExitUsage = 2;   // the call itself was wrong; nothing was done

// Print the message and return kExitFailure or kExitUsage.
int Fail(const std::string& message);
int UsageError(const std::string& message);

// A line that does not fail the command (a dropped alpha channel, an
// unchanged image).
void Note(const std::string& message);

// The system's text for errno value `error`.
std::string SystemReason(int error);

} // namespace host
} // namespace tessal
