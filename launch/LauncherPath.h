#pragma once

// Where the product's launcher lives: beside this program, in the product folder.

#include "platform/Utf8String.h"

extern const char LauncherFileName[];

// Every build of this program carries this mark as its PE image version (major 0x4556,
// minor 0x4952: "VERI" in the file's bytes), set by its link: a file that carries it is
// this program, never the product's launcher.
constexpr unsigned long kThisProgramMark = 0x49524556;

// The launcher in productFolder, which ends with '\'.
Utf8String LauncherPath(const Utf8String& productFolder);
