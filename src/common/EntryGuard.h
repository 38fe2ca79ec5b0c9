// The last line of defence of every exported entry point: an exception that
// reached the C host would end its process, so none leaves the library. The
// call's own holders release what it took while the exception unwinds; the
// entry point then returns its failure result.
#pragma once

#include <new>
#include <stdexcept>

namespace tessal {
namespace common {

// For entry points without an out-of-memory report of their own.
struct NoReport {
  void operator()() const noexcept {}
};

// `call()`, or `failure` when it throws. Running out of memory (a failed
// allocation, or a container asked for more elements than it can hold)
// first runs `reportOutOfMemory`, so an entry point that prints a message
// for it prints it here too.
template <typename Result, typename Call, typename Report = NoReport>
Result RunGuarded(Result failure, Call&& call, Report&& reportOutOfMemory = Report()) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
  } catch (const std::length_error&) {
    reportOutOfMemory();
  } catch (...) {
  }
  return failure;
}

// For entry points that return nothing.
template <typename Call>
void RunGuarded(Call&& call) noexcept {
  try {
    call();
  } catch (...) {
  }
}

} // namespace common
} // namespace tessal
