// The error list and its reports, and the small list.
#include <gtest/gtest.h>

#include <string>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::FailingAllocation;
using test::Take;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// New entries go to the head of the list. Printing starts from the other end, so the report reads
// in the order the errors happened, while Take returns the texts newest first.
TEST(ErrorList, PrintsOldestFirstAndKnowsItsOrigin) {
  VP_ERROR* list = vp_make_error(VP_ERR_OTHER, "A %d", 1);
  list = vp_add_error(list, VP_ERR_SIZES_NOT_IDENTICAL, "B %s", "two");
  list = vp_add_error(list, VP_ERR_NULL_POINTER, "C");
  const VP_ERRITEM* first = vp_get_initial_error(list);
  // An ASSERT, since the checks below dereference the item.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->code, VP_ERR_OTHER);
  EXPECT_STREQ(first->errstr, "A 1");
  CaptureStderr();
  vp_print_errstack(list);
  EXPECT_EQ(GetCapturedStderr(), "Code 99: A 1\nCode 2: B two\nCode 12: C\n");
  EXPECT_EQ(Take(list).texts, (std::vector<std::string>{"C", "B two", "A 1"}));

  CaptureStderr();
  vp_print_errstack(nullptr);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(vp_get_initial_error(nullptr), nullptr);
}

TEST(ErrorList, TextsAreBoundedAndNeverReadAsFormats) {
  const std::string longText(300, 'x');
  const test::Failure cut = Take(vp_make_error(VP_ERR_OTHER, "%s", longText.c_str()));
  // Of the 300 characters 127 are kept, and the rest is cut without an error.
  EXPECT_EQ(cut.text(), longText.substr(0, 127));
  // A pushed text arrives formatted once: its own % signs stay as they are.
  VP_ERROR* list = vp_add_error(vp_make_error(VP_ERR_OTHER, "base"), VP_ERR_OTHER, "%s", "100%s %d sure");
  EXPECT_EQ(Take(list).text(), "100%s %d sure");
}

TEST(ErrorList, CalledFromCarriesTheBaseNameOfTheSource) {
  // Must stay directly above the SR_CALLED_FROM line, because the expected text holds that line's
  // number.
  const int line = __LINE__ + 1;
  const test::Failure f = Take(SR_CALLED_FROM(vp_make_error(VP_ERR_OTHER, "inner")));
  EXPECT_EQ(f.text(), "Called from line " + std::to_string(line) + " file test_error_list.cpp.");
  // The added entry has a text of its own but still reports the code of the error it wraps.
  EXPECT_EQ(f.code(), VP_ERR_OTHER);
  EXPECT_STREQ(BaseName("/a/b/c.cpp"), "c.cpp");
  EXPECT_STREQ(BaseName("c.cpp"), "c.cpp");
}

TEST(ErrorList, OutOfMemoryEntryIsSharedAndInert) {
  // Adding to the shared entry returns the same pointer, so the new text is dropped and callers
  // need no special case when memory has run out.
  EXPECT_EQ(vp_add_error(VP_err_nomemory, VP_ERR_OTHER, "more"), VP_err_nomemory);
  CaptureStderr();
  vp_print_errstack(VP_err_nomemory);
  EXPECT_EQ(GetCapturedStderr(), "Code 0: No memory left for error stack.\n");
  // Freeing must leave the shared entry intact, as later failures return it again. The text is
  // therefore read after this call.
  vp_free_errstack(VP_err_nomemory);
  EXPECT_STREQ(static_cast<VP_ERRITEM*>(VP_err_nomemory->item)->errstr, "No memory left for error stack.");
}

TEST(ErrorList, EntryThatCannotBeAllocated) {
  // Node, item and text are three allocations; any of them may fail, and
  // what was allocated goes again (LeakSanitizer checks).
  for (long n = 0; n < 3; ++n) {
    // The argument is the number of allocations that succeed before one fails: 0 hits the node, 1
    // the item and 2 the text.
    FailingAllocation failing(n);
    EXPECT_EQ(vp_make_error(VP_ERR_OTHER, "lost"), VP_err_nomemory) << n;
  }
  VP_ERROR* list = vp_make_error(VP_ERR_OTHER, "kept");
  {
    FailingAllocation failing(0);
    // When the new entry cannot be made, the existing list comes back unchanged, so the earlier
    // errors are not lost.
    EXPECT_EQ(vp_add_error(list, VP_ERR_OTHER, "dropped"), list);
  }
  EXPECT_EQ(Take(list).texts, std::vector<std::string>{"kept"});
}

