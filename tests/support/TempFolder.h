#pragma once

// A real folder under the system's temporary folder, removed with all it holds when the
// owner goes; and the file helpers of the tests' fixtures. Paths are UTF-8, as the
// program's are, and reach files at any length (through the long "\\?\" form).

#include <cstddef>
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

// A path of the build machine ("/...") as the same file seen from Wine ("Z:\..."); any
// other path as it is.
std::string FromBuildMachine(const std::string& path);

bool WriteTextFile(const std::string& path, const std::string& contents);
std::string ReadTextFile(const std::string& path); // empty when it cannot be read
bool CopyOneFile(const std::string& from, const std::string& to);
// Both files can be read and have the same bytes.
bool SameContents(const std::string& a, const std::string& b);
bool MakeFolder(const std::string& path); // makes the missing parents too
bool PathExists(const std::string& path);
void RemoveTree(const std::string& path);
// The same file or folder, whether named by its short or its long form, case and closing
// '\' aside.
bool SamePath(const std::string& a, const std::string& b);

// UTF-8 and UTF-16, and the form of a path that the wide file functions take at any length
// (an absolute path gets the "\\?\" prefix, any other stays as it is).
std::wstring Wide(const std::string& text);
std::string Utf8(const wchar_t* text, std::size_t length);
std::string Utf8(const std::wstring& text);
std::wstring LongForm(const std::string& path);
