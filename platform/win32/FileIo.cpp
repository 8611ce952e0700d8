#include "platform/win32/FileIo.h"

namespace fileio {

HANDLE Create(const WideString& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool Seek(HANDLE file, unsigned long long offset) {
    LARGE_INTEGER position = {};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != FALSE;
}

bool ReadAt(HANDLE file, unsigned long long offset, void* buffer, DWORD size, DWORD* read) {
    return Seek(file, offset) && Read(file, buffer, size, read);
}

bool Read(HANDLE file, void* buffer, DWORD size, DWORD* read) {
    return ReadFile(file, buffer, size, read, nullptr) != FALSE;
}

bool Write(HANDLE file, const void* buffer, DWORD size, DWORD* written) {
    return WriteFile(file, buffer, size, written, nullptr) != FALSE;
}

bool Flush(HANDLE file) {
    return FlushFileBuffers(file) != FALSE;
}

bool Close(HANDLE file) {
    return CloseHandle(file) != FALSE;
}

bool Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    return GetFileInformationByHandle(file, information) != FALSE;
}

bool Rename(const WideString& from, const WideString& to) {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Delete(const WideString& path) {
    return DeleteFileW(path.c_str()) != FALSE;
}

DWORD Attributes(const WideString& path) {
    return GetFileAttributesW(path.c_str());
}

bool SetAttributes(const WideString& path, DWORD attributes) {
    return SetFileAttributesW(path.c_str(), attributes) != FALSE;
}

HANDLE FindFirst(const WideString& path, WIN32_FIND_DATAW* found) {
    return FindFirstFileW(path.c_str(), found);
}

} // namespace fileio
