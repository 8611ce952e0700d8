/*
 * Takes a folder's contents into a map and compares two such maps, and changes or holds single
 * files in between. Both kinds of reading share one recursive walk, which differs only in storing
 * a file's bytes or its digest. One buffer serves the whole walk, so a tree of many files does not
 * allocate for each read. The comparison works on either kind, provided both trees are of the same
 * kind.
 */
#include "tests/support/FileTree.h"

#include "tests/support/TempFolder.h"

#include <windows.h>

#include <cwchar>
#include <functional>
#include <string_view>

const char kFolderEntry[] = "<folder>";

namespace {

// Reads the whole of an open file into buffer, which keeps its size from one file to the
// next; how many bytes it read.
std::size_t ReadWhole(HANDLE file, std::size_t expected, std::string& buffer) {
    // In one read of the size the listing gave, with room to see whether more follows.
    if (buffer.size() < expected + 1) {
        buffer.resize(expected + 1);
    }
    // With 10 bytes expected and a buffer of at least 11, the first read gives 10 and the next
    // gives 0, which ends the loop.
    std::size_t size = 0;
    DWORD read = 0;
    while (
        ReadFile(file, &buffer[size], static_cast<DWORD>(buffer.size() - size), &read, nullptr) &&
        read > 0) {
        size += read;
        // A full buffer must grow before the next read, since a read of zero bytes would look like
        // the end of the file.
        if (size == buffer.size()) {
            buffer.resize(2 * size);
        }
    }
    return size;
}

// Here folder is empty or ends in a backslash, and so does relative, because paths are made by
// plain joining. Keys are relative paths such as "a\b.txt".
void ReadTreeInto(const std::string& folder, const std::string& relative, bool digests,
                  std::string& buffer, FileTree* tree) {
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileW((LongForm(folder + relative) + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        // A folder that cannot be listed adds nothing, so a missing folder gives an empty tree.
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
        // Sharing everything lets the walk read files that others hold open, as long as those
        // others share reading.
        HANDLE file = CreateFileW(LongForm(folder + path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            (*tree)[path] = "<unreadable>";
            continue;
        }
        // The listed size is only a first guess, as the file may have changed since; ReadWhole
        // reads on to the actual end. The buffer may still hold bytes of an earlier file past
        // size.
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
    // Threads may read trees side by side: the buffer is the call's own.
    std::string buffer;
    ReadTreeInto(base, "", digests, buffer, &tree);
    return tree;
}

} // namespace

FileTree ReadTree(const std::string& folder) {
    return ReadTreeOf(folder, false);
}

// The standard promises equal std::hash values only within one run of a program, so digests should
// not be stored and compared with those of another run.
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
        // Folder markers stay as they are, so a folder still differs from a file of the same name.
        if (entry.second != kFolderEntry) {
            entry.second = Digest(entry.second.data(), entry.second.size());
        }
    }
    return digests;
}

// Each byte is the low eight bits of a 32-bit state stirred by three xor-shifts. The same seed
// gives the same bytes again, and a shorter size gives the beginning of a longer one.
std::string PatternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u ^ (seed * 2654435761u);
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

bool SetReadOnly(const std::string& path) {
    return SetFileAttributesW(LongForm(path).c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
}

// The file must exist and is not cut short: 3 bytes written over a file of 10 leave its last 7 in
// place.
bool WriteOver(const std::string& path, const std::string& contents) {
    HANDLE file =
        CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
        written == contents.size();
    CloseHandle(file);
    return ok;
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy.
bool RenameOver(const std::string& from, const std::string& to) {
    return MoveFileExW(LongForm(from).c_str(), LongForm(to).c_str(), MOVEFILE_REPLACE_EXISTING) !=
           FALSE;
}

bool MakeHardLink(const std::string& link, const std::string& existing) {
    return CreateHardLinkW(LongForm(link).c_str(), LongForm(existing).c_str(), nullptr) != FALSE;
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(LongForm(path).c_str());
    // A path that cannot be reached counts as not read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// The free figure is that of the whole volume, not the part a quota leaves to the user. On failure
// neither output is written.
bool VolumeBytes(const std::string& path, std::uint64_t* total, std::uint64_t* free) {
    ULARGE_INTEGER available = {}, all = {}, unused = {};
    if (!GetDiskFreeSpaceExW(Wide(path).c_str(), &available, &all, &unused)) {
        return false;
    }
    *total = all.QuadPart;
    *free = unused.QuadPart;
    return true;
}

// The share mode also has to suit handles already open: kInUse fails where another program has the
// file open for writing. Callers learn of a failure through Held.
HeldFile::HeldFile(const std::string& path, Mode mode) {
    const DWORD access = mode == kWriting ? GENERIC_WRITE : GENERIC_READ;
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

namespace {

// A digest as it is, anything else by its size.
std::string Described(const std::string& contents) {
    // The markers for folders and unreadable files have this shape too, so they also appear as
    // they are.
    return !contents.empty() && contents.size() < 48 && contents.front() == '<' &&
                   contents.back() == '>'
               ? contents
               : std::to_string(contents.size()) + " bytes";
}

} // namespace

// The first pass finds what is missing or different, the second only what is new, so no path is
// reported twice. Each pass follows the map's path order.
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
