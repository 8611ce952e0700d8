#include "platform/Executable.h"

#include "platform/win32/Executable.h"
#include "platform/win32/LockedFileHandle.h"

#include <memory>

namespace {

constexpr WORD kMostSections = 96; // the most the Windows loader takes
// The bytes looked at where the program starts: an entry of that many zeros is no code.
constexpr DWORD kEntryBytes = 16;

// Offsets in the PE headers, from the PE signature on. Both forms of the optional header
// agree up to the checksum; they differ in where the data directories start.
constexpr DWORD kFileHeader = 4;
constexpr DWORD kOptionalHeader = kFileHeader + sizeof(IMAGE_FILE_HEADER);
constexpr DWORD kEntryPoint = kOptionalHeader + 16;
constexpr DWORD kSectionAlignment = kOptionalHeader + 32;
constexpr DWORD kImageVersion = kOptionalHeader + 44;
constexpr DWORD kSizeOfImage = kOptionalHeader + 56;
constexpr DWORD kSizeOfHeaders = kOptionalHeader + 60;
constexpr DWORD kChecksum = kOptionalHeader + 64;
constexpr DWORD kSubsystem = kOptionalHeader + 68;
constexpr DWORD kHeadersRead = kOptionalHeader + 112 + IMAGE_NUMBEROF_DIRECTORY_ENTRIES * 8;

// Offsets in a PE file are 32-bit: a larger file is as good as one of 4 GiB for them.
bool Inside(DWORD offset, DWORD size, DWORD fileSize) {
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

// A 32-bit program runs on every Windows, a 64-bit one only where this process runs under
// WOW64.
bool RunsHere(WORD machine, bool is64) {
    if (machine == IMAGE_FILE_MACHINE_I386) {
        return !is64;
    }
    BOOL wow64 = FALSE;
    return machine == IMAGE_FILE_MACHINE_AMD64 && is64 &&
           IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

ProgramHeaders Verdict(ProgramHeaders& headers, ProgramCheck check) {
    headers.check = check;
    return headers;
}

ProgramHeaders Unreadable(ProgramHeaders& headers) {
    headers.error = GetLastError();
    return Verdict(headers, ProgramCheck::kUnreadable);
}

} // namespace

ProgramHeaders ReadProgramHeaders(HANDLE file, unsigned long long wholeSize) {
    ProgramHeaders result;
    const DWORD fileSize = wholeSize >> 32 != 0 ? 0xFFFFFFFF : static_cast<DWORD>(wholeSize);
    IMAGE_DOS_HEADER dos = {};
    DWORD count = 0;
    if (!fileio::ReadAt(file, 0, &dos, sizeof dos, &count)) {
        return Unreadable(result);
    }
    if (count < sizeof dos || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) {
        return Verdict(result, ProgramCheck::kNotAProgram);
    }
    unsigned char headers[kHeadersRead] = {};
    const DWORD ntHeaders = static_cast<DWORD>(dos.e_lfanew);
    if (!fileio::ReadAt(file, ntHeaders, headers, sizeof headers, &count)) {
        return Unreadable(result);
    }
    const WORD magic = Word(headers + kOptionalHeader);
    const bool is64 = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    const DWORD directoriesAt = is64 ? 112 : 96;             // in the optional header
    const DWORD declared = Word(headers + kFileHeader + 16); // SizeOfOptionalHeader
    if (Dword(headers) != IMAGE_NT_SIGNATURE || (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && !is64) ||
        declared < directoriesAt || count < kOptionalHeader + directoriesAt) {
        return Verdict(result, ProgramCheck::kNotAProgram);
    }
    result.checksum = Dword(headers + kChecksum);
    result.checksumAt = ntHeaders + kChecksum;
    result.imageVersion = Dword(headers + kImageVersion);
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
    result.signatureEmbedded = certificatesSize != 0;

    // Everything the headers declare must be in the file: a download cut short is not.
    const DWORD sectionTable = ntHeaders + kOptionalHeader + declared;
    const WORD sections = Word(headers + kFileHeader + 2);
    const DWORD tableSize = sections * sizeof(IMAGE_SECTION_HEADER);
    if (sections > kMostSections || ntHeaders > fileSize ||
        !Inside(0, Dword(headers + kSizeOfHeaders), fileSize) ||
        !Inside(sectionTable, tableSize, fileSize) ||
        (result.signatureEmbedded && !Inside(certificatesAt, certificatesSize, fileSize))) {
        return Verdict(result, ProgramCheck::kCutShort);
    }
    // The table goes on the heap: on the stack, its 96 entries would take a page.
    const std::unique_ptr<IMAGE_SECTION_HEADER[]> table(new IMAGE_SECTION_HEADER[sections]);
    if (!fileio::ReadAt(file, sectionTable, table.get(), tableSize, &count)) {
        return Unreadable(result);
    }
    if (count < tableSize) {
        return Verdict(result, ProgramCheck::kCutShort);
    }
    const DWORD entryPoint = Dword(headers + kEntryPoint);
    DWORD imageEnd = 0, entryAt = 0;
    for (WORD section = 0; section < sections; ++section) {
        const IMAGE_SECTION_HEADER& header = table[section];
        const DWORD address = header.VirtualAddress, raw = header.SizeOfRawData;
        if (raw != 0 && !Inside(header.PointerToRawData, raw, fileSize)) {
            return Verdict(result, ProgramCheck::kCutShort);
        }
        // The loader maps a section's virtual size, its raw size where none is given.
        const DWORD end = address + (header.Misc.VirtualSize != 0 ? header.Misc.VirtualSize : raw);
        imageEnd = end < address ? 0xFFFFFFFF : end > imageEnd ? end : imageEnd;
        if (entryPoint - address < raw) {
            entryAt = header.PointerToRawData + (entryPoint - address);
        }
    }

    // What the loader of this Windows would refuse, or start only to crash.
    const WORD characteristics = Word(headers + kFileHeader + 18);
    const DWORD imageSize = Dword(headers + kSizeOfImage);
    if ((characteristics & (IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_DLL)) !=
        IMAGE_FILE_EXECUTABLE_IMAGE) {
        return Verdict(result, ProgramCheck::kNotAnExecutable);
    }
    if (!RunsHere(Word(headers + kFileHeader), is64)) {
        return Verdict(result, ProgramCheck::kOtherProcessor);
    }
    // CreateProcess starts these two; an EFI application or a native program needs
    // another loader.
    const WORD subsystem = Word(headers + kSubsystem);
    if (subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI && subsystem != IMAGE_SUBSYSTEM_WINDOWS_CUI) {
        return Verdict(result, ProgramCheck::kOtherSubsystem);
    }
    if (sections == 0) {
        return Verdict(result, ProgramCheck::kNoSections);
    }
    if (entryAt == 0) {
        return Verdict(result, ProgramCheck::kEntryOutside);
    }
    // At most one section alignment past the end, and no more than the 64 KiB that
    // linkers align to.
    if (imageSize < imageEnd ||
        imageSize - imageEnd > Least(Dword(headers + kSectionAlignment) - 1, 0xFFFF)) {
        return Verdict(result, ProgramCheck::kImageSizeWrong);
    }
    DWORD code[kEntryBytes / 4] = {};
    if (!fileio::ReadAt(file, entryAt, code, sizeof code, &count)) {
        return Unreadable(result);
    }
    return Verdict(result, (code[0] | code[1] | code[2] | code[3]) == 0 ? ProgramCheck::kNoCode
                                                                        : ProgramCheck::kRuns);
}

ProgramHeaders ReadProgramHeaders(const LockedFile& file) {
    if (!file.IsOpen()) {
        ProgramHeaders closed;
        closed.error = ERROR_INVALID_HANDLE;
        return closed;
    }
    return ReadProgramHeaders(file.handle()->file.get(), file.Size());
}
