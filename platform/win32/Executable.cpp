#include "platform/Executable.h"

#include "platform/win32/Executable.h"
#include "platform/win32/LockedFileHandle.h"

#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// The most sections that the loader of Windows before Vista takes; later ones take any
// count the file header can hold.
constexpr WORD kMostSectionsBeforeVista = 96;
// A low-alignment image, whose sections are aligned below the page size, is mapped as one
// flat copy of the file.
constexpr DWORD kPageSize = 0x1000;
// The bytes looked at where the program starts: an entry of that many zeros is no code.
constexpr DWORD kEntryBytes = 16;

// The PE headers from the PE signature on, in either form. Both forms of the optional
// header agree up to the subsystem, so that those fields are read from the 32-bit form's;
// they differ from there on, and in where the data directories start.
union NtHeaders {
    IMAGE_NT_HEADERS32 h32;
    IMAGE_NT_HEADERS64 h64;
};
constexpr DWORD kOptionalHeader = offsetof(IMAGE_NT_HEADERS32, OptionalHeader);
static_assert(offsetof(IMAGE_NT_HEADERS64, OptionalHeader) == kOptionalHeader &&
                  offsetof(IMAGE_OPTIONAL_HEADER64, Subsystem) ==
                      offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem) &&
                  offsetof(IMAGE_OPTIONAL_HEADER64, DllCharacteristics) ==
                      offsetof(IMAGE_OPTIONAL_HEADER32, DllCharacteristics),
              "the two forms share their first fields");

