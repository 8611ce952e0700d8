// The boundary between the program's UTF-8 and the wide Win32 functions: where a conversion
// can lose or invent a character, and where a path could be taken for another one.

#include "platform/win32/WideString.h"
#include "platform/Paths.h"

#include "tests/support/Folders.h"
#include "tests/support/Paths.h"
#include "tests/support/Printers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring Wide(const WideString& text) {
    return std::wstring(text.c_str(), text.size());
}

std::string Narrow(const Utf8String& text) {
    return std::string(text.c_str(), text.size());
}

} // namespace

TEST(WideString, ConvertsEveryScriptBothWays) {
    const struct {
        const char* script;
        const char* utf8;
        std::wstring utf16;
    } cases[] = {
        {"nothing", "", L""},
        {"ASCII", "C:\\Produit\\Verif.exe", L"C:\\Produit\\Verif.exe"},
        {"Latin-1 letters, two bytes each", "Produit été", L"Produit \u00E9t\u00E9"},
        {"Greek", "Ελληνικά", L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
        {"Chinese, three bytes each", "中文产品", L"\u4E2D\u6587\u4EA7\u54C1"},
        {"beyond the BMP: a surrogate pair", "a😀b",
         std::wstring(L"a\xD83D\xDE00"
                      L"b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        WideString wide;
        ASSERT_TRUE(ToWide(c.utf8, wide));
        EXPECT_EQ(Wide(wide), c.utf16);
        EXPECT_EQ(wide.c_str()[wide.size()], L'\0');
        Utf8String back;
        ASSERT_TRUE(ToUtf8(c.utf16.data(), c.utf16.size(), back));
        EXPECT_EQ(Narrow(back), c.utf8);
    }
}

// A name that cannot be read exactly must not be taken for a neighbour's, so it is refused;
// nothing is replaced by U+FFFD or dropped.
TEST(WideString, RefusesInvalidUtf8) {
    const struct {
        const char* fault;
        const char* utf8;
    } cases[] = {
        {"a lone continuation byte", "a\x80"},
        {"a sequence cut at the end", "Produit\xC3"},
        {"a sequence cut by a plain character", "\xE4\xB8("},
        {"an overlong '/'", "\xC0\xAF"},
        {"an overlong three-byte form", "\xE0\x80\xAF"},
        {"a surrogate encoded on its own", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"a byte UTF-8 never has", "\xFF"},
        {"code page 1252 text", "\xE9t\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        WideString wide;
        ASSERT_TRUE(ToWide("left over", wide));
        EXPECT_FALSE(ToWide(c.utf8, wide));
        EXPECT_TRUE(wide.empty());
        EXPECT_FALSE(ToWidePath(Utf8String("C:\\") + c.utf8, wide));
        EXPECT_TRUE(wide.empty());
    }
}

// A file name from the system may hold any 16-bit units; UTF-8 cannot carry a lone surrogate.
TEST(WideString, RefusesLoneSurrogates) {
    const struct {
        const char* fault;
        std::wstring utf16;
    } cases[] = {
        {"a high surrogate alone", L"a\xD800z"},
        {"a low surrogate alone", L"a\xDC00z"},
        {"a high surrogate at the end", L"name\xD83D"},
        {"a pair in the wrong order", L"\xDE00\xD83D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Utf8String utf8("left over");
        EXPECT_FALSE(ToUtf8(c.utf16.data(), c.utf16.size(), utf8));
        EXPECT_TRUE(utf8.empty());
    }
    // Only the given length is read: a pair cut by it is a lone surrogate too.
    const std::wstring pair = L"a\xD83D\xDE00";
    Utf8String utf8;
    EXPECT_FALSE(ToUtf8(pair.data(), 2, utf8));
    EXPECT_TRUE(ToUtf8(pair.data(), 1, utf8));
    EXPECT_EQ(utf8, "a");
}

TEST(WidePath, OnlyAPathThatNamesItsDriveOrShareIsAbsolute) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"C:\\", true},
        {"z:\\Produit\\lanceur.exe", true},
        {"\\\\serveur\\partage\\lanceur.exe", true},
        {"\\\\?\\C:\\Produit", true},
        {"\\\\?\\UNC\\serveur\\partage", true},
        {"\\\\.\\pipe\\nom", true},
        {"", false},
        {"lanceur.exe", false},
        {"Download\\lanceur.exe", false},
        {"C:", false},
        {"C:lanceur.exe", false},          // the current folder of drive C:
        {"\\Produit\\lanceur.exe", false}, // the root of the current drive
        {"\\\\\\Produit", false},          // no server's name
        {"1:\\Produit", false},
        {"C:/Produit", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
        WideString wide;
        EXPECT_EQ(ToWidePath(c.path, wide), c.absolute);
        EXPECT_EQ(wide.empty(), !c.absolute);
    }
}

TEST(WidePath, TakesTheLongFormFromTheLengthAFolderCannotReach) {
    const std::string drive = "C:\\";
    const std::string share = "\\\\serveur\\partage\\";
    const auto padded = [](const std::string& start, std::size_t length) {
        std::string path = start;
        while (path.size() < length) {
            path += path.size() % 50 == 0 ? '\\' : 'd';
        }
        path.back() = 'z'; // not a separator
        return path;
    };
    const auto wide = [](const std::string& text) {
        WideString converted;
        EXPECT_TRUE(ToWide(text.c_str(), converted));
        return Wide(converted);
    };
    const std::string greek = "C:\\" + std::string(100, 'a') + "\\" + [] {
        std::string letters;
        for (int i = 0; i < 100; ++i) {
            letters += "λ"; // two bytes, one character
        }
        return letters;
    }();
    const struct {
        const char* fault;
        std::string path;
        std::wstring expected;
    } cases[] = {
        {"a short path changed", drive + "Produit\\lanceur.exe", L"C:\\Produit\\lanceur.exe"},
        {"prefixed below the threshold", padded(drive, MAX_PATH - 13),
         wide(padded(drive, MAX_PATH - 13))},
        {"not prefixed at the threshold", padded(drive, MAX_PATH - 12),
         L"\\\\?\\" + wide(padded(drive, MAX_PATH - 12))},
        {"a long path not prefixed", padded(drive, 400), L"\\\\?\\" + wide(padded(drive, 400))},
        {"a long share not in the UNC form", padded(share, 300),
         L"\\\\?\\UNC" + wide(padded(share, 300)).substr(1)},
        {"bytes counted instead of characters", greek, wide(greek)},
        {"a long form given prefixed again", "\\\\?\\" + padded(drive, 300),
         L"\\\\?\\" + wide(padded(drive, 300))},
        {"a short path in the long form changed", "\\\\?\\C:\\Produit", L"\\\\?\\C:\\Produit"},
        {"'.' and '..' taken literally in the long form",
         drive + "Produit\\.\\htdocs\\..\\" + padded("x", 300),
         L"\\\\?\\C:\\Produit\\" + wide(padded("x", 300))},
        {"'/' taken literally in the long form", drive + "Produit/" + padded("x", 300),
         L"\\\\?\\C:\\Produit\\" + wide(padded("x", 300))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        WideString path;
        ASSERT_TRUE(ToWidePath(c.path.c_str(), path));
        EXPECT_EQ(Wide(path), c.expected);
    }
}

// The form is one the file functions of this system take: a folder 300 characters deep is
// made, and a file written and found in it, through the program's own conversion (the
// temporary folder removes them with its own).
TEST(WidePath, ReachesAFolderBeyondMaxPath) {
    const TempFolder root("verif-long");
    const auto make = [](const std::string& path) {
        WideString wide;
        return ToWidePath(path.c_str(), wide) && CreateDirectoryW(wide.c_str(), nullptr);
    };
    std::string folder = root.Path() + "Ελληνικά";
    ASSERT_TRUE(make(folder)) << GetLastError();
    while (folder.size() < 300) {
        folder += "\\" + std::string(60, 'd');
        ASSERT_TRUE(make(folder)) << GetLastError() << " at " << folder.size();
    }
    WideString file;
    ASSERT_TRUE(ToWidePath((folder + "\\lanceur.exe").c_str(), file));
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(handle);
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}
