/*
 * Makes, measures and removes real folders through the wide Windows functions, with paths
 * converted by Paths.h. A TempFolder creates its folder when constructed and hands it to
 * RemoveTree when destroyed. MakeFolder and VolumeBytes report failure by returning false, while
 * RemoveTree reports nothing.
 */
#include "tests/support/Folders.h"

#include "tests/support/Paths.h"

#include <windows.h>

#include <cwchar>

TempFolder::TempFolder(const std::string& prefix) {
    wchar_t base[MAX_PATH] = {};
    const std::string temp = Utf8(base, GetTempPathW(MAX_PATH, base));
    static unsigned counter = 0;
    // The process id separates test programs that run at once, and the counter separates the
    // folders of one process. Only a name already taken leads to another try.
    do {
        path_ = temp + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter) + "\\";
    } while (!CreateDirectoryW(LongForm(path_).c_str(), nullptr) &&
             GetLastError() == ERROR_ALREADY_EXISTS);
}

TempFolder::~TempFolder() {
    RemoveTree(path_);
}

bool MakeFolder(const std::string& path) {
    const std::string folder = WithoutClosingSeparators(path);
    if (folder.empty() || PathExists(folder)) {
        return true;
    }
    // Parents come first: "C:\a\b" asks for "C:\a", which asks for "C:", and the recursion ends at
    // the first one that exists.
    const std::string::size_type parent = folder.find_last_of('\\');
    if (parent != std::string::npos && !MakeFolder(folder.substr(0, parent))) {
        return false;
    }
    return CreateDirectoryW(LongForm(folder).c_str(), nullptr) != FALSE;
}

void RemoveTree(const std::string& path) {
    const std::string folder = WithoutClosingSeparators(path);
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileW((LongForm(folder) + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = Utf8(found.cFileName, std::wcslen(found.cFileName));
            if (name == "." || name == "..") {
                continue;
            }
            const std::string child = folder + "\\" + name;
            // DeleteFileW refuses a read-only file, so the attributes are reset first; found still
            // holds the old ones for the folder test.
            SetFileAttributesW(LongForm(child).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                DeleteFileW(LongForm(child).c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(LongForm(folder).c_str());
}

bool VolumeBytes(const std::string& path, std::uint64_t* total, std::uint64_t* free) {
    ULARGE_INTEGER available = {}, all = {}, unused = {};
    if (!GetDiskFreeSpaceExW(Wide(path).c_str(), &available, &all, &unused)) {
        return false;
    }
    *total = all.QuadPart;
    *free = unused.QuadPart;
    return true;
}
