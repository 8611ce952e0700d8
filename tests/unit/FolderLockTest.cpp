// One run at a time per product folder, on real folders. Within one process a mutex is taken
// again by the thread that holds it, so the other holder here is another thread.

#include "platform/FolderLock.h"

#include "tests/support/Folders.h"
#include "tests/support/OtherLockHolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

// A 64-bit file index is not unique on ReFS: where Windows gives the folder's 128-bit ID,
// the lock is named after it and the 64-bit volume serial number.
TEST(FolderLock, IsNamedAfterTheFoldersWholeIdWhereWindowsGivesIt) {
    TempFolder folder("verif-lock");
    const HANDLE handle = CreateFileA(folder.Path().c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILE_ID_INFO id = {};
    const bool hasId = GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != FALSE;
    CloseHandle(handle);
    if (!hasId) {
        GTEST_SKIP() << "this Windows gives no 128-bit file ID";
    }
    // The ID as a little-endian number, high half first.
    unsigned long long halves[2] = {};
    std::memcpy(halves, id.FileId.Identifier, sizeof halves);
    char name[128] = {};
    std::snprintf(name, sizeof name, "%s%016llx%016llx%016llx", kPrefix,
                  static_cast<unsigned long long>(id.VolumeSerialNumber), halves[1], halves[0]);

    FolderLock lock;
    ASSERT_EQ(lock.Acquire(kPrefix, folder.Path().c_str(), 100).status, LockStatus::kHeld);
    const HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    EXPECT_NE(mutex, nullptr) << "no lock named " << name;
    if (mutex != nullptr) {
        CloseHandle(mutex);
    }
}

} // namespace
