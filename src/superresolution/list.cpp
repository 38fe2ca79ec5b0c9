// The doubly linked list.
#include "superresolution/list.h"

#include "superresolution/memory.h"

namespace tessal {
namespace superresolution {
namespace {

// Both links start null, so the node is already a complete straight list of one. The item pointer
// is stored as given.
VP_LIST* NewNode(void* x) {
  VP_LIST* node = static_cast<VP_LIST*>(MemAlloc(sizeof(VP_LIST)));
  if (node == nullptr) return nullptr;
  node->item = x;
  node->next = nullptr;
  node->prev = nullptr;
  return node;
}

// The node after `node` along `next`, null at the end or where a circular
// list returns to `first`.
VP_LIST* Following(VP_LIST* first, VP_LIST* node) { return node->next != first ? node->next : nullptr; }

} // namespace

// A negative n is turned away before the cast, which would make it a huge size_t. For n = 0
// MemAlloc still asks for one byte.
void* vp_list_alloc(int n) { return n >= 0 ? MemAlloc(static_cast<size_t>(n)) : nullptr; }

VP_LIST* vp_list_create(int num_elts, int circular_p) {
  if (num_elts <= 0) return nullptr;
  VP_LIST* first = nullptr;
  VP_LIST* last = nullptr;
  for (int i = 0; i < num_elts; ++i) {
    VP_LIST* node = NewNode(nullptr);
    if (node == nullptr) {
      // The chain is still straight here, so FreeList stops at its null end; first is null if the
      // very first node failed.
      FreeList(first);
      return nullptr;
    }
    node->prev = last;
    if (last != nullptr) last->next = node;
    if (first == nullptr) first = node;
    last = node;
  }
  if (circular_p != 0) {
    // With one element first and last are the same node, which then links to itself both ways.
    last->next = first;
    first->prev = last;
  }
  return first;
}

VP_LIST* vp_list_append(VP_LIST* l, void* x) {
  VP_LIST* node = NewNode(x);
  if (node == nullptr || l == nullptr) return node;
  VP_LIST* last = vp_list_tail(l);
  node->prev = last;
  // Must be tested before last->next is overwritten below, as that link is what marks a ring.
  if (last->next == l) { // keep a circular list circular
    node->next = l;
    l->prev = node;
  }
  last->next = node;
  return l;
}

VP_LIST* vp_list_prepend(void* x, VP_LIST* l) {
  VP_LIST* node = NewNode(x);
  if (node == nullptr) return nullptr;
  node->next = l;
  if (l != nullptr) l->prev = node;
  return node;
}

VP_LIST* vp_list_insert(VP_LIST* l, void* x) {
  VP_LIST* node = NewNode(x);
  if (node == nullptr || l == nullptr) return node;
  node->prev = l;
  node->next = l->next;
  if (l->next != nullptr) l->next->prev = node;
  l->next = node;
  return node;
}

VP_LIST* vp_list_appendlist(VP_LIST* l1, VP_LIST* l2) {
  if (l1 == nullptr) return l2;
  vp_list_tail(l1)->next = l2;
  return l1;
}

VP_LIST* vp_list_delete(VP_LIST* l, void* x) {
  // A ring is opened for the walk and closed again afterwards.
  VP_LIST* last = vp_list_tail(l);
  const bool circular = last != nullptr && last->next == l;
  if (circular) last->next = nullptr;
  VP_LIST* first = l;
  for (VP_LIST* node = l; node != nullptr;) {
    // Read before the node may be freed.
    VP_LIST* next = node->next;
    if (node->item == x) {
      if (node == first) {
        first = next;
      } else {
        node->prev->next = next;
      }
      // In an opened ring the first node's prev still names the old tail, so removing the first
      // node passes that on; it is cleared after the loop.
      if (next != nullptr) next->prev = node->prev;
      MemFree(node);
    }
    node = next;
  }
  if (first == nullptr) return nullptr;
  first->prev = nullptr;
  if (circular) {
    // The old tail may have been deleted, so it is looked up again.
    last = vp_list_tail(first);
    last->next = first;
    first->prev = last;
  }
  return first;
}

int vp_list_index(VP_LIST* l, void* x) {
  int i = 0;
  for (VP_LIST* node = l; node != nullptr; node = Following(l, node), ++i) {
    if (node->item == x) return i;
  }
  return -1;
}

VP_LIST* vp_list_listnode(VP_LIST* l, int i) {
  VP_LIST* node = l;
  // Steps do not stop where a ring closes: on a ring of three, i = 4 gives the second node and i =
  // -1 the last.
  for (; node != nullptr && i > 0; --i) node = node->next;
  for (; node != nullptr && i < 0; ++i) node = node->prev;
  return node;
}

void* vp_list_listelt(VP_LIST* l, int i) {
  VP_LIST* node = vp_list_listnode(l, i);
  return node != nullptr ? node->item : nullptr;
}

unsigned int vp_list_listsize(VP_LIST* l) {
  unsigned int n = 0;
  for (VP_LIST* node = l; node != nullptr; node = Following(l, node)) ++n;
  return n;
}

VP_LIST* vp_list_tail(VP_LIST* l) {
  VP_LIST* node = l;
  while (node != nullptr && Following(l, node) != nullptr) node = node->next;
  return node;
}

void FreeList(VP_LIST* l) {
  VP_LIST* node = l;
  while (node != nullptr) {
    // Fetched before the node is freed. At the end of a ring l is already released, but only its
    // address is compared.
    VP_LIST* next = Following(l, node);
    MemFree(node);
    node = next;
  }
}

} // namespace superresolution
} // namespace tessal
