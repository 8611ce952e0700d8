#pragma once

// Files of the real file system for the tests: their bytes, written, read, copied and
// compared; their read-only attribute; what another program might do to one; and bytes to
// fill them with. Paths are as tests/support/Paths.h says.

#include <cstddef>
#include <string>

bool WriteTextFile(const std::string& path, const std::string& contents);
std::string ReadTextFile(const std::string& path); // It is empty when the file cannot be read.
bool CopyOneFile(const std::string& from, const std::string& to);
// True when both files can be read and have the same bytes.
bool SameContents(const std::string& a, const std::string& b);

// The volume serial and 64-bit file index of a file or folder, as "serial:high:low": another
// after a rename over it, and the same for a second name. It is empty when it cannot be read.
std::string VolumeAndIndexOf(const std::string& path);

bool SetReadOnly(const std::string& path);
bool IsReadOnly(const std::string& path);

// These do what another program might do to a file, and return false when the file system
// refuses.
bool WriteOver(const std::string& path, const std::string& contents);
bool RenameOver(const std::string& from, const std::string& to);
// This makes a second name for an existing file, as any user may on NTFS.
bool MakeHardLink(const std::string& link, const std::string& existing);

// Bytes that differ from one seed to the next and are not periodic within a copy buffer, so
// that a chunk copied twice, dropped or misplaced shows.
std::string PatternBytes(std::size_t size, unsigned seed);
