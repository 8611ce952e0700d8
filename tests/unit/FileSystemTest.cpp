#include "platform/FileSystem.h"

#include "tests/support/Printers.h"

#include <gtest/gtest.h>

TEST(ExtractFilePath, KeepsUpToLastSeparatorOrDrive) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\Program Files\\Produit\\Verif.exe", "C:\\Program Files\\Produit\\"},
        {"C:Verif.exe", "C:"},
        {"Verif.exe", ""},
        {"C:\\", "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    }
}
