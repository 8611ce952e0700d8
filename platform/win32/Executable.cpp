#include "platform/Executable.h"

#include "platform/win32/LockedFileHandle.h"
#include "platform/win32/PeImage.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr WORD kMostSections = 96; // the most the Windows loader takes

bool Inside(unsigned long long offset, unsigned long long size, unsigned long long fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

DWORD Least(DWORD a, DWORD b) {
    return a < b ? a : b;
}

// What the layout check needs of the optional header, which has two forms.
struct OptionalFields {
    bool present = false; // its fixed part is declared and was read
    DWORD sizeOfHeaders = 0;
    IMAGE_DATA_DIRECTORY certificates = {};
};

// Headers is IMAGE_NT_HEADERS32 or IMAGE_NT_HEADERS64, as the optional header's magic says;
// count bytes of it were read.
template <class Headers> OptionalFields FieldsOf(const unsigned char* bytes, DWORD count) {
    Headers headers = {};
    std::memcpy(&headers, bytes, Least(count, sizeof headers));
    constexpr DWORD optional = offsetof(Headers, OptionalHeader);
    constexpr DWORD fixed = offsetof(decltype(headers.OptionalHeader), DataDirectory);
    const DWORD declared = headers.FileHeader.SizeOfOptionalHeader;
    OptionalFields fields;
    if (declared < fixed || count < optional + fixed) {
        return fields;
    }
    fields.present = true;
    fields.sizeOfHeaders = headers.OptionalHeader.SizeOfHeaders;
    // Only the directories that the count names, the optional header holds and were read.
    const DWORD entry = sizeof(IMAGE_DATA_DIRECTORY);
    const DWORD directories =
        Least(Least(headers.OptionalHeader.NumberOfRvaAndSizes, IMAGE_NUMBEROF_DIRECTORY_ENTRIES),
              Least((declared - fixed) / entry, (count - optional - fixed) / entry));
    if (directories > IMAGE_DIRECTORY_ENTRY_SECURITY) {
        // Unlike the others, this directory's address is an offset in the file.
        fields.certificates = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
    }
    return fields;
}

} // namespace

PeLayout ReadPeLayout(HANDLE file, unsigned long long fileSize) {
    PeLayout layout;
    IMAGE_DOS_HEADER dos = {};
    DWORD count = 0;
    if (!fileio::ReadAt(file, 0, &dos, sizeof dos, &count)) {
        return layout;
    }
    layout.readable = true;
    if (count < sizeof dos || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) {
        return layout;
    }
    unsigned char headers[sizeof(IMAGE_NT_HEADERS64)] = {};
    const unsigned long long ntHeaders = static_cast<unsigned long long>(dos.e_lfanew);
    if (!fileio::ReadAt(file, ntHeaders, headers, sizeof headers, &count)) {
        layout.readable = false;
        return layout;
    }
    // Signature, file header and magic sit alike in both forms.
    IMAGE_NT_HEADERS32 common;
    std::memcpy(&common, headers, sizeof common);
    if (count < offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + sizeof(WORD) ||
        common.Signature != IMAGE_NT_SIGNATURE) {
        return layout;
    }
    OptionalFields fields;
    if (common.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        fields = FieldsOf<IMAGE_NT_HEADERS32>(headers, count);
    } else if (common.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        fields = FieldsOf<IMAGE_NT_HEADERS64>(headers, count);
    }
    if (!fields.present) {
        return layout;
    }
    layout.isProgram = true;
    layout.certificateTable = fields.certificates.Size != 0;

    // Everything the headers declare must be in the file: a download cut short is not.
    const unsigned long long sectionTable = ntHeaders +
                                            offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                            common.FileHeader.SizeOfOptionalHeader;
    const WORD sections = common.FileHeader.NumberOfSections;
    const DWORD tableSize = sections * sizeof(IMAGE_SECTION_HEADER);
    if (sections > kMostSections || !Inside(0, fields.sizeOfHeaders, fileSize) ||
        !Inside(sectionTable, tableSize, fileSize) ||
        (layout.certificateTable &&
         !Inside(fields.certificates.VirtualAddress, fields.certificates.Size, fileSize))) {
        return layout;
    }
    IMAGE_SECTION_HEADER table[kMostSections];
    if (tableSize != 0 && !fileio::ReadAt(file, sectionTable, table, tableSize, &count)) {
        layout.readable = false;
        return layout;
    }
    if (tableSize != 0 && count < tableSize) {
        return layout;
    }
    for (WORD section = 0; section < sections; ++section) {
        const IMAGE_SECTION_HEADER& header = table[section];
        if (header.SizeOfRawData != 0 &&
            !Inside(header.PointerToRawData, header.SizeOfRawData, fileSize)) {
            return layout;
        }
    }
    layout.complete = true;
    return layout;
}

bool IsCompleteExecutable(const LockedFile& file) {
    if (!file.IsOpen()) {
        return false;
    }
    const PeLayout layout = ReadPeLayout(file.handle()->file.get(), file.Size());
    return layout.readable && layout.isProgram && layout.complete;
}
