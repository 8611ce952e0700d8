#pragma once

// Folders of the real file system for the tests: a temporary one that removes itself, and
// the making, emptying and measuring of others. Paths are as tests/support/Paths.h says.

#include <cstdint>
#include <string>

// A real folder under the system's temporary folder, removed with all it holds when the
// owner goes.
class TempFolder {
  public:
    // prefix names the folder, so that a left-over one says which test made it.
    explicit TempFolder(const std::string& prefix = "verif");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, ending with '\'.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

bool MakeFolder(const std::string& path); // It makes the missing parents too.
void RemoveTree(const std::string& path);

// Gives the total and free bytes of the volume that holds path; false when path cannot be
// reached.
bool VolumeBytes(const std::string& path, std::uint64_t* total, std::uint64_t* free);
