#include "tests/support/ProgramImage.h"

#include "tests/support/FileTree.h"

#include <windows.h>

#include <cstring>

namespace {

constexpr std::size_t kFileAlignment = 0x200;

std::size_t Aligned(std::size_t size) {
    return (size + kFileAlignment - 1) / kFileAlignment * kFileAlignment;
}

template <class T> void Put(std::string& image, std::size_t offset, const T& value) {
    std::memcpy(&image[offset], &value, sizeof value);
}

template <class Headers>
std::size_t PutHeaders(std::string& image, const ProgramShape& shape, std::size_t headersSize,
                       WORD machine, WORD magic) {
    Headers headers = {};
    headers.Signature = IMAGE_NT_SIGNATURE;
    headers.FileHeader.Machine = machine;
    headers.FileHeader.NumberOfSections = static_cast<WORD>(shape.sections);
    headers.FileHeader.SizeOfOptionalHeader = sizeof headers.OptionalHeader;
    headers.FileHeader.Characteristics = IMAGE_FILE_EXECUTABLE_IMAGE;
    headers.OptionalHeader.Magic = magic;
    headers.OptionalHeader.FileAlignment = kFileAlignment;
    headers.OptionalHeader.SectionAlignment = 0x1000;
    headers.OptionalHeader.SizeOfHeaders = static_cast<DWORD>(headersSize);
    headers.OptionalHeader.Subsystem = IMAGE_SUBSYSTEM_WINDOWS_GUI;
    headers.OptionalHeader.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
    if (shape.certificateSize != 0) {
        IMAGE_DATA_DIRECTORY& table =
            headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
        table.VirtualAddress = static_cast<DWORD>(shape.certificateOffset);
        table.Size = static_cast<DWORD>(shape.certificateSize);
    }
    Put(image, 0x80, headers);
    return 0x80 + sizeof headers;
}

} // namespace

std::string ProgramImage(const ProgramShape& shape) {
    const std::size_t ntSize = shape.is64 ? sizeof(IMAGE_NT_HEADERS64) : sizeof(IMAGE_NT_HEADERS32);
    const std::size_t headersSize =
        Aligned(0x80 + ntSize + shape.sections * sizeof(IMAGE_SECTION_HEADER));
    const std::size_t rawSize = Aligned(shape.sectionBytes);
    const std::size_t sectionsEnd = headersSize + shape.sections * rawSize;
    ProgramShape placed = shape;
    if (shape.certificateSize != 0 && shape.certificateOffset == 0) {
        placed.certificateOffset = sectionsEnd + shape.overlayBytes;
    }
    std::string image(sectionsEnd, '\0');

    IMAGE_DOS_HEADER dos = {};
    dos.e_magic = IMAGE_DOS_SIGNATURE;
    dos.e_lfanew = 0x80;
    Put(image, 0, dos);
    const std::size_t table =
        shape.is64
            ? PutHeaders<IMAGE_NT_HEADERS64>(image, placed, headersSize, IMAGE_FILE_MACHINE_AMD64,
                                             IMAGE_NT_OPTIONAL_HDR64_MAGIC)
            : PutHeaders<IMAGE_NT_HEADERS32>(image, placed, headersSize, IMAGE_FILE_MACHINE_I386,
                                             IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    for (std::size_t index = 0; index < shape.sections; ++index) {
        IMAGE_SECTION_HEADER section = {};
        std::memcpy(section.Name, ".data", 5);
        section.Misc.VirtualSize = static_cast<DWORD>(shape.sectionBytes);
        section.VirtualAddress = static_cast<DWORD>(0x1000 * (index + 1));
        section.SizeOfRawData = static_cast<DWORD>(rawSize);
        section.PointerToRawData = static_cast<DWORD>(headersSize + index * rawSize);
        section.Characteristics = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;
        Put(image, table + index * sizeof section, section);
        const std::string bytes = PatternBytes(shape.sectionBytes, shape.seed * 131 + index);
        std::memcpy(&image[section.PointerToRawData], bytes.data(), bytes.size());
    }
    image += PatternBytes(shape.overlayBytes, shape.seed * 7 + 1);
    if (shape.certificateSize != 0 && shape.certificateOffset == 0) {
        image += PatternBytes(shape.certificateSize, shape.seed * 11 + 3);
    }
    return image;
}
