#pragma once

// Folders made one inside the other, as deep as a test needs, removed with the files put in
// them even when the test stops half way; paths in UTF-8 at any length.

#include "platform/win32/WideString.h"

#include <windows.h>

#include <string>
#include <vector>

class NestedFolders {
  public:
    NestedFolders() = default;
    ~NestedFolders() {
        for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
            DeleteFileW(file->c_str());
        }
        for (auto level = made_.rbegin(); level != made_.rend(); ++level) {
            RemoveDirectoryW(level->c_str());
        }
    }
    NestedFolders(const NestedFolders&) = delete;
    NestedFolders& operator=(const NestedFolders&) = delete;

    bool Make(const std::string& path) {
        WideString wide;
        if (!ToWidePath(path.c_str(), wide) || !CreateDirectoryW(wide.c_str(), nullptr)) {
            return false;
        }
        made_.emplace_back(wide.c_str(), wide.size());
        return true;
    }
    // A file (a long form path) to remove before the folders.
    void Holds(const wchar_t* file) { files_.emplace_back(file); }

  private:
    std::vector<std::wstring> made_;
    std::vector<std::wstring> files_;
};
