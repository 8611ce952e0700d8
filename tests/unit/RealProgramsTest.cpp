// Real Windows files, none built here, each offered as the launcher download and judged as
// Windows judges them: a program that CreateProcess starts is installed, anything else is
// refused. Wine's own PE folder holds both kinds, written by another linker than ours and
// edited after the link.

#include "update/PriorityUpdate.h"

#include "platform/Executable.h"
#include "platform/FileSystem.h"
#include "tests/support/Files.h"
#include "tests/support/Paths.h"
#include "tests/support/PendingUpdate.h"
#include "tests/support/ProductFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The names of the files in folder, in the order found.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found = {};
    HANDLE find = FindFirstFileA((folder + "*.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

std::string ExtensionOf(const std::string& name) {
    std::string extension = name.substr(name.find_last_of('.') + 1);
    for (char& letter : extension) {
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    }
    return extension;
}

// Whether Windows starts name as a program. Wine's kernel image keeps the extension of a
// program, but its link marks it a DLL, and CreateProcess refuses a DLL.
bool WindowsStarts(const std::string& name) {
    const std::string extension = ExtensionOf(name);
    return (extension == "exe" || extension == "com") && _stricmp(name.c_str(), "ntoskrnl.exe");
}

// The headers are judged where the files lie; only what they pass is copied as the
// download, for the installer to check its body and install it.
TEST(RealPrograms, InstallsEveryProgramThatWindowsStartsAndNothingElse) {
    const std::string folder = FromBuildMachine(WINE_PE_FOLDER "/");
    const std::vector<std::string> names = FilesIn(folder);
    ASSERT_GT(names.size(), 100u) << "no PE files in " << folder;
    const std::string launcher = ReadTextFile(FromBuildMachine(LANCEUR_OLD_EXE));
    ProductFolder product;
    int programs = 0, others = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const bool starts = WindowsStarts(name);
        (starts ? programs : others) += 1;
        LockedFile file;
        ASSERT_EQ(file.Open((folder + name).c_str()).status, FileStatus::kDone);
        const ProgramCheck check = ReadProgramHeaders(file).check;
        if (check != ProgramCheck::kRuns) {
            EXPECT_FALSE(starts) << "refused: program check " << static_cast<int>(check);
            continue;
        }
        PendingUpdate update;
        update.installedLauncher = launcher;
        update.downloadedLauncher = ReadTextFile(folder + name);
        ASSERT_TRUE(LayOutPendingUpdate(product.Path(), update));

        const UpdateResult result = InstallPriorityUpdate(product.Path().c_str());

        EXPECT_EQ(result.status, starts ? UpdateStatus::kInstalled : UpdateStatus::kNotAProgram)
            << "status " << static_cast<int>(result.status);
        EXPECT_EQ(SameContents(folder + name, product / "lanceur.exe"), starts);
    }
    std::printf("%d programs installed, %d other files refused\n", programs, others);
}

} // namespace
