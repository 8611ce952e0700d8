// One run at a time per product folder. Within one process a mutex is taken again by the
// thread that holds it, so the other holder here is another thread.

#include "platform/FolderLock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Holds folder on a thread of its own for holdMilliseconds.
class OtherHolder {
  public:
    OtherHolder(const char* folder, DWORD holdMilliseconds)
        : thread_([this, folder, holdMilliseconds] {
              FolderLock lock;
              held_ = lock.Acquire(folder, 0).status == LockStatus::kHeld;
              ready_ = true;
              Sleep(holdMilliseconds);
          }) {
        while (!ready_) {
            Sleep(1);
        }
    }
    ~OtherHolder() { thread_.join(); }
    bool Held() const { return held_; }

  private:
    std::atomic<bool> ready_{false};
    std::atomic<bool> held_{false};
    std::thread thread_;
};

TEST(FolderLock, OneHolderPerFolderWhateverItsLetterCase) {
    OtherHolder other("C:\\Program Files\\Produit\\", 1500);
    ASSERT_TRUE(other.Held());

    const struct {
        const char* folder;
        LockStatus status;
        const char* fault;
    } cases[] = {
        {"C:\\Program Files\\Produit\\", LockStatus::kTimedOut, "two runs work on one folder"},
        {"c:\\PROGRAM FILES\\produit\\", LockStatus::kTimedOut,
         "the same folder in another case is another lock"},
        {"C:\\Program Files\\Produit 2\\", LockStatus::kHeld, "other folders wait too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        FolderLock lock;
        const LockResult result = lock.Acquire(c.folder, 100);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.waited, c.status == LockStatus::kTimedOut);
    }
}

TEST(FolderLock, WaitsUntilTheOtherHolderLetsGo) {
    const DWORD start = GetTickCount();
    OtherHolder other("C:\\Produit\\", 400);
    ASSERT_TRUE(other.Held());

    FolderLock lock;
    const LockResult result = lock.Acquire("C:\\Produit\\", 10000);
    EXPECT_EQ(result.status, LockStatus::kHeld);
    EXPECT_TRUE(result.waited);
    EXPECT_GE(GetTickCount() - start, 350u);
}

} // namespace
