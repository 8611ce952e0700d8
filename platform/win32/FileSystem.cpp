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

// Placeholder until the safe replacement lands.
bool CopyFileOver(const AnsiString& source, const AnsiString& target) {
    return CopyFileA(source.c_str(), target.c_str(), FALSE) != FALSE;
}
