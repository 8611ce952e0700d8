/*
 * Writes, reads, copies, compares and identifies single files for the tests, and puts them into
 * states such as read-only or hard-linked. Paths go through LongForm before they reach Windows,
 * and failure comes back as false or an empty string rather than an exception.
 */
#include "tests/support/Files.h"

#include "tests/support/Paths.h"

#include <windows.h>

#include <cstdint>

bool WriteTextFile(const std::string& path, const std::string& contents) {
    // Sharing nothing makes this fail while another handle has the file open for reading or
    // writing. An existing file is emptied first, but a read-only one is refused.
    HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    // CloseHandle comes first so that the handle is closed even when the write failed.
    return CloseHandle(file) && wrote && written == contents.size();
}

std::string ReadTextFile(const std::string& path) {
    HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // An unreadable file and an empty one give the same result.
        return std::string();
    }
    std::string contents;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        contents.append(buffer, read);
    }
    CloseHandle(file);
    return contents;
}

bool CopyOneFile(const std::string& from, const std::string& to) {
    // FALSE lets the copy replace an existing file.
    return CopyFileW(LongForm(from).c_str(), LongForm(to).c_str(), FALSE) != FALSE;
}

bool SameContents(const std::string& a, const std::string& b) {
    const std::string contents = ReadTextFile(a);
    // ReadTextFile gives an empty string for a missing file, so empty contents never count as the
    // same; otherwise two missing files would match.
    return !contents.empty() && contents == ReadTextFile(b);
}

// Two names of one file, such as hard links, give the same string, while a file put in its place
// normally gives another. The result is empty when the path cannot be opened.
std::string VolumeAndIndexOf(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder as well.
    HANDLE file = CreateFileW(LongForm(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information = {};
    const bool known =
        file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &information);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return known ? std::to_string(information.dwVolumeSerialNumber) + ":" +
                       std::to_string(information.nFileIndexHigh) + ":" +
                       std::to_string(information.nFileIndexLow)
                 : std::string();
}

bool SetReadOnly(const std::string& path) {
    return SetFileAttributesW(LongForm(path).c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(LongForm(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool WriteOver(const std::string& path, const std::string& contents) {
    HANDLE file =
        CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // A write that stops short counts as a failure too.
    const bool ok =
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
        written == contents.size();
    CloseHandle(file);
    return ok;
}

bool RenameOver(const std::string& from, const std::string& to) {
    return MoveFileExW(LongForm(from).c_str(), LongForm(to).c_str(), MOVEFILE_REPLACE_EXISTING) !=
           FALSE;
}

// The new name comes first, and both names must lie on the same volume.
bool MakeHardLink(const std::string& link, const std::string& existing) {
    return CreateHardLinkW(LongForm(link).c_str(), LongForm(existing).c_str(), nullptr) != FALSE;
}

std::string PatternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // The state depends on the seed alone, so a test can make the expected bytes again instead of
    // keeping them.
    std::uint32_t state = 2463534242u ^ (seed * 2654435761u);
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}
