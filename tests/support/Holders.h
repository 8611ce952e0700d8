#pragma once

// Files held open as another program would hold them. Another run's hold on a folder's lock
// is tests/support/OtherLockHolder.h, which needs the platform library.

#include <string>

// Keeps a file open the way another program would, until it goes.
class HeldFile {
  public:
    enum Mode {
        // A downloader is still writing the file, and lets others read, write and delete it.
        kWriting,
        // A running program lets others read the file, but not write it.
        kInUse,
    };
    HeldFile(const std::string& path, Mode mode);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Held() const;

  private:
    void* handle_; // HANDLE
};
