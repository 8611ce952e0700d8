#pragma once

// A priority update pending in a product folder, as the product's downloader leaves it: the
// installed launcher, the launcher's download and, for each image of the update, its copy in
// place and its download. A file whose bytes are empty is left out; Download and every
// image's folder are always there.

#include "tests/support/FileTree.h"
#include "tests/support/UpdateImages.h"

#include <iterator>
#include <string>

struct PendingUpdate {
    std::string installedLauncher;
    std::string downloadedLauncher;
    // The images' bytes, by row of kImages.
    std::string installedImages[std::size(kImages)];
    std::string downloadedImages[std::size(kImages)];
};

// The product folder's entries with update pending, as ReadTree lists them.
FileTree PendingUpdateTree(const PendingUpdate& update);

// Lays update out in productFolder (ending with '\'); false when a file or folder cannot be
// made.
bool LayOutPendingUpdate(const std::string& productFolder, const PendingUpdate& update);
