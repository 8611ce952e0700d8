// One run at a time per product folder, on real folders. Within one process a mutex is taken
// again by the thread that holds it, so the other holder here is another thread.

#include "platform/FolderLock.h"

#include "tests/support/Folders.h"
#include "tests/support/OtherLockHolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const char kPrefix[] = "Global\\VerifTest-";

std::string ShortFormOf(const std::string& path) {
    char shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameA(path.c_str(), shortPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? shortPath : "";
}

std::string Upper(std::string text) {
    CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

TEST(FolderLock, OneHolderPerFolderWhateverPathReachesIt) {
    TempFolder root("verif-lock");
    const std::string folder = root.Path() + "Produit du tableau de bord\\";
    const std::string sibling = root.Path() + "Produit 2\\";
    ASSERT_TRUE(MakeFolder(folder));
    ASSERT_TRUE(MakeFolder(sibling));
    const std::string shortForm = ShortFormOf(folder);
    ASSERT_NE(shortForm, "");
    ASSERT_NE(shortForm, folder) << "no short name to try";
    OtherLockHolder other(kPrefix, folder, 2500);
    ASSERT_TRUE(other.Held());

    const struct {
        std::string folder;
        LockStatus status;
        const char* fault;
    } cases[] = {
        {folder, LockStatus::kTimedOut, "two runs work on one folder"},
        {Upper(folder), LockStatus::kTimedOut, "the same folder in another case is another lock"},
        {shortForm, LockStatus::kTimedOut, "the folder's short name is another lock"},
        {sibling + "..\\Produit du tableau de bord", LockStatus::kTimedOut,
         "a path through another folder, without its closing '\\', is another lock"},
        {"\\\\?\\" + folder, LockStatus::kTimedOut, "the long form is another lock"},
        {sibling, LockStatus::kHeld, "other folders wait too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        FolderLock lock;
        const LockResult result = lock.Acquire(kPrefix, c.folder.c_str(), 100);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.waited, c.status == LockStatus::kTimedOut);
    }
}

TEST(FolderLock, WaitsUntilTheOtherHolderLetsGo) {
    TempFolder folder("verif-lock");
    const DWORD start = GetTickCount();
    OtherLockHolder other(kPrefix, folder.Path(), 400);
    ASSERT_TRUE(other.Held());

    FolderLock lock;
    const LockResult result = lock.Acquire(kPrefix, folder.Path().c_str(), 10000);
    EXPECT_EQ(result.status, LockStatus::kHeld);
    EXPECT_TRUE(result.waited);
    EXPECT_GE(GetTickCount() - start, 350u);
}

// Without a folder there is no identity to lock: the run says why rather than lock a name.
TEST(FolderLock, FailsWithItsReasonWhereNoFolderIsFound) {
    TempFolder root("verif-lock");
    const struct {
        std::string folder;
        const char* fault;
    } cases[] = {
        {root.Path() + "Absent\\", "a missing folder is locked"},
        {"Produit\\", "a relative folder is completed from the current one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        FolderLock lock;
        const LockResult result = lock.Acquire(kPrefix, c.folder.c_str(), 100);
        EXPECT_EQ(result.status, LockStatus::kFailed);
        EXPECT_NE(result.error, 0u);
    }
}

} // namespace
