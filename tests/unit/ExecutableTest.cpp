// What the PE headers of a launcher download say, before it replaces the launcher.

#include "platform/Executable.h"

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

// What the copy and the signature check are handed: the checksum and its place, whether a
// signature is declared, the image version.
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
