#include "platform/win32/WideString.h"

#include "platform/Paths.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

WideString::~WideString() {
    std::free(data_);
}

WideString::WideString(WideString&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

WideString& WideString::operator=(WideString&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

wchar_t* WideString::Resize(std::size_t length) {
    auto* data = static_cast<wchar_t*>(std::calloc(length + 1, sizeof(wchar_t)));
    if (data == nullptr) {
        std::abort(); // Without memory, nothing sensible is left to do.
    }
    std::free(data_);
    data_ = data;
    size_ = length;
    return data_;
}

bool ToWide(const Utf8String& text, WideString& out) {
    out = WideString();
    if (text.empty()) {
        return true;
    }
    const int length = static_cast<int>(text.size());
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), length, nullptr, 0);
    if (needed <= 0) {
        return false;
    }
    wchar_t* data = out.Resize(static_cast<std::size_t>(needed));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), length, data, needed) !=
        needed) {
        out = WideString();
        return false;
    }
    return true;
}

bool ToUtf8(const wchar_t* text, std::size_t length, Utf8String& out) {
    out.clear();
    if (length == 0) {
        return true;
    }
    const int wideLength = static_cast<int>(length);
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wideLength, nullptr,
                                           0, nullptr, nullptr);
    if (needed <= 0) {
        return false;
    }
    char* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(needed)));
    if (buffer == nullptr) {
        std::abort();
    }
    const bool converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wideLength,
                                               buffer, needed, nullptr, nullptr) == needed;
    if (converted) {
        out = Utf8String(buffer, static_cast<std::size_t>(needed));
    }
    std::free(buffer);
    return converted;
}

namespace {

// A path takes the long form from this length on. A folder's path may not reach it in the
// short form (CreateDirectory's limit, MAX_PATH - 12), and a file's may not go much further.
constexpr std::size_t kLongFormFrom = MAX_PATH - 12;

bool StartsWith(const Utf8String& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return text.size() >= length && std::memcmp(text.c_str(), prefix, length) == 0;
}

} // namespace

bool ToWidePath(const Utf8String& path, WideString& out) {
    out = WideString();
    WideString wide;
    if (!IsAbsolutePath(path) || !ToWide(path, wide)) {
        return false;
    }
    const bool prefixed = StartsWith(path, "\\\\?\\") || StartsWith(path, "\\\\.\\");
    if (wide.size() < kLongFormFrom || prefixed) {
        out = static_cast<WideString&&>(wide);
        return true;
    }
    // The long form takes every name literally, so "." and ".." and '/' are first resolved
    // as the short form would resolve them. The path is absolute, so no current folder is
    // read.
    const DWORD room = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    WideString full;
    const DWORD length =
        room != 0 ? GetFullPathNameW(wide.c_str(), room, full.Resize(room), nullptr) : 0;
    if (length == 0 || length >= room) {
        return false;
    }
    // A share keeps its server and share after "\\?\UNC"; a drive path follows "\\?\".
    const bool share = full.c_str()[0] == L'\\';
    const wchar_t* prefix = share ? L"\\\\?\\UNC" : L"\\\\?\\";
    const std::size_t prefixLength = share ? 7 : 4;
    const std::size_t skipped = share ? 1 : 0; // The share's first '\' follows "UNC".
    wchar_t* data = out.Resize(prefixLength + length - skipped);
    std::memcpy(data, prefix, prefixLength * sizeof(wchar_t));
    std::memcpy(data + prefixLength, full.c_str() + skipped, (length - skipped) * sizeof(wchar_t));
    return true;
}
