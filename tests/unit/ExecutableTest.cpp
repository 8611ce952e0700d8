// The check that a launcher download is a whole program before it replaces the launcher.

#include "platform/Executable.h"

#include "tests/support/FileTree.h"
#include "tests/support/ProgramImage.h"
#include "tests/support/TempFolder.h"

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

struct ExecutableCase {
    const char* fault; // what a wrong answer would let through, or keep out
    std::string bytes;
    bool complete;
};

TEST(IsCompleteExecutable, JudgesADownloadByItsHeaders) {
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
    const ExecutableCase cases[] = {
        {"the real stub launcher is refused", real, true},
        {"a 32-bit program is refused", whole, true},
        {"a 64-bit program is refused", ProgramImage(wide), true},
        {"an overlay after the last section is refused", ProgramImage(overlayShape), true},
        {"a signed program is refused", signedProgram, true},
        {"the real launcher cut in half is installed", CutTo(real, real.size() / 2), false},
        {"a program one byte short of its last section is installed",
         CutTo(whole, whole.size() - 1), false},
        {"a program of headers only is installed", CutTo(whole, 0x200), false},
        {"a program cut inside its certificate table is installed",
         CutTo(signedProgram, signedProgram.size() - 100), false},
        {"an empty download is installed", "", false},
        {"two letters make a program", "MZ", false},
        {"a web page is installed",
         "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>\r\n", false},
        {"the PE signature is not checked", Patched(whole, 0x80, "PX"), false},
        {"an unknown optional header is taken", Patched(whole, 0x80 + 24, "\x07\x01"), false},
        {"a DOS header pointing past the end is followed", CutTo(whole, 0x80), false},
    };
    TempFolder folder("verif-exe");
    int index = 0;
    for (const ExecutableCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string path = folder.Path() + "download" + std::to_string(++index) + ".exe";
        WriteTextFile(path, c.bytes);
        LockedFile file;
        ASSERT_EQ(file.Open(path.c_str()).status, FileStatus::kDone);
        EXPECT_EQ(IsCompleteExecutable(file), c.complete);
    }
}

// The check and the publisher check read through the same handle as the copy.
TEST(IsCompleteExecutable, LeavesTheCopyToStartAtTheFirstByte) {
    TempFolder folder("verif-exe");
    const std::string program = ProgramImage({});
    WriteTextFile(folder.Path() + "download.exe", program);
    LockedFile download;
    ASSERT_EQ(download.Open((folder.Path() + "download.exe").c_str()).status, FileStatus::kDone);
    ASSERT_TRUE(IsCompleteExecutable(download));

    EXPECT_EQ(CopyFileOver(download, (folder.Path() + "lanceur.exe").c_str()).status,
              FileStatus::kDone);
    EXPECT_EQ(ReadTextFile(folder.Path() + "lanceur.exe"), program);
}

} // namespace
