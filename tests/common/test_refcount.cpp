// The holder protocol: the new target is counted up before the old one is
// counted down, and an object is deleted (through its virtual destructor)
// exactly when its last holder lets go.
#include <gtest/gtest.h>

#include <memory>

#include "common/RefCount.h"

namespace tessal {
namespace common {
namespace {

class Counted : public RefCount {
public:
  explicit Counted(int* deletions) : deletions_(deletions) {}
  ~Counted() override { ++*deletions_; }

private:
  int* deletions_;
};

TEST(RefCount, NewObjectHasNoHolderAndCountingDeletesNothing) {
  int deletions = 0;
  auto object = std::make_unique<Counted>(&deletions);
  EXPECT_EQ(object->getRefCount(), 0);
  object->upcount();
  object->upcount();
  object->downcount();
  object->downcount();
  EXPECT_EQ(object->getRefCount(), 0);
  EXPECT_EQ(deletions, 0);
}

TEST(RefCount, CopyOfACountedObjectStartsWithoutHolders) {
  int deletions = 0;
  Counted original(&deletions);
  original.upcount();
  Counted copy(original);
  EXPECT_EQ(copy.getRefCount(), 0);
  original.downcount();
}

TEST(SP, SelfAssignmentKeepsTheObject) {
  int deletions = 0;
  SP<Counted> holder;
  holder = new Counted(&deletions);
  Counted* object = holder;
  holder = object; // by pointer: counted up to 2, then down to 1
  EXPECT_EQ(object->getRefCount(), 1);
  holder = holder; // by holder
  EXPECT_EQ(object->getRefCount(), 1);
  EXPECT_EQ(deletions, 0);
}

TEST(SP, SharedObjectDiesWithItsLastHolder) {
  int deletions = 0;
  auto first = std::make_unique<SP<Counted>>();
  *first = new Counted(&deletions);
  SP<Counted> second;
  second = *first;
  SP<Counted> third(second);
  EXPECT_EQ(static_cast<Counted*>(second)->getRefCount(), 3);
  first.reset();
  third = nullptr;
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(static_cast<Counted*>(second)->getRefCount(), 1);
  second = nullptr;
  EXPECT_EQ(deletions, 1);
}

TEST(SP, ReassignmentReleasesTheOldTarget) {
  int deletionsA = 0, deletionsB = 0;
  SP<Counted> holder;
  holder = new Counted(&deletionsA);
  holder = new Counted(&deletionsB);
  EXPECT_EQ(deletionsA, 1);
  EXPECT_EQ(deletionsB, 0);
  EXPECT_EQ(holder->getRefCount(), 1);
  EXPECT_EQ(&*holder, static_cast<Counted*>(holder));
}

} // namespace
} // namespace common
} // namespace tessal
