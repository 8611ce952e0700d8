#pragma once

// Lets GoogleTest print the program's strings in its failure messages.

#include "platform/AnsiString.h"

#include <ostream>

inline void PrintTo(const AnsiString& text, std::ostream* out) {
    *out << '"' << text.c_str() << '"';
}
