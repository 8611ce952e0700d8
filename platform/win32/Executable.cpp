#include "platform/Executable.h"

#include "platform/win32/LockedFileHandle.h"
#include "platform/win32/PeImage.h"

namespace {

constexpr WORD kMostSections = 96; // the most the Windows loader takes

// Offsets in the PE headers, from the PE signature on. The two forms of the optional header
// differ in where the data directories start and where their count is.
constexpr DWORD kFileHeader = 4;
constexpr DWORD kOptionalHeader = kFileHeader + sizeof(IMAGE_FILE_HEADER);
constexpr DWORD kSizeOfHeaders = kOptionalHeader + 60;
constexpr DWORD kHeadersRead = kOptionalHeader + 112 + IMAGE_NUMBEROF_DIRECTORY_ENTRIES * 8;

bool Inside(unsigned long long offset, unsigned long long size, unsigned long long fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

DWORD Least(DWORD a, DWORD b) {
    return a < b ? a : b;
}

WORD Word(const unsigned char* bytes) {
    return static_cast<WORD>(bytes[0] | bytes[1] << 8);
}

DWORD Dword(const unsigned char* bytes) {
    return static_cast<DWORD>(Word(bytes)) | static_cast<DWORD>(Word(bytes + 2)) << 16;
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
    unsigned char headers[kHeadersRead] = {};
    const unsigned long long ntHeaders = static_cast<unsigned long long>(dos.e_lfanew);
    if (!fileio::ReadAt(file, ntHeaders, headers, sizeof headers, &count)) {
        layout.readable = false;
        return layout;
    }
    const WORD magic = Word(headers + kOptionalHeader);
    const bool is64 = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    const DWORD directoriesAt = is64 ? 112 : 96;             // in the optional header
    const DWORD declared = Word(headers + kFileHeader + 16); // SizeOfOptionalHeader
    if (Dword(headers) != IMAGE_NT_SIGNATURE || (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && !is64) ||
        declared < directoriesAt || count < kOptionalHeader + directoriesAt) {
        return layout;
    }
    layout.isProgram = true;
    // Only the directories that the count names, the optional header holds and were read.
    const DWORD directories =
        Least(Least(Dword(headers + kOptionalHeader + directoriesAt - 4),
                    IMAGE_NUMBEROF_DIRECTORY_ENTRIES),
              Least(declared - directoriesAt, count - kOptionalHeader - directoriesAt) / 8);
    DWORD certificatesAt = 0, certificatesSize = 0;
    if (directories > IMAGE_DIRECTORY_ENTRY_SECURITY) {
        // Unlike the others, this directory's address is an offset in the file.
        const unsigned char* entry =
            headers + kOptionalHeader + directoriesAt + IMAGE_DIRECTORY_ENTRY_SECURITY * 8;
        certificatesAt = Dword(entry);
        certificatesSize = Dword(entry + 4);
    }
    layout.certificateTable = certificatesSize != 0;

    // Everything the headers declare must be in the file: a download cut short is not.
    const unsigned long long sectionTable = ntHeaders + kOptionalHeader + declared;
    const WORD sections = Word(headers + kFileHeader + 2);
    const DWORD tableSize = sections * sizeof(IMAGE_SECTION_HEADER);
    if (sections > kMostSections || !Inside(0, Dword(headers + kSizeOfHeaders), fileSize) ||
        !Inside(sectionTable, tableSize, fileSize) ||
        (layout.certificateTable && !Inside(certificatesAt, certificatesSize, fileSize))) {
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
