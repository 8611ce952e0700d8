#pragma once

// The program's string: 8-bit characters holding UTF-8, a value that owns and frees its
// buffer. The platform converts to the UTF-16 of the wide Win32 functions at its boundary
// (platform/win32/WideString.h), so that a name in any script survives the round trip. It
// stands in for std::string, whose out-of-line code and exception machinery would multiply
// the size of the executable; the member names follow std::string's so that code reads the
// same, and like them it may be given itself or a part of itself.

#include <cstddef>

class Utf8String {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    Utf8String() = default;
    Utf8String(const char* text);
    Utf8String(const char* text, std::size_t length);
    Utf8String(const Utf8String& other);
    Utf8String(Utf8String&& other) noexcept;
    Utf8String& operator=(const Utf8String& other);
    Utf8String& operator=(Utf8String&& other) noexcept;
    ~Utf8String();

    const char* c_str() const { return data_ != nullptr ? data_ : ""; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char operator[](std::size_t index) const { return c_str()[index]; }
    char back() const { return data_[size_ - 1]; }

    Utf8String& append(const char* text, std::size_t length);
    Utf8String& operator+=(const Utf8String& text) { return append(text.c_str(), text.size()); }
    Utf8String& operator+=(const char* text);
    Utf8String& operator+=(char c) { return append(&c, 1); }
    void clear() {
        size_ = 0;
        if (data_ != nullptr)
            data_[0] = '\0';
    }

    // Position of the last character that is one of chars, or npos.
    std::size_t find_last_of(const char* chars) const;
    std::size_t find_last_of(char c) const;
    // Position of the first c at or after from, or npos.
    std::size_t find(char c, std::size_t from = 0) const;
    Utf8String substr(std::size_t from, std::size_t count = npos) const;

  private:
    void Reserve(std::size_t capacity);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

Utf8String operator+(const Utf8String& left, const Utf8String& right);
Utf8String operator+(const Utf8String& left, const char* right);
Utf8String operator+(const char* left, const Utf8String& right);
bool operator==(const Utf8String& left, const Utf8String& right);
bool operator==(const Utf8String& left, const char* right);
inline bool operator!=(const Utf8String& left, const Utf8String& right) {
    return !(left == right);
}
inline bool operator!=(const Utf8String& left, const char* right) {
    return !(left == right);
}