TEST(ErrorList, AllErrorsFatalPrintsTheReportAndGoesOn) {
  // This setting is global to the process. It is put back before the checks so that tests running
  // later see silent errors again.
  VP_error_reporting = VP_ALL_ERRORS_FATAL;
  CaptureStderr();
  const test::Failure f = Take(vp_make_error(VP_ERR_OTHER, "still made"));
  const std::string report = GetCapturedStderr();
  VP_error_reporting = VP_SILENT_ERRORS;
  EXPECT_EQ(f.text(), "still made");
  // rfind with position 0 matches at the start of the string or not at all, so this tests for a
  // prefix. The line number that follows belongs to error_list.cpp and is left out, so edits there
  // do not break the test.
  EXPECT_EQ(report.rfind("\nFATAL ERROR DETECTED\n    LINE: ", 0), 0u) << report;
  EXPECT_NE(report.find("    FILE: error_list.cpp\n    DESC: Fatal error.\n"), std::string::npos) << report;

  // In this mode making an error prints nothing.
  VP_error_reporting = VP_REPORT_ALL_ERRORS;
  CaptureStderr();
  Take(vp_make_error(VP_ERR_OTHER, "quiet"));
  EXPECT_EQ(GetCapturedStderr(), "");
  VP_error_reporting = VP_SILENT_ERRORS;
}

TEST(FatalReport, FourLinesAndReturns) {
  CaptureStderr();
  vp_fatal_error("broken", 42, "x.cpp");
  EXPECT_EQ(GetCapturedStderr(), "\nFATAL ERROR DETECTED\n    LINE: 42\n    FILE: x.cpp\n    DESC: broken\n");
}

TEST(FatalReport, UnwindsWithTheListInsteadOfExiting) {
  VP_ERROR* list = vp_add_error(vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "first"), VP_ERR_OTHER, "second");
  CaptureStderr();
  try {
    // FatalExit prints the list and then throws, so the next line is reached only if it returns.
    FatalExit(list, 17, "driver.cpp");
    ADD_FAILURE() << "FatalExit returned";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.exitStatus(), 1);
    // The exception carries the very list that was passed in, not a copy.
    EXPECT_EQ(e.errors(), list);
  }
  EXPECT_EQ(GetCapturedStderr(), "\n---> FATAL ERROR DETECTED\nCode 2: first\nCode 99: second\nProgram "
                                 "exited at line 17 file driver.cpp\n");

  // The macro form reports its own line and file.
  CaptureStderr();
  // Declared outside the try block because the expected text is built after the handler.
  int line = 0;
  try {
    line = __LINE__ + 1;
    SR_FATAL_ON_ERROR(vp_make_error(VP_ERR_OTHER, "third"));
  } catch (const FatalError&) {
  }
  EXPECT_NE(GetCapturedStderr().find("Program exited at line " + std::to_string(line) +
                                     " file test_error_list.cpp\n"),
            std::string::npos);
  // A null list means no error. The macro must fall through here, as a throw would escape the test
  // and fail it.
  SR_FATAL_ON_ERROR(nullptr);
}

