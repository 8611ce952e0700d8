#pragma once

// Small Windows program images made byte by byte, to show what the installer's check of a
// launcher download accepts: whole or cut short, with a certificate table or an overlay;
// and the PE checksum that a linker writes, for images made or edited here.

#include <windows.h>

#include <cstddef>
#include <string>

// Where the headers' fields lie from the PE signature on, as winnt.h lays them out; the
// optional header's are those that both of its forms share.
constexpr std::size_t kPeOptionalHeader = offsetof(IMAGE_NT_HEADERS32, OptionalHeader);
constexpr std::size_t kPeMachine = offsetof(IMAGE_NT_HEADERS32, FileHeader.Machine);
constexpr std::size_t kPeSections = offsetof(IMAGE_NT_HEADERS32, FileHeader.NumberOfSections);
constexpr std::size_t kPeOptionalHeaderSize =
    offsetof(IMAGE_NT_HEADERS32, FileHeader.SizeOfOptionalHeader);
constexpr std::size_t kPeCharacteristics = offsetof(IMAGE_NT_HEADERS32, FileHeader.Characteristics);
constexpr std::size_t kPeEntryPoint =
    kPeOptionalHeader + offsetof(IMAGE_OPTIONAL_HEADER32, AddressOfEntryPoint);
constexpr std::size_t kPeImageVersion =
    kPeOptionalHeader + offsetof(IMAGE_OPTIONAL_HEADER32, MajorImageVersion);
constexpr std::size_t kPeSizeOfImage =
    kPeOptionalHeader + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage);
constexpr std::size_t kPeChecksum = kPeOptionalHeader + offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum);
constexpr std::size_t kPeSubsystem =
    kPeOptionalHeader + offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem);

struct ProgramShape {
    bool is64 = false;
    std::size_t sections = 2;
    std::size_t sectionBytes = 4096; // raw data of each section, filled with seeded bytes
    unsigned seed = 1;
    // The certificate table's place in the file and size; none when size is 0. An offset of
    // 0 puts a table of that size at the end of the file.
    std::size_t certificateOffset = 0;
    std::size_t certificateSize = 0;
    std::size_t overlayBytes = 0;      // after the last section, before any certificate table
    std::size_t zeroBytes = 0;         // an initialised section of that many zeros, after the code
    std::size_t bssBytes = 0;          // a last section of zero-initialised data, not in the file
    bool checksum = false;             // the PE checksum declared, as a release link writes it
    std::size_t fileAlignment = 0x200; // 0x1000 as older Microsoft linkers wrote it
    unsigned short subsystem = 2;      // IMAGE_SUBSYSTEM_WINDOWS_GUI; 3 is a console program
};

// An image that a loader would map: DOS header, PE headers, section table, raw data; its
// entry point at the start of the first section.
std::string ProgramImage(const ProgramShape& shape);

// Where the PE signature of image lies, as its DOS header says.
std::size_t PeHeadersAt(const std::string& image);

// Returns image with version (MajorImageVersion | MinorImageVersion << 16) as its image
// version, as the link of this program writes its mark.
std::string WithImageVersion(std::string image, unsigned long version);

// Returns image with the PE checksum of its optional header made right for its bytes.
std::string WithPeChecksum(std::string image);
