#pragma once

// Installs a priority update that the product's downloader left in the "Download" folder
// beside the executable: a new launcher, then up to four images for the product's pages.

#include "platform/AnsiString.h"
#include <cstddef>

struct AssetUpdate {
    const char* fileName;
    const char* destinationFolder; // under the application folder
};

// The images that travel with a launcher update, in the order they are installed.
extern const AssetUpdate AssetUpdateTable[];
extern const std::size_t AssetUpdateCount;

// Replaces the installed launcher with a downloaded one, moves the images of
// AssetUpdateTable into place and tells the user. Does nothing, silently, when there is no
// launcher download or it cannot be installed.
void InstallPriorityUpdate();

// Moves one downloaded image to destinationPath; a missing or failed copy leaves the
// download where it is.
void ApplyDownloadedFile(const AnsiString& fileName, const AnsiString& destinationPath);
