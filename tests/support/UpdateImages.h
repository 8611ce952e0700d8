#pragma once

// The images that travel with a launcher update and where each is installed, written out
// in UpdateImages.def as the tests' own record rather than taken from the installer's table.

#include <cstddef>

struct UpdateImage {
    const char* file;
    const char* folder; // under the product folder, ending with '\'
};

inline constexpr UpdateImage kImages[] = {
#define VERIF_UPDATE_IMAGE(file, folder) {file, folder},
#include "tests/support/UpdateImages.def"
#undef VERIF_UPDATE_IMAGE
};
