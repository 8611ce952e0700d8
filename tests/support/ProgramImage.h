#pragma once

// Small Windows program images made byte by byte, to show what the installer's check of a
// launcher download accepts: whole or cut short, with a certificate table or an overlay;
// and the PE checksum that a linker writes, for images made or edited here.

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
    std::size_t zeroBytes = 0;    // an initialised section of that many zeros, after the code
    std::size_t bssBytes = 0;     // a last section of zero-initialised data, not in the file
    bool checksum = false;        // the PE checksum declared, as a release link writes it
    unsigned short subsystem = 2; // IMAGE_SUBSYSTEM_WINDOWS_GUI; 3 is a console program
};

// An image that a loader would map: DOS header, PE headers, section table, raw data; its
// entry point at the start of the first section.
std::string ProgramImage(const ProgramShape& shape);

// Where the PE signature of image lies, as its DOS header says.
std::size_t PeHeadersAt(const std::string& image);

// Returns image with the PE checksum of its optional header made right for its bytes.
std::string WithPeChecksum(std::string image);
