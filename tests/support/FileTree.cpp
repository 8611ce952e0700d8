#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"

#include <windows.h>

#include <cwchar>
#include <functional>
#include <string_view>

const char kFolderEntry[] = "<folder>";

namespace {

// Reads the whole of an open file into buffer, which keeps its size from one file to the
// next, and returns how many bytes it read.
std::size_t ReadWhole(HANDLE file, std::size_t expected, std::string& buffer) {
    // One read of the size the listing gave takes the file, with room to see whether more
    // follows.
    if (buffer.size() < expected + 1) {
        buffer.resize(expected + 1);
    }
    std::size_t size = 0;
    DWORD read = 0;
    while (
        ReadFile(file, &buffer[size], static_cast<DWORD>(buffer.size() - size), &read, nullptr) &&
        read > 0) {
        size += read;
        if (size == buffer.size()) {
            buffer.resize(2 * size);
        }
    }
    return size;
}

void ReadTreeInto(const std::string& folder, const std::string& relative, bool digests,
                  std::string& buffer, FileTree* tree) {
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileW((LongForm(folder + relative) + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::string name = Utf8(found.cFileName, std::wcslen(found.cFileName));
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = relative + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*tree)[path] = kFolderEntry;
            ReadTreeInto(folder, path + "\\", digests, buffer, tree);
            continue;
        }
        HANDLE file = CreateFileW(LongForm(folder + path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            (*tree)[path] = "<unreadable>";
            continue;
        }
        const std::size_t size = ReadWhole(file, found.nFileSizeLow, buffer);
        CloseHandle(file);
        (*tree)[path] = digests ? Digest(buffer.data(), size) : buffer.substr(0, size);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

FileTree ReadTreeOf(const std::string& folder, bool digests) {
    FileTree tree;
    std::string base = folder;
    if (!base.empty() && base.back() != '\\') {
        base += '\\';
    }
    // Threads may read trees side by side, so each call has a buffer of its own.
    std::string buffer;
    ReadTreeInto(base, "", digests, buffer, &tree);
    return tree;
}

} // namespace

FileTree ReadTree(const std::string& folder) {
    return ReadTreeOf(folder, false);
}

bool WriteTree(const std::string& folder, const FileTree& tree) {
    for (const auto& entry : tree) {
        const std::string path = folder + entry.first;
        const bool made =
            entry.second == kFolderEntry ? MakeFolder(path) : WriteTextFile(path, entry.second);
        if (!made) {
            return false;
        }
    }
    return true;
}

std::string Digest(const char* bytes, std::size_t size) {
    return "<" + std::to_string(size) + " bytes #" +
           std::to_string(std::hash<std::string_view>()(std::string_view(bytes, size))) + ">";
}

FileTree ReadDigestTree(const std::string& folder) {
    return ReadTreeOf(folder, true);
}

FileTree DigestsOf(const FileTree& tree) {
    FileTree digests = tree;
    for (auto& entry : digests) {
        if (entry.second != kFolderEntry) {
            entry.second = Digest(entry.second.data(), entry.second.size());
        }
    }
    return digests;
}

namespace {

// Describes a digest as it is, and anything else by its size.
std::string Described(const std::string& contents) {
    return !contents.empty() && contents.size() < 48 && contents.front() == '<' &&
                   contents.back() == '>'
               ? contents
               : std::to_string(contents.size()) + " bytes";
}

} // namespace

std::string TreeDifferences(const FileTree& expected, const FileTree& actual) {
    std::string differences;
    for (const auto& entry : expected) {
        const auto found = actual.find(entry.first);
        if (found == actual.end()) {
            differences += "missing " + entry.first + "\n";
        } else if (found->second != entry.second) {
            differences += "different " + entry.first + ": " + Described(found->second) +
                           ", expected " + Described(entry.second) + "\n";
        }
    }
    for (const auto& entry : actual) {
        if (expected.find(entry.first) == expected.end()) {
            differences += "unexpected " + entry.first + "\n";
        }
    }
    return differences;
}
