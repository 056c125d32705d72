#include "platform/FolderLock.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/Fixture.h"

namespace orvane {
namespace {

TEST(FolderLockTest, OneHolderAtATimeTheNextOnceItIsGone) {
  testing::TempDir dir;
  auto first = std::make_unique<FolderLock>(dir.path());
  ASSERT_EQ(first->state(), FolderLock::State::Held) << first->error();
  const FolderLock second(dir.path());
  EXPECT_EQ(second.state(), FolderLock::State::Busy);
  first.reset();
  const FolderLock third(dir.path());
  EXPECT_EQ(third.state(), FolderLock::State::Held) << third.error();
}

TEST(FolderLockTest, AFolderThatIsNotThereFailsWithTheSystemsReason) {
  testing::TempDir dir;
  const FolderLock lock(dir / "missing");
  EXPECT_EQ(lock.state(), FolderLock::State::Failed);
  EXPECT_FALSE(lock.error().empty());
}

}  // namespace
}  // namespace orvane
