#include "platform/Paths.h"

bool IsAbsolutePath(const Utf8String& path) {
    const char drive = path[0];
    if (path.size() >= 3 && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) &&
        path[1] == ':' && path[2] == '\\') {
        return true;
    }
    // In "\\server\share...", "\\?\..." and "\\.\..." a server's or a device's name follows.
    return path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

Utf8String ExtractFilePath(const Utf8String& path) {
    const std::size_t end = path.find_last_of("\\:");
    return end == Utf8String::npos ? Utf8String() : path.substr(0, end + 1);
}