TEST(List, CreateAndWalk) {
  EXPECT_EQ(vp_list_create(0, 1), nullptr);
  EXPECT_EQ(vp_list_create(-2, 0), nullptr);
  VP_LIST* l = vp_list_create(3, 0);
  EXPECT_EQ(vp_list_listsize(l), 3u);
  EXPECT_EQ(vp_list_listnode(l, 2), vp_list_tail(l));
  // Negative offsets walk back through prev: from the tail of three nodes, -2 arrives at the head.
  EXPECT_EQ(vp_list_listnode(vp_list_tail(l), -2), l);
  EXPECT_EQ(vp_list_listnode(l, 3), nullptr);
  EXPECT_EQ(vp_list_listelt(l, 3), nullptr);
  EXPECT_EQ(vp_list_listelt(nullptr, 0), nullptr);
  FreeList(l);

  VP_LIST* ring = vp_list_create(3, 1);
  // In a ring the tail is the node just before the head. Walks have to stop when they come round
  // to their start, since no next pointer is null.
  EXPECT_EQ(vp_list_tail(ring)->next, ring);
  EXPECT_EQ(ring->prev, vp_list_tail(ring));
  EXPECT_EQ(vp_list_listsize(ring), 3u);
  // Offsets wrap in a ring: four steps among three nodes end one past the head.
  EXPECT_EQ(vp_list_listnode(ring, 4), ring->next);
  FreeList(ring);
  EXPECT_EQ(vp_list_listsize(nullptr), 0u);
  EXPECT_EQ(vp_list_tail(nullptr), nullptr);
}

TEST(List, InsertionsKeepBothLinks) {
  int a = 1, b = 2, c = 3, d = 4;
  // Traced through, the list grows from b to b d, then a b d, and then a b c d. Appending to a
  // null list creates it, and prepending returns the new head, so that result has to be kept.
  VP_LIST* l = vp_list_append(nullptr, &b);
  EXPECT_EQ(vp_list_append(l, &d), l);
  l = vp_list_prepend(&a, l);
  // Inserts after the given node: index 1 holds b, so c lands at index 2.
  vp_list_insert(vp_list_listnode(l, 1), &c);
  ASSERT_EQ(vp_list_listsize(l), 4u);
  int* expected[] = {&a, &b, &c, &d};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vp_list_listelt(l, i), expected[i]);
    EXPECT_EQ(vp_list_index(l, expected[i]), i);
  }
  // Reaches the head from the tail, which works only if the insertions also set prev.
  EXPECT_EQ(vp_list_listelt(vp_list_tail(l), -3), &a);
  int absent = 0;
  EXPECT_EQ(vp_list_index(l, &absent), -1);

  VP_LIST* other = vp_list_append(nullptr, &absent);
  EXPECT_EQ(vp_list_appendlist(nullptr, other), other);
  // The nodes of other are linked in, not copied, so the one FreeList(l) below releases both
  // lists. The absent item is now found at index 4.
  EXPECT_EQ(vp_list_appendlist(l, other), l);
  EXPECT_EQ(vp_list_index(l, &absent), 4);
  FreeList(l);
}

TEST(List, DeleteRemovesEveryMatch) {
  int a = 1, b = 2;
  VP_LIST* l = nullptr;
  for (int* item : {&a, &a, &b, &a, &b}) l = vp_list_append(l, item);
  // The first two nodes match, so the head itself goes and the returned pointer must replace l.
  // What remains is b b.
  l = vp_list_delete(l, &a);
  ASSERT_EQ(vp_list_listsize(l), 2u);
  EXPECT_EQ(l->prev, nullptr);
  EXPECT_EQ(vp_list_listelt(l, 1), &b);
  EXPECT_EQ(vp_list_tail(l)->prev, l);
  // Removing the last nodes returns null, which leaves nothing to free.
  EXPECT_EQ(vp_list_delete(l, &b), nullptr);

  VP_LIST* ring = vp_list_create(3, 1);
  ring->next->item = &a;
  // The two nodes left must each have the other as both next and prev.
  ring = vp_list_delete(ring, &a);
  EXPECT_EQ(vp_list_listsize(ring), 2u);
  EXPECT_EQ(ring->next->next, ring);
  EXPECT_EQ(ring->prev, ring->next);
  FreeList(ring);
}

TEST(List, AllocationFailures) {
  {
    FailingAllocation failing(2);
    EXPECT_EQ(vp_list_create(4, 0), nullptr); // the two nodes made go again
  }
  FailingAllocation failing(0);
  EXPECT_EQ(vp_list_append(nullptr, nullptr), nullptr);
  // A FailingAllocation fails once. It is still in scope here, yet this second request succeeds.
  void* block = vp_list_alloc(16);
  EXPECT_NE(block, nullptr);
  MemFree(block);
}

} // namespace
} // namespace superresolution
} // namespace tessal
