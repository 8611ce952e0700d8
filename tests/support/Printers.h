#pragma once

// Lets GoogleTest print the program's strings in its failure messages.

#include "platform/Utf8String.h"

#include <ostream>

inline void PrintTo(const Utf8String& text, std::ostream* out) {
    *out << '"' << text.c_str() << '"';
}
