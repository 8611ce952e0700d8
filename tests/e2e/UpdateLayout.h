#pragma once

// A product folder as Verif.exe finds it: the program beside the installed launcher, a
// pending update in Download, the image folders under htdocs; and what the folder holds
// once the update is installed.

#include "tests/support/ProductFolder.h"
#include "tests/support/UpdateImages.h"

#include <string>

// The built programs, as Wine sees them.
std::string VerifExe();
std::string OldLauncher();
std::string NewLauncher();

// The success dialog's text, as the user reads it.
extern const char kUpdateMessage[];

// A pending update: the new launcher and the four images in Download, an older copy of
// every image already in its folder under htdocs.
void LayOutUpdate(const ProductFolder& product);
// newLauncher: the file that Download's launcher was copied from.
void ExpectUpdateInstalled(const ProductFolder& product,
                           const std::string& newLauncher = NewLauncher());
void ExpectUpdateStillPending(const ProductFolder& product);
