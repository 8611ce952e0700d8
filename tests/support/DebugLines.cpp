#include "tests/support/DebugLines.h"

#include "tests/support/Paths.h"

#include <windows.h>

#include <mutex>

namespace {

// OutputDebugString raises an exception for a debugger to take: from Windows 10 on, the
// wide form first and then, nobody having taken it, the ANSI form of the same text; Wine 8
// raises the ANSI form only, in the ANSI code page. A vectored handler sees each before any
// frame does, and lets it go on its way.
constexpr DWORD kWidePrint = 0x4001000A; // DBG_PRINTEXCEPTION_WIDE_C

std::mutex g_mutex;
std::vector<std::string>* g_lines = nullptr;
thread_local bool g_ansiFormFollows = false;

void Keep(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    const std::lock_guard<std::mutex> hold(g_mutex);
    if (g_lines != nullptr) {
        g_lines->push_back(line);
    }
}

LONG CALLBACK ReadPrint(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode == kWidePrint && record.NumberParameters >= 2) {
        const auto* text = reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1]);
        Keep(Utf8(text,
                  record.ExceptionInformation[0] > 0 ? record.ExceptionInformation[0] - 1 : 0));
        g_ansiFormFollows = true;
    } else if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2) {
        if (g_ansiFormFollows) {
            g_ansiFormFollows = false;
        } else {
            const auto* text = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
            wchar_t wide[4096] = {};
            const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4096);
            Keep(Utf8(wide, length > 0 ? length - 1 : 0));
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void* g_handler = nullptr;

} // namespace

DebugLines::DebugLines() {
    const std::lock_guard<std::mutex> hold(g_mutex);
    g_lines = new std::vector<std::string>;
    g_handler = AddVectoredExceptionHandler(1, ReadPrint);
}

DebugLines::~DebugLines() {
    RemoveVectoredExceptionHandler(g_handler);
    const std::lock_guard<std::mutex> hold(g_mutex);
    delete g_lines;
    g_lines = nullptr;
}

std::vector<std::string> DebugLines::Lines() const {
    const std::lock_guard<std::mutex> hold(g_mutex);
    return *g_lines;
}

std::vector<std::string> DebugLines::LinesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}
