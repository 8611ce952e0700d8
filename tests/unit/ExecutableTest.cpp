// What the PE headers of a launcher download say, before it replaces the launcher.

#include "platform/Executable.h"

#include "platform/win32/Executable.h"

#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"
#include "tests/support/ProgramImage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string RealProgram() {
    return ReadTextFile(FromBuildMachine(LANCEUR_OLD_EXE));
}

std::string Patched(std::string bytes, std::size_t offset, const char* with) {
    std::memcpy(&bytes[offset], with, std::strlen(with));
    return bytes;
}

std::string CutTo(const std::string& bytes, std::size_t size) {
    return bytes.substr(0, size);
}

bool RunsAmd64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Windows as it answers the questions of the processors it runs programs for, as Microsoft
// documents them: "GetMachineTypeAttributes function" (Windows 11: UserEnabled for each
// machine whose user-mode programs run), "IsWow64Process2 function" (Windows 10 1511 on:
// the native machine; a 32-bit process on ARM64 runs under WOW64, as on x64) and
// "IsWow64Process function" (TRUE for a 32-bit process on any 64-bit Windows).
struct WindowsAnswers {
    bool hasMachineTypeAttributes, hasIsWow64Process2;
    USHORT native;
    bool runsAmd64; // its user-mode programs
};
const WindowsAnswers* g_windows = nullptr;

HRESULT WINAPI FakeMachineTypeAttributes(USHORT machine, int* attributes) {
    const bool runs = machine == g_windows->native ||
                      (machine == IMAGE_FILE_MACHINE_AMD64 && g_windows->runsAmd64) ||
                      machine == IMAGE_FILE_MACHINE_I386;
    *attributes = runs ? 1 : 0;
    return S_OK;
}
BOOL WINAPI FakeIsWow64Process2(HANDLE, USHORT* process, USHORT* native) {
    *native = g_windows->native;
    *process = g_windows->native == IMAGE_FILE_MACHINE_I386 ? IMAGE_FILE_MACHINE_UNKNOWN
                                                            : IMAGE_FILE_MACHINE_I386;
    return TRUE;
}
BOOL WINAPI FakeIsWow64Process(HANDLE, BOOL* wow64) {
    *wow64 = g_windows->native != IMAGE_FILE_MACHINE_I386;
    return TRUE;
}

