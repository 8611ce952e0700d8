#pragma once

// What a Windows path says by its text alone, before any file system sees it.

#include "platform/Utf8String.h"

// True for a path that names its drive or share ("X:\...", "\\server\share\...", "\\?\...").
// Windows would complete any other path from the current folder.
bool IsAbsolutePath(const Utf8String& path);

// The leading part of path up to and including its last '\' or ':'; empty when it has
// neither.
Utf8String ExtractFilePath(const Utf8String& path);
