#include "platform/DebugOutput.h"

#include "platform/Utf8String.h"
#include "platform/win32/WideString.h"

#include <windows.h>

namespace {

Utf8String DecimalOf(unsigned long number) {
    char digits[16] = {};
    int first = sizeof digits - 1;
    do {
        digits[--first] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    return Utf8String(digits + first);
}

} // namespace

void DebugOutput(const char* prefix, const char* line, unsigned long error) {
    Utf8String text = prefix;
    text += line;
    if (error != 0) {
        text += " (error " + DecimalOf(error) + ")";
    }
    text += "\n";
    WideString wide;
    if (!ToWide(text, wide)) {
        // Text that is not UTF-8 goes out as it is rather than not at all.
        OutputDebugStringA(text.c_str());
        return;
    }
    OutputDebugStringW(wide.c_str());
}
