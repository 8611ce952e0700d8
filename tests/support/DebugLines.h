#pragma once

// The lines this process sends to the system's debug output while a DebugLines lives, read
// as a debugger reads them, and let go on to whoever else reads them. One lives at a time.

#include <string>
#include <vector>

class DebugLines {
  public:
    DebugLines();
    ~DebugLines();
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    // Each line in UTF-8, in the order sent, without its line end.
    std::vector<std::string> Lines() const;
    // The lines that contain text.
    std::vector<std::string> LinesWith(const std::string& text) const;
};
