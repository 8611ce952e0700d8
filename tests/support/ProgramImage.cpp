/*
 * Builds a PE image in a string, in file order: DOS header, PE headers, section table, section
 * data, then any overlay and certificate table. All sizes are worked out first, because the
 * headers state offsets of data that comes after them. Put writes each structure at its offset,
 * and PatternBytes fills the data from the seed, so one shape gives the same image each time. The
 * checksum comes last, as it covers every other byte. WithImageVersion and WithPeChecksum edit a
 * copy of a finished image, which they find their way in through PeHeadersAt.
 */
#include "tests/support/ProgramImage.h"

#include "tests/support/Files.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kSectionAlignment = 0x1000;

// Rounds size up to a multiple of alignment, which must not be 0: with 0x200, 0x201 gives 0x400,
// while 0 and 0x200 stay as they are.
std::size_t Aligned(std::size_t size, std::size_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
}

// Overwrites bytes in place and never grows image, so offset plus the size of T must lie within
// it. Copying bytes also works at offsets that are not aligned for T.
template <class T> void Put(std::string& image, std::size_t offset, const T& value) {
    std::memcpy(&image[offset], &value, sizeof value);
}

struct Section {
    std::size_t rawBytes;     // in the file, filled with seeded bytes or zeros
    std::size_t virtualBytes; // mapped
    bool zeros;
};

// Writes the PE headers at 0x80, where the DOS header points, and returns the offset just after
// them, where the section table starts. Headers is the 32-bit or the 64-bit form; the fields set
// here have the same names in both.
template <class Headers>
std::size_t PutHeaders(std::string& image, const ProgramShape& shape, std::size_t sections,
                       std::size_t headersSize, std::size_t imageSize, WORD machine, WORD magic) {
    Headers headers = {};
    headers.Signature = IMAGE_NT_SIGNATURE;
    headers.FileHeader.Machine = machine;
    headers.FileHeader.NumberOfSections = static_cast<WORD>(sections);
    headers.FileHeader.SizeOfOptionalHeader = sizeof headers.OptionalHeader;
    headers.FileHeader.Characteristics = IMAGE_FILE_EXECUTABLE_IMAGE;
    headers.OptionalHeader.Magic = magic;
    headers.OptionalHeader.AddressOfEntryPoint = kSectionAlignment;
    headers.OptionalHeader.FileAlignment = static_cast<DWORD>(shape.fileAlignment);
    headers.OptionalHeader.SectionAlignment = kSectionAlignment;
    headers.OptionalHeader.SizeOfImage = static_cast<DWORD>(imageSize);
    headers.OptionalHeader.SizeOfHeaders = static_cast<DWORD>(headersSize);
    headers.OptionalHeader.Subsystem = shape.subsystem;
    // Windows NT 4.0's, as linkers write it by default.
    headers.OptionalHeader.MajorSubsystemVersion = 4;
    headers.OptionalHeader.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
    if (shape.certificateSize != 0) {
        IMAGE_DATA_DIRECTORY& table =
            headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
        // For this directory entry alone, VirtualAddress is an offset in the file and not an
        // address in memory.
        table.VirtualAddress = static_cast<DWORD>(shape.certificateOffset);
        table.Size = static_cast<DWORD>(shape.certificateSize);
    }
    Put(image, 0x80, headers);
    return 0x80 + sizeof headers;
}

} // namespace

