// A small doubly linked list of untyped items. Walks along `next` stop at
// the end of the list, or where a circular list comes back to its first node.
#pragma once

#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

// n bytes from the library's allocator.
void* vp_list_alloc(int n);
// num_elts nodes with null items, doubly linked (circular when circular_p is
// non-zero); null when num_elts <= 0 or an allocation fails.
VP_LIST* vp_list_create(int num_elts, int circular_p);
// New last node holding x; returns l, or the new node when l is null; null
// when the node cannot be allocated.
VP_LIST* vp_list_append(VP_LIST* l, void* x);
// New first node holding x; returns it (null when it cannot be allocated).
VP_LIST* vp_list_prepend(void* x, VP_LIST* l);
// New node right after node l (alone when l is null); returns it.
VP_LIST* vp_list_insert(VP_LIST* l, void* x);
// Links l2 behind the last node of l1; returns l1, or l2 when l1 is null.
VP_LIST* vp_list_appendlist(VP_LIST* l1, VP_LIST* l2);
// Unlinks and releases every node whose item is x; returns the new first node.
VP_LIST* vp_list_delete(VP_LIST* l, void* x);
// Position of the first node holding x, from 0; -1 when none.
int vp_list_index(VP_LIST* l, void* x);
// Item of the node i steps away (i < 0 walks `prev`); null off the list.
void* vp_list_listelt(VP_LIST* l, int i);
// The node i steps away; null off the list.
VP_LIST* vp_list_listnode(VP_LIST* l, int i);
unsigned int vp_list_listsize(VP_LIST* l);
// Last node along `next`; null for null.
VP_LIST* vp_list_tail(VP_LIST* l);
// Releases the nodes (not the items).
void FreeList(VP_LIST* l);

} // namespace superresolution
} // namespace tessal
