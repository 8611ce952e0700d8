#pragma once

// Paths as the tests name them: UTF-8, as the program's are, converted to the UTF-16 of the
// wide file functions, in the long "\\?\" form that reaches files at any length, and as Wine
// sees the build machine's files.

#include <cstddef>
#include <string>

// UTF-8 and UTF-16.
std::wstring Wide(const std::string& text);
std::string Utf8(const wchar_t* text, std::size_t length);
std::string Utf8(const std::wstring& text);

// The form of path that the wide file functions take at any length: an absolute path gets
// the "\\?\" prefix, and any other stays as it is.
std::wstring LongForm(const std::string& path);

// The path without the '\' that may close it.
std::string WithoutClosingSeparators(std::string path);

// A path of the build machine ("/...") as the same file seen from Wine ("Z:\..."); any
// other path as it is.
std::string FromBuildMachine(const std::string& path);

bool PathExists(const std::string& path);

// True for the same file or folder, whether named by its short or its long form, whatever
// its letter case and closing '\'.
bool SamePath(const std::string& a, const std::string& b);
