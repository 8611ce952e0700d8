#pragma once

// A product folder as Verif.exe finds it: the program beside the installed launcher, a
// pending update in Download, the image folders under htdocs; and what the folder holds
// once the update is installed.

#include "tests/e2e/VerifDriver.h"
#include "tests/support/UpdateImages.h"

#include <cstddef>
#include <string>

// The built programs, as Wine sees them.
std::string VerifExe();
std::string OldLauncher();
std::string NewLauncher();

// The success dialog's text, as the user reads it.
extern const char kUpdateMessage[];

// A product folder of the given name (UTF-8) inside a fresh temporary folder, removed with
// it. Given a length, the name is made longer, one folder inside another, until the folder's
// Windows path is that many characters long.
class ProductFolder {
  public:
    explicit ProductFolder(const std::string& name, std::size_t length = 0);
    std::string operator/(const std::string& relative) const { return path_ + relative; }
    const std::string& Path() const { return path_; } // ends with '\'

  private:
    TempFolder root_;
    std::string path_;
};

// A pending update: the new launcher and the four images in Download, an older copy of
// every image already in its folder under htdocs.
void LayOutUpdate(const ProductFolder& product);
void ExpectUpdateInstalled(const ProductFolder& product);
void ExpectUpdateStillPending(const ProductFolder& product);
