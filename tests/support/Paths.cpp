/*
 * Converts paths between the tests' UTF-8 and the UTF-16 of Windows, and compares and tests them.
 * LongForm is the step before a file function is called; LongNameOf goes the other way and takes
 * the prefix off again. SamePath relies on both, so that two spellings meet in one form before
 * they are compared.
 */
#include "tests/support/Paths.h"

#include <windows.h>

#include <algorithm>

namespace {

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Returns path in its long form where it can be found, and as it is otherwise.
std::wstring LongNameOf(const std::string& path) {
    const std::wstring given = LongForm(WithoutClosingSeparators(path));
    std::wstring found(32768, L'\0');
    const DWORD length =
        GetLongPathNameW(given.c_str(), &found[0], static_cast<DWORD>(found.size()));
    // A result of 0 means failure, such as a path that does not exist, and one not below the
    // buffer's size is the size needed.
    if (length == 0 || length >= found.size()) {
        return Wide(WithoutClosingSeparators(path));
    }
    found.resize(length);
    // The long form's prefix comes off, so that the path reads as it is shown.
    if (found.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        // From "\\?\UNC\server\share", substr(7) is "\server\share", and one more '\' makes it
        // "\\server\share".
        return L"\\" + found.substr(7);
    }
    return found.compare(0, 4, L"\\\\?\\") == 0 ? found.substr(4) : found;
}

} // namespace

std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    // UTF-16 never needs more units than UTF-8 has bytes, so the buffer is large enough and is
    // then cut to the count written.
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    &wide[0], static_cast<int>(wide.size())));
    return wide;
}

std::string Utf8(const wchar_t* text, std::size_t length) {
    std::string utf8(length * 3, '\0');
    utf8.resize(WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0],
                                    static_cast<int>(utf8.size()), nullptr, nullptr));
    return utf8;
}

std::string Utf8(const std::wstring& text) {
    return Utf8(text.data(), text.size());
}

std::wstring LongForm(const std::string& path) {
    if (path.compare(0, 2, "\\\\") == 0) {
        // "\\server\share" loses its first '\' and becomes "\\?\UNC\server\share"; a path that has
        // the prefix already is not given a second one.
        return path.compare(0, 4, "\\\\?\\") == 0 ? Wide(path)
                                                  : L"\\\\?\\UNC" + Wide(path.substr(1));
    }
    // A bare "C:" or a relative path gets no prefix, since Windows takes a prefixed path literally
    // and resolves nothing in it.
    const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
    return drive ? L"\\\\?\\" + Wide(path) : Wide(path);
}

std::string WithoutClosingSeparators(std::string path) {
    while (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    return path;
}

std::string FromBuildMachine(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return path;
    }
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesW(LongForm(WithoutClosingSeparators(path)).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
}

bool SamePath(const std::string& a, const std::string& b) {
    return EqualNoCase(LongNameOf(a), LongNameOf(b));
}
