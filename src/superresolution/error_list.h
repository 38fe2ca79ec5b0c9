// Error lists of the super-resolution library, and the fatal report.
//
// Operations that can fail return a VP_ERROR list, null on success. Each
// level that passes a callee's list on pushes "Called from line %d file %s."
// (SR_CALLED_FROM). Operations without an error result of their own (the
// registration chain, the correlation masks, the fusion) treat a failure as
// fatal: they print the fatal report and throw FatalError, which owns the
// list; the caller that owns the work (the super-resolution driver) catches
// it, releases what it holds and returns its failure result. The library
// never ends the process.
#pragma once

#include <exception>

#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

// VP_ALL_ERRORS_FATAL makes every new error print the four-line report of
// vp_fatal_error first; the other values are silent. Nothing in the library
// changes it.
extern VP_ERROR_BEHAVIOR VP_error_reporting;

// The shared entry returned when an error entry cannot be allocated: code
// VP_ERR_MALLOC_FAILED, "No memory left for error stack.". Pushing onto it or
// releasing it changes nothing.
extern VP_ERROR* const VP_err_nomemory;

// A one-entry list whose text is format with the arguments (at most 127
// characters kept).
VP_ERROR* vp_make_error(VP_ERRCODE code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Pushes a new entry in front of errlist and returns the longer list; the
// list given is consumed. On VP_err_nomemory, or when the entry cannot be
// allocated, errlist comes back unchanged.
VP_ERROR* vp_add_error(VP_ERROR* errlist, VP_ERRCODE code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Releases every entry (null and VP_err_nomemory are left alone).
void vp_free_errstack(VP_ERROR* errlist);
// Writes "Code %d: %s\n" per entry to stderr, the oldest entry first.
void vp_print_errstack(const VP_ERROR* errlist);
// The item of the oldest entry; null for an empty list.
VP_ERRITEM* vp_get_initial_error(VP_ERROR* errlist);
// Writes the four-line "FATAL ERROR DETECTED" report to stderr and returns.
void vp_fatal_error(const char* errstr, int line, const char* file);

// The file name without its folders, for the reports.
constexpr const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') base = p + 1;
  }
  return base;
}

#define SR_SOURCE_FILE (::tessal::superresolution::BaseName(__FILE__))

// Pushes the propagation entry with the current source line and file.
#define SR_CALLED_FROM(errlist)                                                                         \
  ::tessal::superresolution::vp_add_error((errlist), ::tessal::superresolution::VP_ERR_OTHER,           \
                                          "Called from line %d file %s.", __LINE__, SR_SOURCE_FILE)

// Thrown by a fatal failure, after its report. It owns its error list (which
// may be null, as for a refused reflection kind) and releases it.
class FatalError : public std::exception {
public:
  FatalError(VP_ERROR* errors, int exitStatus) noexcept : errors_(errors), exitStatus_(exitStatus) {}
  FatalError(FatalError&& other) noexcept : errors_(other.errors_), exitStatus_(other.exitStatus_) {
    other.errors_ = nullptr;
  }
  FatalError(const FatalError&) = delete;
  FatalError& operator=(const FatalError&) = delete;
  FatalError& operator=(FatalError&&) = delete;
  ~FatalError() override { vp_free_errstack(errors_); }

  const char* what() const noexcept override { return "super-resolution: fatal error"; }
  const VP_ERROR* errors() const noexcept { return errors_; }
  // The failure's status: 1 for a failed call.
  int exitStatus() const noexcept { return exitStatus_; }

private:
  VP_ERROR* errors_;
  int exitStatus_;
};

// Writes "\n---> FATAL ERROR DETECTED\n", the list (oldest first) and
// "Program exited at line %d file %s\n" to stderr, then throws FatalError
// with exit status 1, handing it the list.
[[noreturn]] void FatalExit(VP_ERROR* errlist, int line, const char* file);

// Ends the work with the fatal report of a new one-entry list holding
// `text` (code VP_ERR_OTHER), for conditions found by an operation that has
// no error result of its own.
#define SR_FATAL_TEXT(text)                                                                             \
  ::tessal::superresolution::FatalExit(                                                             \
      ::tessal::superresolution::vp_make_error(::tessal::superresolution::VP_ERR_OTHER, "%s", (text)),  \
      __LINE__, SR_SOURCE_FILE)

// For operations without an error result of their own: a failed call ends
// the work with the fatal report.
#define SR_FATAL_ON_ERROR(call)                                                                         \
  do {                                                                                                  \
    if (::tessal::superresolution::VP_ERROR* sr_fatal_list_ = (call))                                   \
      ::tessal::superresolution::FatalExit(sr_fatal_list_, __LINE__, SR_SOURCE_FILE);               \
  } while (0)

} // namespace superresolution
} // namespace tessal
