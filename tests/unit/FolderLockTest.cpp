// One run at a time per product folder, on real folders. Within one process a mutex is taken
// again by the thread that holds it, so the other holder here is another thread.

#include "platform/FolderLock.h"

#include "tests/support/Folders.h"
#include "tests/support/OtherLockHolder.h"
#include "tests/support/Paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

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

// The name of folder's lock: kPrefix, the 64-bit volume serial number and the folder's
// 128-bit ID as a little-endian number, high half first; empty where Windows gives no ID.
std::string LockNameOf(const std::string& folder) {
    const HANDLE handle = CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    FILE_ID_INFO id = {};
    const bool hasId = GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != FALSE;
    CloseHandle(handle);
    if (!hasId) {
        return std::string();
    }
    unsigned long long halves[2] = {};
    std::memcpy(halves, id.FileId.Identifier, sizeof halves);
    char name[128] = {};
    std::snprintf(name, sizeof name, "%s%016llx%016llx%016llx", kPrefix,
                  static_cast<unsigned long long>(id.VolumeSerialNumber), halves[1], halves[0]);
    return name;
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

// Another run's hold on a folder, which ends after holdMilliseconds the way a run's hold
// ends: the run lets go; or it is killed, and the thread that held the lock ends without
// letting go, as every thread of a killed process does; or it is another user's run, whose
// lock this user may not even open (made with that user's default rights), and it goes when
// that run closes it.
enum class HoldEnds { kLetGo, kKilled, kOtherUser };

class EndingHold {
  public:
    EndingHold(HoldEnds ends, const std::string& folder, DWORD holdMilliseconds) {
        if (ends == HoldEnds::kLetGo) {
            letGo_ = std::make_unique<OtherLockHolder>(kPrefix, folder, holdMilliseconds);
            held_ = letGo_->Held();
            return;
        }
        const std::wstring name = Wide(LockNameOf(folder));
        if (name.empty()) {
            return; // no name to make the lock by
        }
        if (ends == HoldEnds::kKilled) {
            // This handle keeps the mutex alive after its owner ends, as a run waiting for it
            // does.
            mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
            held_ = mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
            thread_ = std::thread([this, holdMilliseconds] {
                owned_ = WaitForSingleObject(mutex_, 0) == WAIT_OBJECT_0;
                ready_ = true;
                Sleep(holdMilliseconds);
            });
            while (!ready_) {
                Sleep(1);
            }
            held_ = held_ && owned_;
            return;
        }
        // A security descriptor whose access list is empty grants nothing to anyone.
        SECURITY_DESCRIPTOR descriptor = {};
        ACL list = {};
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
        held_ = InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                InitializeAcl(&list, sizeof list, ACL_REVISION) &&
                SetSecurityDescriptorDacl(&descriptor, TRUE, &list, FALSE);
        mutex_ = CreateMutexW(&attributes, FALSE, name.c_str());
        held_ = held_ && mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
        thread_ = std::thread([this, holdMilliseconds] {
            Sleep(holdMilliseconds);
            CloseHandle(mutex_);
            mutex_ = nullptr;
        });
    }
    ~EndingHold() {
        if (thread_.joinable()) {
            thread_.join();
        }
        if (mutex_ != nullptr) {
            CloseHandle(mutex_);
        }
    }
    EndingHold(const EndingHold&) = delete;
    EndingHold& operator=(const EndingHold&) = delete;

    bool Held() const { return held_; }

  private:
    std::unique_ptr<OtherLockHolder> letGo_;
    HANDLE mutex_ = nullptr;
    std::thread thread_;
    std::atomic<bool> ready_{false}, owned_{false};
    bool held_ = false;
};

TEST(FolderLock, WaitsUntilTheOtherHoldEndsWhicheverWayItEnds) {
    const struct {
        HoldEnds ends;
        const char* fault;
    } cases[] = {
        {HoldEnds::kLetGo, "the lock taken while another run holds it, or not once it let go"},
        {HoldEnds::kKilled, "a lock that a killed run left is refused: every later start that "
                            "waited for it leaves the update for later"},
        {HoldEnds::kOtherUser, "another user's lock, which this user may not open, fails at once "
                               "instead of being waited for"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TempFolder folder("verif-lock");
        const DWORD start = GetTickCount();
        EndingHold other(c.ends, folder.Path(), 400);
        ASSERT_TRUE(other.Held());

        FolderLock lock;
        const LockResult result = lock.Acquire(kPrefix, folder.Path().c_str(), 10000);
        EXPECT_EQ(result.status, LockStatus::kHeld);
        EXPECT_EQ(result.error, 0u);
        EXPECT_TRUE(result.waited);
        EXPECT_GE(GetTickCount() - start, 350u);
    }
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
    const std::string name = LockNameOf(folder.Path());
    if (name.empty()) {
        GTEST_SKIP() << "this Windows gives no 128-bit file ID";
    }
    FolderLock lock;
    ASSERT_EQ(lock.Acquire(kPrefix, folder.Path().c_str(), 100).status, LockStatus::kHeld);
    const HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    EXPECT_NE(mutex, nullptr) << "no lock named " << name;
    if (mutex != nullptr) {
        CloseHandle(mutex);
    }
}

} // namespace
