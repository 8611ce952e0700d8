#pragma once

// A real folder under the system's temporary folder, removed with all it holds when the
// owner goes; and small file helpers for the tests' fixtures.

#include <string>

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

// A path of the build machine ("/...") as the same file seen from Wine ("Z:\...").
std::string FromBuildMachine(const std::string& path);

void WriteTextFile(const std::string& path, const std::string& contents);
std::string ReadTextFile(const std::string& path); // empty when it cannot be read
bool MakeFolder(const std::string& path);          // makes the missing parents too
bool PathExists(const std::string& path);
void RemoveTree(const std::string& path);
