// Intrusive reference counting shared by the image libraries: a counted
// base class and the holder that does the counting.
//
// A new object has no holder (count 0). A holder counts its new target up
// before it counts the old one down, so giving a holder the object it
// already holds, or handing one object to a second holder, never deletes
// it. The holder deletes an object through its virtual destructor when the
// last count goes.
#pragma once

namespace tessal {
namespace common {

class RefCount {
public:
  RefCount() : crefs(0) {}
  // A copy is a new object: it starts without holders.
  RefCount(const RefCount&) : crefs(0) {}
  RefCount& operator=(const RefCount&) { return *this; }
  virtual ~RefCount() {}

  int getRefCount() const { return crefs; }
  void upcount() { ++crefs; }
  void downcount() { --crefs; }

private:
  int crefs;
};

template <class T>
class SP {
public:
  SP() : p(nullptr) {}
  SP(const SP& other) : p(nullptr) { *this = other.p; }
  ~SP() { Release(p); }

  SP& operator=(T* target) {
    if (target != nullptr) target->upcount();
    T* old = p;
    p = target;
    Release(old);
    return *this;
  }
  SP& operator=(const SP& other) { return *this = other.p; }

  operator T*() const { return p; }
  T& operator*() const { return *p; }
  T* operator->() const { return p; }

private:
  static void Release(T* target) {
    if (target == nullptr) return;
    target->downcount();
    if (target->getRefCount() == 0) delete target;
  }

  T* p;
};

} // namespace common
} // namespace tessal
