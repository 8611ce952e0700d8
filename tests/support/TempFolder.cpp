/*
 * Gives tests a temporary folder and the file operations they need in it, all taking UTF-8 paths.
 * Each operation passes its path through LongForm, and so through Wide, just before calling
 * Windows. The constructor makes the folder, and the destructor gives it to RemoveTree, which
 * empties it from the bottom up. Failures come back as false or an empty string, except in
 * RemoveTree, which goes on with what is left.
 */
#include "tests/support/TempFolder.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace {

std::string WithoutClosingSeparators(std::string path) {
    while (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    return path;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// A path in its long form if it can be found, else as it is.
std::wstring LongNameOf(const std::string& path) {
    const std::wstring given = LongForm(WithoutClosingSeparators(path));
    // 32768 characters hold the longest path that the wide functions take, with its closing null.
    std::wstring found(32768, L'\0');
    const DWORD length =
        GetLongPathNameW(given.c_str(), &found[0], static_cast<DWORD>(found.size()));
    if (length == 0 || length >= found.size()) {
        return Wide(WithoutClosingSeparators(path));
    }
    found.resize(length);
    // Back from the long form's prefix to the path as it is shown.
    if (found.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        // The '\' after "UNC" is kept by substr(7), and the one added restores the double '\' of a
        // network path.
        return L"\\" + found.substr(7);
    }
    return found.compare(0, 4, L"\\\\?\\") == 0 ? found.substr(4) : found;
}

} // namespace

std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    // One unit per byte of UTF-8 is always enough. For empty text the call returns 0, and the
    // result is empty too.
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    &wide[0], static_cast<int>(wide.size())));
    return wide;
}

std::string Utf8(const wchar_t* text, std::size_t length) {
    // A UTF-16 unit takes at most 3 bytes in UTF-8; a surrogate pair takes 4 for its two units.
    std::string utf8(length * 3, '\0');
    utf8.resize(WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0],
                                    static_cast<int>(utf8.size()), nullptr, nullptr));
    return utf8;
}

std::string Utf8(const std::wstring& text) {
    return Utf8(text.data(), text.size());
}

std::wstring LongForm(const std::string& path) {
    if (path.compare(0, 2, "\\\\") == 0) {
        // The network form replaces the first '\' of the path: "\\server\share" becomes
        // "\\?\UNC\server\share".
        return path.compare(0, 4, "\\\\?\\") == 0 ? Wide(path)
                                                  : L"\\\\?\\UNC" + Wide(path.substr(1));
    }
    const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
    return drive ? L"\\\\?\\" + Wide(path) : Wide(path);
}

TempFolder::TempFolder(const std::string& prefix) {
    wchar_t base[MAX_PATH] = {};
    const std::string temp = Utf8(base, GetTempPathW(MAX_PATH, base));
    static unsigned counter = 0;
    // The counter is shared by all objects of the process, so two folders with the same prefix get
    // different names. The loop goes on only while the name is taken, and any other error ends it.
    do {
        path_ = temp + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter) + "\\";
    } while (!CreateDirectoryW(LongForm(path_).c_str(), nullptr) &&
             GetLastError() == ERROR_ALREADY_EXISTS);
}

TempFolder::~TempFolder() {
    RemoveTree(path_);
}

std::string FromBuildMachine(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return path;
    }
    // "/home/x" becomes "Z:\home\x".
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

bool WriteTextFile(const std::string& path, const std::string& contents) {
    // CREATE_ALWAYS empties a file that exists. With a share mode of 0, the open fails while
    // another handle has the file open for reading or writing.
    HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    // CloseHandle stands first so that it runs even when the write failed. A write that stored
    // fewer bytes than asked counts as a failure.
    return CloseHandle(file) && wrote && written == contents.size();
}

std::string ReadTextFile(const std::string& path) {
    // Sharing everything lets this read a file that another handle still has open for writing, if
    // that handle shares reading.
    HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string contents;
    char buffer[65536];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so the count is tested as well as the
    // result.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        contents.append(buffer, read);
    }
    CloseHandle(file);
    return contents;
}

bool CopyOneFile(const std::string& from, const std::string& to) {
    // FALSE lets the copy replace an existing file. CopyFileW carries the attributes over, so a
    // read-only source gives a read-only copy.
    return CopyFileW(LongForm(from).c_str(), LongForm(to).c_str(), FALSE) != FALSE;
}

bool SameContents(const std::string& a, const std::string& b) {
    const std::string contents = ReadTextFile(a);
    // ReadTextFile also returns an empty string when it fails, so an empty result is not taken as
    // a match.
    return !contents.empty() && contents == ReadTextFile(b);
}

bool MakeFolder(const std::string& path) {
    const std::string folder = WithoutClosingSeparators(path);
    // An existing path ends the recursion, at the latest a drive such as "C:"; an empty one has
    // nothing to make.
    if (folder.empty() || PathExists(folder)) {
        return true;
    }
    const std::string::size_type parent = folder.find_last_of('\\');
    if (parent != std::string::npos && !MakeFolder(folder.substr(0, parent))) {
        return false;
    }
    return CreateDirectoryW(LongForm(folder).c_str(), nullptr) != FALSE;
}

bool PathExists(const std::string& path) {
    // The closing '\' is taken off first, because Windows does not find a file named with one.
    return GetFileAttributesW(LongForm(WithoutClosingSeparators(path)).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string& path) {
    const std::string folder = WithoutClosingSeparators(path);
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileW((LongForm(folder) + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = Utf8(found.cFileName, std::wcslen(found.cFileName));
            // These two entries are the folder itself and its parent; following them would lead
            // out of the tree or round in a circle.
            if (name == "." || name == "..") {
                continue;
            }
            const std::string child = folder + "\\" + name;
            // A read-only entry cannot be deleted, so its attributes are cleared first. The folder
            // test uses the attributes that the search read before this.
            SetFileAttributesW(LongForm(child).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                DeleteFileW(LongForm(child).c_str());
            }
        } while (FindNextFileW(find, &found));
        // The search must be closed before the folder is removed, since its handle keeps the
        // folder in use.
        FindClose(find);
    }
    RemoveDirectoryW(LongForm(folder).c_str());
}

bool SamePath(const std::string& a, const std::string& b) {
    // A path that cannot be found is compared as given, without its closing '\', so two missing
    // paths still match when only letter case differs.
    return EqualNoCase(LongNameOf(a), LongNameOf(b));
}
