#pragma once

// What a folder holds, taken whole so that a test can compare the file system before and
// after a run and see every file that was replaced, removed, added or left behind; and the
// small Win32 facts the update tests arrange or look at.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// Every file and folder under a folder, by path relative to it ("a\b.txt"), with a file's
// bytes as its value and kFolderEntry for a folder.
using FileTree = std::map<std::string, std::string>;
extern const char kFolderEntry[];
FileTree ReadTree(const std::string& folder);

// A file's size and a hash of its bytes ("<1048577 bytes #123456789>"), which stand for the
// bytes where a test keeps many trees or reads large files often.
std::string Digest(const char* bytes, std::size_t size);
// ReadTree with each file's digest in place of its bytes.
FileTree ReadDigestTree(const std::string& folder);
FileTree DigestsOf(const FileTree& tree);

// Bytes that differ from one seed to the next and are not periodic within a copy buffer, so
// that a chunk copied twice, dropped or misplaced shows.
std::string PatternBytes(std::size_t size, unsigned seed);

bool SetReadOnly(const std::string& path);
// What another program might do to a file: false when the file system refuses.
bool WriteOver(const std::string& path, const std::string& contents);
bool RenameOver(const std::string& from, const std::string& to);
// A second name for an existing file, as any user may make one on NTFS.
bool MakeHardLink(const std::string& link, const std::string& existing);
bool IsReadOnly(const std::string& path);

// Total and free bytes of the volume that holds path; false when path cannot be reached.
bool VolumeBytes(const std::string& path, std::uint64_t* total, std::uint64_t* free);

// Keeps a file open the way another program would, until it goes.
class HeldFile {
  public:
    enum Mode {
        // A downloader still writing the file; it lets others read, write and delete.
        kWriting,
        // A running program: others may read it, but not write it.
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

// The differences between two trees, one line each ("missing a\b", "unexpected c",
// "different d: 10 bytes, expected 12"); empty when they are the same.
std::string TreeDifferences(const FileTree& expected, const FileTree& actual);
