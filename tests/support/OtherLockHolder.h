#pragma once

// Holds a folder's lock as another run would. The lock is taken at once, under the given name
// prefix, and let go after holdMilliseconds, on a thread of its own: only the thread that
// holds a mutex lets it go, and a thread takes a mutex it holds again. A test exe that uses
// it links the platform.

#include "platform/FolderLock.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

class OtherLockHolder {
  public:
    OtherLockHolder(const char* prefix, const std::string& folder, DWORD holdMilliseconds)
        : thread_([this, prefix, folder, holdMilliseconds] {
              FolderLock lock;
              held_ = lock.Acquire(prefix, folder.c_str(), 0).status == LockStatus::kHeld;
              ready_ = true;
              Sleep(holdMilliseconds);
              FILETIME now = {};
              GetSystemTimeAsFileTime(&now);
              released_ =
                  (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
          }) {
        while (!ready_) {
            Sleep(1);
        }
    }
    ~OtherLockHolder() { Join(); }
    OtherLockHolder(const OtherLockHolder&) = delete;
    OtherLockHolder& operator=(const OtherLockHolder&) = delete;

    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool Held() const { return held_; }
    // When it let go, by the system clock in 100 ns units (a FILETIME's); 0 until then.
    unsigned long long Released() const { return released_; }

  private:
    std::atomic<bool> ready_{false};
    std::atomic<bool> held_{false};
    std::atomic<unsigned long long> released_{0};
    std::thread thread_;
};