// Offsets in a PE file are 32-bit: a larger file is as good as one of 4 GiB for them.
bool Inside(DWORD offset, DWORD size, DWORD fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

DWORD Least(DWORD a, DWORD b) {
    return a < b ? a : b;
}

// A 32-bit program runs on every Windows, a 64-bit one where Windows runs that machine's.
bool RunsHere(WORD machine, bool is64) {
    if (machine == IMAGE_FILE_MACHINE_I386) {
        return !is64;
    }
    return is64 && Runs64BitProgramsFor(machine, SystemMachineQueries());
}

// The running Windows' version, major << 16 | minor, as its kernel tells it: GetVersionEx
// tells a program without a manifest 6.2 from Windows 8.1 on. All ones when unknown, so
// that no version is taken for too new.
DWORD WindowsVersion() {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (rtlGetVersion == nullptr || rtlGetVersion(&version) != 0) {
        return 0xFFFFFFFF;
    }
    return version.dwMajorVersion << 16 | version.dwMinorVersion;
}

bool IsPowerOfTwo(DWORD value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// value rounded up to a multiple of alignment, which is not 0. A 32-bit remainder keeps
// the runtime's 64-bit division out of the exe.
unsigned long long RoundedUp(DWORD value, DWORD alignment) {
    const DWORD rest = value % alignment;
    return rest == 0 ? value : static_cast<unsigned long long>(value) + (alignment - rest);
}

ProgramHeaders Verdict(ProgramHeaders& headers, ProgramCheck check) {
    headers.check = check;
    return headers;
}

ProgramHeaders Unreadable(ProgramHeaders& headers) {
    headers.error = GetLastError();
    return Verdict(headers, ProgramCheck::kUnreadable);
}

// Where the last byte of bytes (size of them, from offset on) that is not zero ends; before
// when all are zeros. The look goes back from the end and stops at the first such byte.
unsigned long long LastByteEnd(const unsigned char* bytes, DWORD size, unsigned long long offset,
                               unsigned long long before) {
    while (size != 0 && bytes[size - 1] == 0) {
        --size;
    }
    return size != 0 ? offset + size : before;
}

// One's complement addition: a carry out of the top comes back in at the bottom. Sums of
// 32-bit words so kept agree with the PE checksum's sum of 16-bit words, once folded.
DWORD AddAround(DWORD sum, DWORD value) {
    sum += value;
    return sum < value ? sum + 1 : sum;
}

// The one's complement sum of bytes taken as little-endian words, a last short word with
// zeros after it, as though the first byte lay at offset in the file. The carries gather in
// the top half of a 64-bit sum, which a copy buffer's words cannot overflow, and come back
// in once at the end.
DWORD WordSum(const unsigned char* bytes, DWORD size, unsigned long long offset) {
    unsigned long long sum = 0;
    DWORD at = 0;
    for (; size - at >= 4; at += 4) {
        DWORD word = 0;
        std::memcpy(&word, bytes + at, sizeof word);
        sum += word;
    }
    if (at < size) {
        DWORD word = 0;
        std::memcpy(&word, bytes + at, size - at);
        sum += word;
    }
    const DWORD folded = AddAround(static_cast<DWORD>(sum), static_cast<DWORD>(sum >> 32));
    // A byte 1 to 3 places further on counts 8 to 24 bits further left, which in a one's
    // complement sum is a rotation.
    const int shift = static_cast<int>(offset & 3) * 8;
    return shift == 0 ? folded : folded << shift | folded >> (32 - shift);
}

// The PE checksum of a file of size bytes whose words add up to sum.
unsigned long PeChecksumOf(DWORD sum, unsigned long long size) {
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<unsigned long>(sum + size);
}

} // namespace

MachineQueries SystemMachineQueries() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32");
    // By way of void (*)(): GetProcAddress's own type matches no real signature.
    return {reinterpret_cast<decltype(MachineQueries::machineTypeAttributes)>(
                reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetMachineTypeAttributes"))),
            reinterpret_cast<decltype(MachineQueries::isWow64Process2)>(
                reinterpret_cast<void (*)()>(GetProcAddress(kernel, "IsWow64Process2"))),
            IsWow64Process};
}

// Windows 11 says outright which machines' programs it runs, an ARM64 one AMD64's among
// them ("GetMachineTypeAttributes function", UserEnabled). Windows 10 from 1511 on runs
// its native machine's, and on ARM64 no AMD64 program ("IsWow64Process2 function").
// Before it, only an x64 Windows runs 64-bit programs, and there this 32-bit process runs
// under WOW64 ("IsWow64Process function").
bool Runs64BitProgramsFor(WORD machine, const MachineQueries& queries) {
    constexpr int kUserEnabled = 1;
    int attributes = 0;
    if (queries.machineTypeAttributes != nullptr) {
        return SUCCEEDED(queries.machineTypeAttributes(machine, &attributes)) &&
               (attributes & kUserEnabled) != 0;
    }
    USHORT process = 0, native = IMAGE_FILE_MACHINE_AMD64;
    BOOL wow64 = FALSE;
    const bool answered =
        queries.isWow64Process2 != nullptr
            ? queries.isWow64Process2(GetCurrentProcess(), &process, &native) != FALSE
            : queries.isWow64Process(GetCurrentProcess(), &wow64) && wow64;
    return answered && native == machine;
}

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
    NtHeaders nt = {};
    const DWORD ntHeaders = static_cast<DWORD>(dos.e_lfanew);
    if (!fileio::ReadAt(file, ntHeaders, &nt, sizeof nt, &count)) {
        return Unreadable(result);
    }
    const IMAGE_FILE_HEADER& fileHeader = nt.h32.FileHeader;
    const IMAGE_OPTIONAL_HEADER32& optional = nt.h32.OptionalHeader; // up to the subsystem
    const bool is64 = optional.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    const DWORD directoriesAt = is64 ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                     : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
    const DWORD declared = fileHeader.SizeOfOptionalHeader;
    if (nt.h32.Signature != IMAGE_NT_SIGNATURE ||
        (optional.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && !is64) || declared < directoriesAt ||
        count < kOptionalHeader + directoriesAt) {
        return Verdict(result, ProgramCheck::kNotAProgram);
    }
    result.checksum = optional.CheckSum;
    result.checksumAt = ntHeaders + kOptionalHeader + offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum);
    result.imageVersion =
        static_cast<DWORD>(optional.MajorImageVersion) | optional.MinorImageVersion << 16;
    // Only the directories that the count names, the optional header holds and were read.
    const DWORD named =
        is64 ? nt.h64.OptionalHeader.NumberOfRvaAndSizes : optional.NumberOfRvaAndSizes;
    const IMAGE_DATA_DIRECTORY* const directory =
        is64 ? nt.h64.OptionalHeader.DataDirectory : optional.DataDirectory;
    const DWORD directories =
        Least(Least(named, IMAGE_NUMBEROF_DIRECTORY_ENTRIES),
              Least(declared - directoriesAt, count - kOptionalHeader - directoriesAt) /
                  sizeof(IMAGE_DATA_DIRECTORY));
    DWORD certificatesAt = 0, certificatesSize = 0;
    if (directories > IMAGE_DIRECTORY_ENTRY_SECURITY) {
        // Unlike the others, this directory's address is an offset in the file.
        certificatesAt = directory[IMAGE_DIRECTORY_ENTRY_SECURITY].VirtualAddress;
        certificatesSize = directory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size;
    }
    result.signatureEmbedded = certificatesSize != 0;
    // A .NET program starts through the runtime, which its CLR header names: a 64-bit one
    // has no entry point of its own.
    const bool managed = directories > IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR &&
                         directory[IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR].Size != 0;

    // Everything the headers declare must be in the file: a download cut short is not.
    const DWORD sectionTable = ntHeaders + kOptionalHeader + declared;
    const WORD sections = fileHeader.NumberOfSections;
    const DWORD tableSize = sections * sizeof(IMAGE_SECTION_HEADER);
    if (ntHeaders > fileSize || !Inside(0, optional.SizeOfHeaders, fileSize) ||
        !Inside(sectionTable, tableSize, fileSize) ||
        (result.signatureEmbedded && !Inside(certificatesAt, certificatesSize, fileSize))) {
        return Verdict(result, ProgramCheck::kCutShort);
    }
    // The table goes on the heap: on the stack, even 96 entries would take a page.
    const std::unique_ptr<IMAGE_SECTION_HEADER[]> table(new IMAGE_SECTION_HEADER[sections]);
    if (!fileio::ReadAt(file, sectionTable, table.get(), tableSize, &count)) {
        return Unreadable(result);
    }
    if (count < tableSize) {
        return Verdict(result, ProgramCheck::kCutShort);
    }
    const DWORD entryPoint = optional.AddressOfEntryPoint;
    const DWORD fileAlignment = optional.FileAlignment;
    const DWORD sectionAlignment = optional.SectionAlignment;
    const bool flat = sectionAlignment < kPageSize;
    DWORD imageEnd = 0, entryAt = 0, entrySection = 0, rawEnd = 0;
    bool entryFound = false, mappedAsFile = true;
    for (WORD section = 0; section < sections; ++section) {
        const IMAGE_SECTION_HEADER& header = table[section];
        const DWORD address = header.VirtualAddress, raw = header.SizeOfRawData;
        if (raw != 0 && !Inside(header.PointerToRawData, raw, fileSize)) {
            return Verdict(result, ProgramCheck::kCutShort);
        }
        if (raw != 0 && header.PointerToRawData + raw >= rawEnd) {
            rawEnd = header.PointerToRawData + raw;
            result.lastSectionAt = header.PointerToRawData;
        }
        // The loader maps a section's virtual size, its raw size where none is given, and
        // of its raw data only what that size holds.
        const DWORD mapped = header.Misc.VirtualSize != 0 ? header.Misc.VirtualSize : raw;
        const DWORD end = address + mapped;
        imageEnd = end < address ? 0xFFFFFFFF : end > imageEnd ? end : imageEnd;
        if (entryPoint - address < Least(raw, mapped)) {
            entryAt = header.PointerToRawData + (entryPoint - address);
            entrySection = header.Characteristics;
            entryFound = true;
        }
        mappedAsFile = mappedAsFile && (raw == 0 || header.PointerToRawData == address);
    }

    // What the loader of this Windows would refuse, or start only to crash.
    const WORD characteristics = fileHeader.Characteristics;
    const DWORD imageSize = optional.SizeOfImage;
    if ((characteristics & (IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_DLL)) !=
        IMAGE_FILE_EXECUTABLE_IMAGE) {
        return Verdict(result, ProgramCheck::kNotAnExecutable);
    }
    if (!RunsHere(fileHeader.Machine, is64)) {
        return Verdict(result, ProgramCheck::kOtherProcessor);
    }
    // CreateProcess starts these two; an EFI application or a native program needs
    // another loader.
    const WORD subsystem = optional.Subsystem;
    if (subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI && subsystem != IMAGE_SUBSYSTEM_WINDOWS_CUI) {
        return Verdict(result, ProgramCheck::kOtherSubsystem);
    }
    // Windows starts no program made for a later Windows, nor one below Windows NT 3.10.
    const DWORD version =
        static_cast<DWORD>(optional.MajorSubsystemVersion) << 16 | optional.MinorSubsystemVersion;
    if (version < 0x3000A || version > WindowsVersion()) {
        return Verdict(result, ProgramCheck::kOtherWindows);
    }
    // Code integrity refuses such a program unless a signature vouches for it, which the
    // signature check then verifies.
    if ((optional.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY) != 0 &&
        !result.signatureEmbedded) {
        return Verdict(result, ProgramCheck::kNeedsSignature);
    }
    if (sections == 0) {
        return Verdict(result, ProgramCheck::kNoSections);
    }
    if (sections > kMostSectionsBeforeVista && WindowsVersion() < 0x60000) {
        return Verdict(result, ProgramCheck::kTooManySections);
    }
    // "PE Format": FileAlignment is a power of 2 and SectionAlignment at least as large;
    // below the page size the two are equal, and the loader maps the file as it lies, so
    // each section's data must lie at its own address.
    if (!IsPowerOfTwo(fileAlignment) || sectionAlignment < fileAlignment ||
        (flat && (fileAlignment != sectionAlignment || !mappedAsFile))) {
        return Verdict(result, ProgramCheck::kLayoutWrong);
    }
    if (!entryFound && !(managed && entryPoint == 0)) {
        return Verdict(result, ProgramCheck::kEntryOutside);
    }
    // The first instruction faults where the entry's section can be neither executed nor
    // read, and where it can only be read while NX holds: for every 64-bit program, and for
    // a 32-bit one that declares itself compatible.
    const bool nx = is64 || (optional.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) != 0;
    if (entryFound && (entrySection & IMAGE_SCN_MEM_EXECUTE) == 0 &&
        ((entrySection & IMAGE_SCN_MEM_READ) == 0 || nx)) {
        return Verdict(result, ProgramCheck::kEntryNotCode);
    }
    // The loader rounds SizeOfImage up to the section alignment, and maps whatever it says
    // beyond the last section; an image of 2 GiB or more fits in no process.
    if (RoundedUp(imageSize, sectionAlignment) < RoundedUp(imageEnd, sectionAlignment) ||
        imageSize >= 0x80000000) {
        return Verdict(result, ProgramCheck::kImageSizeWrong);
    }
    if (!entryFound) {
        return Verdict(result, ProgramCheck::kRuns);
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

ProgramBodyCheck::ProgramBodyCheck(const ProgramHeaders& headers, bool whole)
    : CopyObserver{[](CopyObserver& self, unsigned long long offset, const unsigned char* bytes,
                      unsigned long size) {
                       static_cast<ProgramBodyCheck&>(self).Copied(offset, bytes, size);
                   },
                   [](const CopyObserver& self) {
                       return static_cast<const ProgramBodyCheck&>(self).Accepts();
                   }},
      whole_(whole), summed_(!whole && headers.checksum != 0), checksum_(headers.checksum),
      checksumAt_(headers.checksumAt), lastSectionAt_(headers.lastSectionAt) {}

void ProgramBodyCheck::Copied(unsigned long long offset, const unsigned char* bytes,
                              unsigned long size) {
    lastByteEnd_ = LastByteEnd(bytes, size, offset, lastByteEnd_);
    size_ = offset + size;
    if (!summed_) {
        return;
    }
    // The checksum's own bytes count as zeros; headers lie in the first read.
    if (offset == 0 && size >= 4 && checksumAt_ <= size - 4) {
        const DWORD at = static_cast<DWORD>(checksumAt_);
        sum_ = AddAround(sum_, WordSum(bytes, at, 0));
        sum_ = AddAround(sum_, WordSum(bytes + at + 4, size - at - 4, at + 4));
        return;
    }
    sum_ = AddAround(sum_, WordSum(bytes, size, offset));
}

bool ProgramBodyCheck::Accepts() const {
    // Only a checksum that matches, or a signature, shows a program whole whose last section
    // is all zeros.
    return whole_ || size_ - lastByteEnd_ < kZeroTail || lastByteEnd_ > lastSectionAt_ ||
           (summed_ && PeChecksumOf(sum_, size_) == checksum_);
}
