/*
 * Opens an existing file with the access and sharing of the chosen mode, and keeps the handle
 * until the object goes.
 */
#include "tests/support/Holders.h"

#include "tests/support/Paths.h"

#include <windows.h>

HeldFile::HeldFile(const std::string& path, Mode mode) {
    const DWORD access = mode == kWriting ? GENERIC_WRITE : GENERIC_READ;
    // While the handle is open, kWriting refuses no other access, and kInUse makes opens for
    // writing or deleting fail.
    const DWORD share =
        mode == kWriting ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
    handle_ = CreateFileW(LongForm(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
}

HeldFile::~HeldFile() {
    if (Held()) {
        CloseHandle(handle_);
    }
}

bool HeldFile::Held() const {
    return handle_ != INVALID_HANDLE_VALUE;
}
