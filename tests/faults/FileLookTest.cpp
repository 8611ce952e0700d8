// Whether a file is there, where its attributes cannot be read: a name pending deletion, a
// file that shuts others out or a right that is missing still leaves an entry in its folder,
// and an update whose launcher download reads so is still pending.

#include "platform/FileSystem.h"
#include "tests/faults/FaultPlan.h"
#include "tests/support/Files.h"
#include "tests/support/ProductFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(FileExists, LooksIntoTheFolderWhereAttributesCannotBeRead) {
    const ProductFolder folder;
    ASSERT_TRUE(WriteTextFile(folder / "lanceur.exe", "MZ"));
    ASSERT_TRUE(CreateDirectoryA((folder / "Download").c_str(), nullptr));
    const struct {
        const char* name;
        unsigned long error;
        bool exists;
    } kCases[] = {
        {"lanceur.exe", ERROR_SHARING_VIOLATION, true},
        {"lanceur.exe", ERROR_ACCESS_DENIED, true},
        {"Download", ERROR_ACCESS_DENIED, false},
        {"absent.exe", ERROR_ACCESS_DENIED, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + ", error " + std::to_string(c.error));
        faultplan::FailAt(1, c.error);
        EXPECT_EQ(FileExists((folder / c.name).c_str()), c.exists);
        faultplan::CountOnly();
    }
}

} // namespace
