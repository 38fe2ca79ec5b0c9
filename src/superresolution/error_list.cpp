// Error lists: making, pushing, printing and releasing entries; and the
// fatal reports. The library never ends the process: the report is printed
// and the work unwinds to its owner.
#include "superresolution/error_list.h"

#include <cstdarg>
#include <cstdio>

#include "superresolution/list.h"
#include "superresolution/memory.h"

namespace tessal {
namespace superresolution {

namespace {

// Errors travel as a linked list with the newest entry at its head: vp_make_error starts one,
// vp_add_error puts later context in front, and next leads back to the original cause. An ordinary
// entry is three heap blocks (node, item and text) that vp_free_errstack releases together. When
// they cannot be allocated, one static entry stands in and is recognised by its address, not by
// its code. FatalExit prints the list and then hands it to the exception it throws, so its caller
// must not release the list afterwards.
char nomemoryText[kErrorTextSize] = "No memory left for error stack.";
VP_ERRITEM VP_err_nomem_item = {VP_ERR_MALLOC_FAILED, nomemoryText};
VP_ERROR VP_err_nomem_struct = {&VP_err_nomem_item, nullptr, nullptr};

// A one-entry list holding `text` (already formatted), or VP_err_nomemory.
VP_ERROR* NewEntry(VP_ERRCODE code, const char* text) {
  VP_ERROR* node = static_cast<VP_ERROR*>(MemAlloc(sizeof(VP_ERROR)));
  VP_ERRITEM* item = node != nullptr ? static_cast<VP_ERRITEM*>(MemAlloc(sizeof(VP_ERRITEM))) : nullptr;
  char* errstr = item != nullptr ? static_cast<char*>(MemAlloc(kErrorTextSize)) : nullptr;
  // The allocations are chained, so a failure leaves the later pointers null and testing the last
  // one covers all three.
  if (errstr == nullptr) {
    MemFree(item);
    MemFree(node);
    return VP_err_nomemory;
  }
  std::snprintf(errstr, kErrorTextSize, "%s", text);
  item->code = code;
  item->errstr = errstr;
  node->item = item;
  node->next = nullptr;
  node->prev = nullptr;
  return node;
}

VP_ERROR* MakeEntry(VP_ERRCODE code, const char* text) {
  // vp_fatal_error returns after printing, so the entry is still made and reaches the caller as
  // usual.
  if (VP_error_reporting == VP_ALL_ERRORS_FATAL) vp_fatal_error("Fatal error.", __LINE__, SR_SOURCE_FILE);
  return NewEntry(code, text);
}

const VP_ERRITEM* ItemOf(const VP_ERROR* node) { return static_cast<const VP_ERRITEM*>(node->item); }

} // namespace

VP_ERROR_BEHAVIOR VP_error_reporting = VP_SILENT_ERRORS;
VP_ERROR* const VP_err_nomemory = &VP_err_nomem_struct;

VP_ERROR* vp_make_error(VP_ERRCODE code, const char* format, ...) {
  char text[kErrorTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return MakeEntry(code, text);
}

VP_ERROR* vp_add_error(VP_ERROR* errlist, VP_ERRCODE code, const char* format, ...) {
  if (errlist == VP_err_nomemory) return errlist;
  char text[kErrorTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  VP_ERROR* entry = MakeEntry(code, text);
  // Linking errlist behind the shared entry would write to static storage that other failures also
  // return, so the older list is kept and the new text is dropped.
  if (entry == VP_err_nomemory) return errlist;
  entry->next = errlist;
  return entry;
}

void vp_free_errstack(VP_ERROR* errlist) {
  while (errlist != nullptr && errlist != VP_err_nomemory) {
    // The link has to be read before its node is released.
    VP_ERROR* rest = errlist->next;
    VP_ERRITEM* item = static_cast<VP_ERRITEM*>(errlist->item);
    MemFree(item->errstr);
    MemFree(item);
    MemFree(errlist);
    errlist = rest;
  }
}

void vp_print_errstack(const VP_ERROR* errlist) {
  // Oldest first, without recursion or writes: walk to the entry before the
  // one printed last.
  const VP_ERROR* printed = nullptr;
  // For a list C, B, A with C at the head, the inner walk stops first at A, whose next is null,
  // then at B, then at C, where printed equals the head and the loop ends. An empty list ends at
  // once. The walk restarts each time, so the cost grows with the square of the length.
  while (printed != errlist) {
    const VP_ERROR* node = errlist;
    while (node->next != printed) node = node->next;
    std::fprintf(stderr, "Code %d: %s\n", static_cast<int>(ItemOf(node)->code), ItemOf(node)->errstr);
    printed = node;
  }
}

VP_ERRITEM* vp_get_initial_error(VP_ERROR* errlist) {
  VP_ERROR* oldest = vp_list_tail(errlist);
  return oldest != nullptr ? static_cast<VP_ERRITEM*>(oldest->item) : nullptr;
}

void vp_fatal_error(const char* errstr, int line, const char* file) {
  std::fprintf(stderr, "\nFATAL ERROR DETECTED\n");
  std::fprintf(stderr, "    LINE: %d\n", line);
  std::fprintf(stderr, "    FILE: %s\n", file);
  std::fprintf(stderr, "    DESC: %s\n", errstr);
}

void FatalExit(VP_ERROR* errlist, int line, const char* file) {
  std::fprintf(stderr, "\n---> FATAL ERROR DETECTED\n");
  vp_print_errstack(errlist);
  std::fprintf(stderr, "Program exited at line %d file %s\n", line, file);
  throw FatalError(errlist, 1);
}

} // namespace superresolution
} // namespace tessal
