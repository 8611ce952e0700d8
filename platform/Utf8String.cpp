#include "platform/Utf8String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

Utf8String::Utf8String(const char* text)
    : Utf8String(text, text != nullptr ? std::strlen(text) : 0) {}

Utf8String::Utf8String(const char* text, std::size_t length) {
    append(text, length);
}

Utf8String::Utf8String(const Utf8String& other) {
    append(other.c_str(), other.size_);
}

Utf8String::Utf8String(Utf8String&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

Utf8String& Utf8String::operator=(const Utf8String& other) {
    if (this != &other) {
        clear();
        append(other.c_str(), other.size_);
    }
    return *this;
}

Utf8String& Utf8String::operator=(Utf8String&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

Utf8String::~Utf8String() {
    std::free(data_);
}

void Utf8String::Reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    std::size_t grown = capacity_ * 2 > capacity ? capacity_ * 2 : capacity;
    char* data = static_cast<char*>(std::realloc(data_, grown + 1));
    if (data == nullptr) {
        std::abort(); // Without memory, nothing sensible is left to do.
    }
    data_ = data;
    capacity_ = grown;
}

Utf8String& Utf8String::append(const char* text, std::size_t length) {
    if (length == 0) {
        return *this;
    }
    // Text taken from this very string moves with the buffer when it grows, so its offset
    // is kept.
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    const bool inside = data_ != nullptr && at >= start && at < start + size_;
    const std::size_t offset = static_cast<std::size_t>(at - start);
    Reserve(size_ + length);
    std::memmove(data_ + size_, inside ? data_ + offset : text, length);
    size_ += length;
    data_[size_] = '\0';
    return *this;
}

Utf8String& Utf8String::operator+=(const char* text) {
    return append(text, std::strlen(text));
}

std::size_t Utf8String::find_last_of(const char* chars) const {
    for (std::size_t i = size_; i > 0; --i) {
        if (std::strchr(chars, data_[i - 1]) != nullptr && data_[i - 1] != '\0') {
            return i - 1;
        }
    }
    return npos;
}

std::size_t Utf8String::find_last_of(char c) const {
    const char chars[2] = {c, '\0'};
    return find_last_of(chars);
}

std::size_t Utf8String::find(char c, std::size_t from) const {
    for (std::size_t i = from; i < size_; ++i) {
        if (data_[i] == c) {
            return i;
        }
    }
    return npos;
}

Utf8String Utf8String::substr(std::size_t from, std::size_t count) const {
    if (from >= size_) {
        return Utf8String();
    }
    const std::size_t rest = size_ - from;
    return Utf8String(data_ + from, count < rest ? count : rest);
}

Utf8String operator+(const Utf8String& left, const Utf8String& right) {
    Utf8String joined(left);
    joined += right;
    return joined;
}

Utf8String operator+(const Utf8String& left, const char* right) {
    Utf8String joined(left);
    joined += right;
    return joined;
}

Utf8String operator+(const char* left, const Utf8String& right) {
    Utf8String joined(left);
    joined += right;
    return joined;
}

bool operator==(const Utf8String& left, const Utf8String& right) {
    return left.size() == right.size() &&
           std::memcmp(left.c_str(), right.c_str(), left.size()) == 0;
}

bool operator==(const Utf8String& left, const char* right) {
    return std::strcmp(left.c_str(), right) == 0 && std::strlen(right) == left.size();
}
