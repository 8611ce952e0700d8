#pragma once

// What a folder holds, taken whole, so that a test can compare the file system before and
// after a run and see every file that was replaced, removed, added or left behind.

#include <cstddef>
#include <map>
#include <string>

// Every file and folder under a folder, by path relative to it ("a\b.txt"), with a file's
// bytes as its value and kFolderEntry for a folder.
using FileTree = std::map<std::string, std::string>;
extern const char kFolderEntry[];
FileTree ReadTree(const std::string& folder);

// Makes every entry of tree under folder (ending with '\'); false when a file or folder
// cannot be made. A folder's entry sorts before the entries inside it, so it is made first.
bool WriteTree(const std::string& folder, const FileTree& tree);

// A file's size and a hash of its bytes ("<1048577 bytes #123456789>"), which stand for the
// bytes where a test keeps many trees or reads large files often.
std::string Digest(const char* bytes, std::size_t size);
// ReadTree with each file's digest in place of its bytes.
FileTree ReadDigestTree(const std::string& folder);
FileTree DigestsOf(const FileTree& tree);

// The differences between two trees, one line each ("missing a\b", "unexpected c",
// "different d: 10 bytes, expected 12"); empty when they are the same.
std::string TreeDifferences(const FileTree& expected, const FileTree& actual);
