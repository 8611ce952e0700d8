#pragma once

// The one boundary between the program's strings, UTF-8 held in Utf8String, and the UTF-16
// that the wide Win32 functions take. Every conversion of the program is made here, so
// that a folder named in any script means the same folder on both sides.

#include "platform/Utf8String.h"

#include <cstddef>

// A NUL-terminated UTF-16 string that owns its buffer.
class WideString {
  public:
    WideString() = default;
    ~WideString();
    WideString(const WideString&) = delete;
    WideString& operator=(const WideString&) = delete;
    WideString(WideString&& other) noexcept;
    WideString& operator=(WideString&& other) noexcept;

    const wchar_t* c_str() const { return data_ != nullptr ? data_ : L""; }
    // The characters, to be changed in place; null while empty and never resized.
    wchar_t* data() { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Makes room for length characters and a NUL, all zero, and sets the size to length.
    wchar_t* Resize(std::size_t length);

  private:
    wchar_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Converts UTF-8 to UTF-16. It returns false, with out empty, when text is not valid UTF-8,
// since a path that cannot be read exactly must not be taken for another one.
bool ToWide(const Utf8String& text, WideString& out);

// Converts UTF-16 to UTF-8. It returns false, with out empty, when text holds a lone
// surrogate, which UTF-8 cannot carry.
bool ToUtf8(const wchar_t* text, std::size_t length, Utf8String& out);

// Gives an absolute path in the form the wide file functions take at any length. From
// MAX_PATH - 12 characters on, where a folder's path no longer fits the short form, the path
// gets the "\\?\" prefix, or "\\?\UNC\" in place of a share's leading "\\"; its "." and ".."
// are resolved first, since that form takes names literally. A path given in a "\\?\" or
// "\\.\" form is kept as it is. It returns false for a relative path or invalid UTF-8, so that
// nothing is ever done through a path that the current folder completes.
bool ToWidePath(const Utf8String& path, WideString& out);
