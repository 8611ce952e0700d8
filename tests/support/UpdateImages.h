#pragma once

// The images that travel with a launcher update and where each is installed, written out
// here as the tests' own record rather than taken from the installer's table.

#include <cstddef>

struct UpdateImage {
    const char* file;
    const char* folder; // under the product folder, ending with '\'
};

inline constexpr UpdateImage kImages[] = {
    {"vantorelle_optionsavancees.jpg", "htdocs\\_tableaudebord\\images\\"},
    {"vantorelle_fond1.jpg", "htdocs\\_tableaudebord\\images\\"},
    {"vantorelle_fond2.jpg", "htdocs\\_tableaudebord\\images\\"},
    {"image_reduire.bmp", "htdocs\\_Vantorelle\\cube\\images\\commun\\"},
};
