#pragma once

// Small Windows program images made byte by byte, to show what the installer's check of a
// launcher download accepts: whole or cut short, with a certificate table or an overlay.

#include <cstddef>
#include <string>

struct ProgramShape {
    bool is64 = false;
    std::size_t sections = 2;
    std::size_t sectionBytes = 4096; // raw data of each section, filled with seeded bytes
    unsigned seed = 1;
    // The certificate table's place in the file and size; none when size is 0. An offset of
    // 0 puts a table of that size at the end of the file.
    std::size_t certificateOffset = 0;
    std::size_t certificateSize = 0;
    std::size_t overlayBytes = 0; // after the last section, before any certificate table
};

// An image that a loader would map: DOS header, PE headers, section table, raw data.
std::string ProgramImage(const ProgramShape& shape);