// A launcher for another processor than this Windows runs is never installed: it would not
// start, and the product would be left without one.
TEST(Runs64BitProgramsFor, AsEachWindowsSays) {
    constexpr USHORT kX86 = IMAGE_FILE_MACHINE_I386, kX64 = IMAGE_FILE_MACHINE_AMD64,
                     kArm64 = IMAGE_FILE_MACHINE_ARM64;
    const struct {
        const char* windows;
        WindowsAnswers answers;
        bool amd64, arm64; // whether it runs programs for each
    } cases[] = {
        {"Windows 7, 32-bit", {false, false, kX86, false}, false, false},
        {"Windows 7, x64", {false, false, kX64, true}, true, false},
        {"Windows 10, 32-bit", {false, true, kX86, false}, false, false},
        {"Windows 10, x64", {false, true, kX64, true}, true, false},
        {"Windows 10 on ARM, which runs no x64 program", {false, true, kArm64, false}, false, true},
        {"Windows 11, x64", {true, true, kX64, true}, true, false},
        {"Windows 11 on ARM, which runs x64 programs", {true, true, kArm64, true}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        g_windows = &c.answers;
        const MachineQueries queries = {
            c.answers.hasMachineTypeAttributes ? FakeMachineTypeAttributes : nullptr,
            c.answers.hasIsWow64Process2 ? FakeIsWow64Process2 : nullptr, FakeIsWow64Process};
        EXPECT_EQ(Runs64BitProgramsFor(kX64, queries), c.amd64);
        EXPECT_EQ(Runs64BitProgramsFor(kArm64, queries), c.arm64);
    }
    g_windows = nullptr;
}

class ReadProgramHeadersTest : public testing::Test {
  protected:
    ProgramHeaders Read(const std::string& bytes) {
        const std::string path = folder_.Path() + "download" + std::to_string(++files_) + ".exe";
        WriteTextFile(path, bytes);
        LockedFile file;
        EXPECT_EQ(file.Open(path.c_str()).status, FileStatus::kDone);
        return ReadProgramHeaders(file);
    }

    TempFolder folder_{"verif-exe"};
    int files_ = 0;
};

// The file's own structure; what a launcher download edited or zeroed does to the installer
// is in its table.
TEST_F(ReadProgramHeadersTest, JudgesADownloadByItsHeaders) {
    const std::string real = RealProgram();
    ASSERT_GT(real.size(), 4096u);
    const std::string whole = ProgramImage({});
    ProgramShape signedShape;
    signedShape.certificateSize = 1500;
    const std::string signedProgram = ProgramImage(signedShape);
    ProgramShape overlayShape;
    overlayShape.overlayBytes = 70000;
    ProgramShape wide;
    wide.is64 = true;
    // The subsystems that CreateProcess starts, and some that it does not.
    const auto forSubsystem = [](unsigned short subsystem) {
        ProgramShape shape;
        shape.subsystem = subsystem;
        return ProgramImage(shape);
    };
    const struct {
        const char* fault; // what a wrong answer would let through, or keep out
        std::string bytes;
        ProgramCheck check;
    } cases[] = {
        {"the real stub launcher is refused", real, ProgramCheck::kRuns},
        {"a 32-bit program is refused", whole, ProgramCheck::kRuns},
        {"a 64-bit program is taken on a Windows that cannot run it, or refused on one that can",
         ProgramImage(wide), RunsAmd64() ? ProgramCheck::kRuns : ProgramCheck::kOtherProcessor},
        {"an overlay after the last section is refused", ProgramImage(overlayShape),
         ProgramCheck::kRuns},
        {"a signed program is refused", signedProgram, ProgramCheck::kRuns},
        {"a console program is refused", forSubsystem(IMAGE_SUBSYSTEM_WINDOWS_CUI),
         ProgramCheck::kRuns},
        {"a native program is installed", forSubsystem(IMAGE_SUBSYSTEM_NATIVE),
         ProgramCheck::kOtherSubsystem},
        {"an EFI application is installed", forSubsystem(IMAGE_SUBSYSTEM_EFI_APPLICATION),
         ProgramCheck::kOtherSubsystem},
        {"an EFI driver is installed", forSubsystem(IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER),
         ProgramCheck::kOtherSubsystem},
        {"a Windows CE program is installed", forSubsystem(IMAGE_SUBSYSTEM_WINDOWS_CE_GUI),
         ProgramCheck::kOtherSubsystem},
        {"the real launcher cut in half is installed", CutTo(real, real.size() / 2),
         ProgramCheck::kCutShort},
        {"a program one byte short of its last section is installed",
         CutTo(whole, whole.size() - 1), ProgramCheck::kCutShort},
        {"a program of headers only is installed", CutTo(whole, 0x200), ProgramCheck::kCutShort},
        {"a program cut inside its certificate table is installed",
         CutTo(signedProgram, signedProgram.size() - 100), ProgramCheck::kCutShort},
        {"an empty download is installed", "", ProgramCheck::kNotAProgram},
        {"two letters make a program", "MZ", ProgramCheck::kNotAProgram},
        {"a web page is installed",
         "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>\r\n",
         ProgramCheck::kNotAProgram},
        {"the PE signature is not checked", Patched(whole, PeHeadersAt(whole), "PX"),
         ProgramCheck::kNotAProgram},
        {"an unknown optional header is taken",
         Patched(whole, PeHeadersAt(whole) + kPeOptionalHeader, "\x07\x01"),
         ProgramCheck::kNotAProgram},
        {"a DOS header pointing past the end is followed", CutTo(whole, PeHeadersAt(whole)),
         ProgramCheck::kNotAProgram},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(Read(c.bytes).check, c.check);
    }
}

// A 32-bit image made here with one optional header field, or one field of its first
// section (the code, where the entry lies), set; size bytes of value.
std::string WithField(std::string image, std::size_t offset, std::size_t size, DWORD value) {
    std::memcpy(&image[PeHeadersAt(image) + offset], &value, size);
    return image;
}
constexpr std::size_t Optional(std::size_t field) {
    return kPeOptionalHeader + field;
}
constexpr std::size_t FirstSection(std::size_t field) {
    return kPeOptionalHeader + sizeof(IMAGE_OPTIONAL_HEADER32) + field;
}
constexpr std::size_t SecondSection(std::size_t field) {
    return FirstSection(sizeof(IMAGE_SECTION_HEADER) + field);
}

// Where the check and Windows' loader must agree, each case judged by the "PE Format"
// document (Microsoft Learn) or by what the loader documents beside it; made from the
// image that ProgramImage lays out: two sections of 4 KiB, the first the code at 0x1000,
// file alignment 512, section alignment 4 KiB.
TEST_F(ReadProgramHeadersTest, AgreesWithTheLoader) {
    const std::string whole = ProgramImage({});
    const DWORD readCode = IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_READ;
    const DWORD nxCompatible = IMAGE_DLLCHARACTERISTICS_NX_COMPAT;
    const auto characteristics = offsetof(IMAGE_SECTION_HEADER, Characteristics);
    const auto dllCharacteristics = Optional(offsetof(IMAGE_OPTIONAL_HEADER32, DllCharacteristics));
    const auto fileAlignment = Optional(offsetof(IMAGE_OPTIONAL_HEADER32, FileAlignment));
    const auto sectionAlignment = Optional(offsetof(IMAGE_OPTIONAL_HEADER32, SectionAlignment));
    const auto subsystemVersion =
        Optional(offsetof(IMAGE_OPTIONAL_HEADER32, MajorSubsystemVersion));
    const auto address = offsetof(IMAGE_SECTION_HEADER, VirtualAddress);
    const auto rawAt = offsetof(IMAGE_SECTION_HEADER, PointerToRawData);
    const auto virtualSize = offsetof(IMAGE_SECTION_HEADER, Misc.VirtualSize);
    const auto clr = Optional(offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                              IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR * sizeof(IMAGE_DATA_DIRECTORY));
    // Low alignment (512), the sections' data at their own addresses: the headers up to
    // 0x200, the code at 0x200, the data at 0x1200, the image 0x2200 long.
    std::string flat =
        WithField(WithField(whole, sectionAlignment, 4, 0x200), kPeEntryPoint, 4, 0x200);
    flat = WithField(WithField(flat, FirstSection(address), 4, 0x200), SecondSection(address), 4,
                     0x1200);
    flat = WithField(flat, kPeSizeOfImage, 4, 0x2200);
    ProgramShape many;
    many.sections = 100;
    many.sectionBytes = 512;
    ProgramShape signedShape;
    signedShape.certificateSize = 1500;
    const struct {
        const char* fault; // what a wrong answer would let through, or keep out
        std::string bytes;
        ProgramCheck check;
    } cases[] = {
        // IMAGE_SCN_MEM_EXECUTE and IMAGE_SCN_MEM_READ: the first instruction is fetched from
        // the entry's section; with NX (every 64-bit program, and a 32-bit one marked
        // IMAGE_DLLCHARACTERISTICS_NX_COMPAT) only an executable one can be run.
        {"an entry that can be neither read nor executed is installed",
         WithField(whole, FirstSection(characteristics), 4, IMAGE_SCN_CNT_CODE),
         ProgramCheck::kEntryNotCode},
        {"a read-only entry under NX is installed",
         WithField(WithField(whole, FirstSection(characteristics), 4, readCode), dllCharacteristics,
                   2, nxCompatible),
         ProgramCheck::kEntryNotCode},
        {"a read-only entry without NX is refused",
         WithField(whole, FirstSection(characteristics), 4, readCode), ProgramCheck::kRuns},
        // FileAlignment: "a power of 2"; SectionAlignment: "must be greater than or equal to
        // FileAlignment"; below the page size "FileAlignment must match SectionAlignment",
        // and such an image is mapped as the file lies.
        {"a section alignment below the file alignment is installed",
         WithField(whole, sectionAlignment, 4, 0x100), ProgramCheck::kLayoutWrong},
        {"a file alignment of 0 is installed", WithField(whole, fileAlignment, 4, 0),
         ProgramCheck::kLayoutWrong},
        {"a file alignment that is no power of 2 is installed",
         WithField(whole, fileAlignment, 4, 0x300), ProgramCheck::kLayoutWrong},
        {"a low-alignment image whose data lie elsewhere than its addresses is installed",
         WithField(whole, sectionAlignment, 4, 0x200), ProgramCheck::kLayoutWrong},
        {"a low-alignment image mapped as it lies is refused", flat, ProgramCheck::kRuns},
        // SizeOfImage: "a multiple of SectionAlignment", which the loader rounds it up to;
        // more than the sections need is mapped, 2 GiB fits in no process.
        {"a SizeOfImage larger than the sections need is refused",
         WithField(whole, kPeSizeOfImage, 4, 0x10000), ProgramCheck::kRuns},
        {"a SizeOfImage that rounds up to the sections' end is refused",
         WithField(whole, kPeSizeOfImage, 4, 0x2F00), ProgramCheck::kRuns},
        {"a SizeOfImage of 2 GiB is installed",
         WithField(WithField(whole, SecondSection(virtualSize), 4, 0x7FFFD000), kPeSizeOfImage, 4,
                   0x80000000),
         ProgramCheck::kImageSizeWrong},
        // MajorSubsystemVersion: Windows starts nothing below 3.10, nor what needs a later
        // Windows.
        {"a subsystem version of 3.0 is installed", WithField(whole, subsystemVersion, 4, 3),
         ProgramCheck::kOtherWindows},
        {"a subsystem version of 99.0 is installed", WithField(whole, subsystemVersion, 4, 99),
         ProgramCheck::kOtherWindows},
        {"a subsystem version of 3.10 is refused",
         WithField(whole, subsystemVersion, 4, 3 | 10 << 16), ProgramCheck::kRuns},
        {"a subsystem version of 6.0 is refused", WithField(whole, subsystemVersion, 4, 6),
         ProgramCheck::kRuns},
        // IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY: "Code Integrity checks are enforced".
        {"forced integrity without a signature is installed",
         WithField(whole, dllCharacteristics, 2, IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY),
         ProgramCheck::kNeedsSignature},
        {"forced integrity with a signature, for the signature check, is refused",
         WithField(ProgramImage(signedShape), dllCharacteristics, 2,
                   IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY),
         ProgramCheck::kRuns},
        // The loader maps VirtualSize of a section's raw data, zeros beyond it.
        {"an entry in raw data past the mapped size is installed",
         WithField(WithField(whole, FirstSection(virtualSize), 4, 0x100), kPeEntryPoint, 4, 0x1200),
         ProgramCheck::kEntryOutside},
        // The CLR header (the COM descriptor directory): the loader starts a .NET program
        // through the runtime, whatever its entry.
        {"a .NET program without an entry of its own is refused",
         WithField(WithField(WithField(whole, kPeEntryPoint, 4, 0), clr, 4, 0x2000), clr + 4, 4,
                   72),
         ProgramCheck::kRuns},
        {"a program without an entry and without a CLR header is taken",
         WithField(whole, kPeEntryPoint, 4, 0), ProgramCheck::kEntryOutside},
        // NumberOfSections: Windows before Vista takes 96, later ones more.
        {"a program of 100 sections is refused where Windows takes them", ProgramImage(many),
         ProgramCheck::kRuns},
        // PointerToRawData 0 is a place in the file, not "no entry".
        {"code whose data start at the file's first byte is refused",
         WithField(whole, FirstSection(rawAt), 4, 0), ProgramCheck::kRuns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(Read(c.bytes).check, c.check);
    }
}

// What the copy and the signature check are handed: the checksum and its place, whether a
// signature is declared, the image version, where the section that ends the file begins.
TEST_F(ReadProgramHeadersTest, TellsWhatTheCopyAndTheSignatureCheckNeed) {
    const std::string real = RealProgram();
    const std::size_t checksumAt = PeHeadersAt(real) + kPeChecksum;
    DWORD declared = 0;
    std::memcpy(&declared, &real[checksumAt], sizeof declared);
    ASSERT_NE(declared, 0u) << "the stub's link writes no checksum: nothing is shown";
    const ProgramHeaders headers = Read(real);
    EXPECT_EQ(headers.checksum, declared);
    EXPECT_EQ(headers.checksumAt, checksumAt);
    EXPECT_FALSE(headers.signatureEmbedded);
    EXPECT_EQ(headers.imageVersion, 0u);
    // The stub's last section in the table is its last in the file.
    IMAGE_SECTION_HEADER last = {};
    WORD sections = 0;
    std::memcpy(&sections, &real[PeHeadersAt(real) + kPeSections], sizeof sections);
    WORD optionalSize = 0;
    std::memcpy(&optionalSize, &real[PeHeadersAt(real) + kPeOptionalHeaderSize],
                sizeof optionalSize);
    std::memcpy(
        &last,
        &real[PeHeadersAt(real) + kPeOptionalHeader + optionalSize + (sections - 1u) * sizeof last],
        sizeof last);
    EXPECT_EQ(headers.lastSectionAt, last.PointerToRawData);

    ProgramShape signedShape;
    signedShape.certificateSize = 1500;
    EXPECT_TRUE(Read(ProgramImage(signedShape)).signatureEmbedded);
    EXPECT_EQ(Read(WithImageVersion(real, 0x00070002)).imageVersion, 0x00070002u);
}

// The check and the publisher check read through the same handle as the copy.
TEST_F(ReadProgramHeadersTest, LeavesTheCopyToStartAtTheFirstByte) {
    const std::string program = ProgramImage({});
    WriteTextFile(folder_.Path() + "download.exe", program);
    LockedFile download;
    ASSERT_EQ(download.Open((folder_.Path() + "download.exe").c_str()).status, FileStatus::kDone);
    ASSERT_EQ(ReadProgramHeaders(download).check, ProgramCheck::kRuns);

    EXPECT_EQ(CopyFileOver(download, (folder_.Path() + "lanceur.exe").c_str(),
                           (folder_.Path() + "lanceur.exe.tmp").c_str())
                  .status,
              FileStatus::kDone);
    EXPECT_EQ(ReadTextFile(folder_.Path() + "lanceur.exe"), program);
}

} // namespace
