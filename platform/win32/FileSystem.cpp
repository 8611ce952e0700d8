#include "platform/FileSystem.h"

#include <windows.h>
#undef DeleteFile

AnsiString ExtractFilePath(const AnsiString& path) {
    const std::size_t end = path.find_last_of("\\:");
    return end == AnsiString::npos ? AnsiString() : path.substr(0, end + 1);
}

bool DirectoryExists(const AnsiString& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const AnsiString& path) {
    WIN32_FIND_DATAA found = {};
    HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DeleteFile(const AnsiString& path) {
    return DeleteFileA(path.c_str()) != FALSE;
}

namespace {

// A kernel file handle, closed when it goes.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    bool Close() {
        const bool closed = !Valid() || CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

// The copy buffer: committed pages, given back when the copy is done.
class CopyBuffer {
  public:
    static constexpr DWORD kSize = 1 << 20;
    CopyBuffer() : data_(VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~CopyBuffer() {
        if (data_ != nullptr) {
            VirtualFree(data_, 0, MEM_RELEASE);
        }
    }
    CopyBuffer(const CopyBuffer&) = delete;
    CopyBuffer& operator=(const CopyBuffer&) = delete;

    void* Data() const { return data_; }

  private:
    void* data_;
};

// A file that is deleted when it goes, unless Keep says it has become something else.
class TemporaryFileGuard {
  public:
    explicit TemporaryFileGuard(const char* path) : path_(path) {}
    ~TemporaryFileGuard() {
        if (path_ != nullptr) {
            DeleteFileA(path_);
        }
    }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    void Keep() { path_ = nullptr; }

  private:
    const char* path_;
};

// A target that is read-only or held open without write sharing (a running launcher) must
// stay as it is. Wine running as root replaces read-only files, so the attribute is looked
// at here rather than left to the rename.
CopyResult TargetCanBeReplaced(const AnsiString& target) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {CopyStatus::kCopied, 0}; // nothing there yet
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {CopyStatus::kFailed, ERROR_ACCESS_DENIED};
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return {CopyStatus::kTargetReadOnly, 0};
    }
    FileHandle probe(CreateFileA(target.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.Valid()) {
        const DWORD error = GetLastError();
        return {error == ERROR_SHARING_VIOLATION ? CopyStatus::kTargetInUse : CopyStatus::kFailed,
                error};
    }
    return {CopyStatus::kCopied, 0};
}

CopyResult Failed() {
    return {CopyStatus::kFailed, GetLastError()};
}

// Copies everything from one open file to the other; the Win32 error of the first short
// read or write (a full disk among them), 0 when all was copied.
DWORD CopyContents(HANDLE from, HANDLE to) {
    CopyBuffer buffer;
    if (buffer.Data() == nullptr) {
        return GetLastError();
    }
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from, buffer.Data(), CopyBuffer::kSize, &read, nullptr)) {
            return GetLastError();
        }
        if (read == 0) {
            return ERROR_SUCCESS;
        }
        DWORD written = 0;
        if (!WriteFile(to, buffer.Data(), read, &written, nullptr)) {
            return GetLastError();
        }
        if (written != read) {
            return ERROR_DISK_FULL;
        }
    }
}

} // namespace

CopyResult CopyFileOver(const AnsiString& source, const AnsiString& target) {
    const CopyResult replaceable = TargetCanBeReplaced(target);
    if (replaceable.status != CopyStatus::kCopied) {
        return replaceable;
    }
    // Denying writers: a download that its downloader still writes fails here with a
    // sharing violation and waits for a later run instead of being installed half-written.
    FileHandle from(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!from.Valid()) {
        const DWORD error = GetLastError();
        return {error == ERROR_SHARING_VIOLATION ? CopyStatus::kSourceBeingWritten
                                                 : CopyStatus::kFailed,
                error};
    }

    // The temporary file lives beside target, so that the rename below stays on one volume
    // and replaces target in one step. GetTempFileNameA creates it, empty.
    char temporary[MAX_PATH] = {};
    if (GetTempFileNameA(ExtractFilePath(target).c_str(), "vrf", 0, temporary) == 0) {
        return Failed(); // no such folder, or no room for a name in it
    }
    TemporaryFileGuard guard(temporary);
    FileHandle to(CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!to.Valid()) {
        return Failed();
    }
    const DWORD copyError = CopyContents(from.Get(), to.Get());
    if (copyError != ERROR_SUCCESS) {
        return {CopyStatus::kFailed, copyError};
    }
    if (!FlushFileBuffers(to.Get())) {
        return Failed();
    }
    if (!to.Close()) {
        return Failed();
    }
    if (!MoveFileExA(temporary, target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Failed();
    }
    guard.Keep();
    return {CopyStatus::kCopied, 0};
}

bool FileReadLock::Acquire(const AnsiString& path) {
    Release();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = GetLastError();
        return false;
    }
    error_ = 0;
    handle_ = file;
    return true;
}

void FileReadLock::Release() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}