std::string ProgramImage(const ProgramShape& shape) {
    const std::size_t alignment = shape.fileAlignment;
    std::vector<Section> sections(
        shape.sections, Section{Aligned(shape.sectionBytes, alignment), shape.sectionBytes, false});
    // After the code, as a linker puts initialised data before the resources and the
    // relocations: real programs do not end in zeros.
    if (shape.zeroBytes != 0) {
        // The zeros go second, so that the code stays at index 0, which the entry point and the
        // ".text" name depend on. With no other section they become the first.
        sections.insert(sections.begin() + (sections.empty() ? 0 : 1),
                        Section{Aligned(shape.zeroBytes, alignment), shape.zeroBytes, true});
    }
    if (shape.bssBytes != 0) {
        // It has no raw bytes, so it enlarges the image in memory but not the file.
        sections.push_back({0, shape.bssBytes, true});
    }
    const std::size_t ntSize = shape.is64 ? sizeof(IMAGE_NT_HEADERS64) : sizeof(IMAGE_NT_HEADERS32);
    // With two sections in a 32-bit image this is 128 + 248 + 80 = 456 bytes, rounded up to 512
    // for an alignment of 0x200.
    const std::size_t headersSize =
        Aligned(0x80 + ntSize + sections.size() * sizeof(IMAGE_SECTION_HEADER), alignment);
    // The file and the memory layout are added up separately. Memory starts with one page for the
    // headers, so two sections of 4096 bytes give an imageSize of 0x3000 and, after 0x200 bytes of
    // headers, a sectionsEnd of 0x2200.
    std::size_t sectionsEnd = headersSize, imageSize = kSectionAlignment;
    for (const Section& section : sections) {
        sectionsEnd += section.rawBytes;
        imageSize += Aligned(section.virtualBytes, kSectionAlignment);
    }
    ProgramShape placed = shape;
    // The table's place must be known before the headers are written, though its bytes are
    // appended later. An offset given by the caller is only declared, and no bytes are added for
    // it.
    if (shape.certificateSize != 0 && shape.certificateOffset == 0) {
        placed.certificateOffset = sectionsEnd + shape.overlayBytes;
    }
    std::string image(sectionsEnd, '\0');

    IMAGE_DOS_HEADER dos = {};
    dos.e_magic = IMAGE_DOS_SIGNATURE;
    dos.e_lfanew = 0x80;
    Put(image, 0, dos);
    const std::size_t table =
        shape.is64 ? PutHeaders<IMAGE_NT_HEADERS64>(image, placed, sections.size(), headersSize,
                                                    imageSize, IMAGE_FILE_MACHINE_AMD64,
                                                    IMAGE_NT_OPTIONAL_HDR64_MAGIC)
                   : PutHeaders<IMAGE_NT_HEADERS32>(image, placed, sections.size(), headersSize,
                                                    imageSize, IMAGE_FILE_MACHINE_I386,
                                                    IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    std::size_t raw = headersSize, address = kSectionAlignment;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        IMAGE_SECTION_HEADER section = {};
        // Both names have five characters; the rest of the eight-byte field stays zero from the
        // initialisation.
        std::memcpy(section.Name, index == 0 ? ".text" : ".data", 5);
        section.Misc.VirtualSize = static_cast<DWORD>(sections[index].virtualBytes);
        section.VirtualAddress = static_cast<DWORD>(address);
        section.SizeOfRawData = static_cast<DWORD>(sections[index].rawBytes);
        // A section without raw data points nowhere in the file.
        section.PointerToRawData = sections[index].rawBytes != 0 ? static_cast<DWORD>(raw) : 0;
        section.Characteristics =
            index == 0 ? IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ
                       : IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;
        Put(image, table + index * sizeof section, section);
        // Sections of zeros need no copy, since image was created full of zeros. The others get
        // sectionBytes of pattern, and the padding up to the file alignment stays zero.
        if (!sections[index].zeros) {
            const std::string bytes = PatternBytes(shape.sectionBytes, shape.seed * 131 + index);
            std::memcpy(&image[raw], bytes.data(), bytes.size());
        }
        raw += sections[index].rawBytes;
        address += Aligned(sections[index].virtualBytes, kSectionAlignment);
    }
    image += PatternBytes(shape.overlayBytes, shape.seed * 7 + 1);
    if (shape.certificateSize != 0 && shape.certificateOffset == 0) {
        image += PatternBytes(shape.certificateSize, shape.seed * 11 + 3);
    }
    return shape.checksum ? WithPeChecksum(image) : image;
}

std::size_t PeHeadersAt(const std::string& image) {
    // The offset is read from the image itself and not taken as 0x80. The image must hold at least
    // a whole DOS header.
    LONG at = 0;
    std::memcpy(&at, &image[offsetof(IMAGE_DOS_HEADER, e_lfanew)], sizeof at);
    return static_cast<std::size_t>(at);
}

std::string WithImageVersion(std::string image, unsigned long version) {
    // One DWORD covers both 16-bit fields, the major version in the low half: 0x00020001 is major
    // 1, minor 2. A checksum already in the image is not renewed, so WithPeChecksum has to come
    // after this.
    Put(image, PeHeadersAt(image) + kPeImageVersion, static_cast<DWORD>(version));
    return image;
}

// Sums the file's 16-bit words with the carries folded back in, leaving out the checksum's
// own bytes, and adds the file's length, as Windows' CheckSumMappedFile does.
std::string WithPeChecksum(std::string image) {
    const std::size_t at = PeHeadersAt(image) + kPeChecksum;
    // With the field at zero, an earlier checksum does not count, and a second call gives the same
    // result.
    Put(image, at, DWORD{0});
    unsigned long long sum = 0;
    for (std::size_t offset = 0; offset < image.size(); offset += 2) {
        sum += static_cast<unsigned char>(image[offset]);
        // In a file of odd length the last byte counts as a word whose high byte is 0.
        if (offset + 1 < image.size()) {
            sum += static_cast<unsigned>(static_cast<unsigned char>(image[offset + 1])) << 8;
        }
        // The carry is added back at once, so sum fits in 16 bits after each word: 0xFFFF + 2 =
        // 0x10001 becomes 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    Put(image, at, static_cast<DWORD>(sum + image.size()));
    return image;
}
