/*
 * Builds the product folder that a run of Verif.exe works on and checks its state afterwards. The
 * layout gives each image a text that starts with "new " in Download and "old " in its installed
 * place, and the two checks read those same texts back, so the three functions must change
 * together. The layout installs no launcher of its own: the pending check expects the caller to
 * have put the old one there.
 */
#include "tests/e2e/Product.h"

#include <gtest/gtest.h>

const char kUpdateMessage[] =
    "La mise à jour prioritaire de \"lanceur.exe\" (TABLEAU DE BORD) a été installée avec succès.";

std::string VerifExe() {
    return WindowsPath(VERIF_EXE);
}
std::string OldLauncher() {
    return WindowsPath(LANCEUR_OLD_EXE);
}
std::string NewLauncher() {
    return WindowsPath(LANCEUR_NEW_EXE);
}

ProductFolder::ProductFolder(const std::string& name, std::size_t length)
    : root_("verif-e2e"), path_(root_.Path() + name) {
    // Folders of up to 100 characters: a folder's own name may not pass 255.
    while (path_.size() < length) {
        // One character is kept back for the separator. From 60 characters to 200, rest is 139, so
        // 101 are added; at 161 rest is 38, and 39 more make 200. The closing backslash comes on
        // top.
        const std::size_t rest = length - path_.size() - 1;
        path_ += "\\" + std::string(rest > 100 ? 100 : rest, 'p');
    }
    path_ += "\\";
    MakeFolders(path_);
}

void LayOutUpdate(const ProductFolder& product) {
    ASSERT_TRUE(MakeFolders(product / "Download"));
    ASSERT_TRUE(CopyOneFile(NewLauncher(), product / "Download\\lanceur.exe"));
    for (const auto& image : kImages) {
        // The image's folder must end with a backslash, since the file name is appended directly
        // to it.
        ASSERT_TRUE(MakeFolders(product / image.folder));
        ASSERT_TRUE(
            WriteBytes(product / "Download\\" + image.file, std::string("new ") + image.file));
        ASSERT_TRUE(
            WriteBytes(product / image.folder + image.file, std::string("old ") + image.file));
    }
}

void ExpectUpdateInstalled(const ProductFolder& product) {
    EXPECT_TRUE(SameContents(product / "lanceur.exe", NewLauncher()));
    EXPECT_FALSE(PathFound(product / "Download\\lanceur.exe"));
    for (const auto& image : kImages) {
        SCOPED_TRACE(image.file);
        EXPECT_EQ(ReadBytes(product / image.folder + image.file), std::string("new ") + image.file);
        EXPECT_FALSE(PathFound(product / "Download\\" + image.file));
    }
    EXPECT_TRUE(PathFound(product / "Download"));
}

void ExpectUpdateStillPending(const ProductFolder& product) {
    EXPECT_TRUE(SameContents(product / "lanceur.exe", OldLauncher()));
    EXPECT_TRUE(SameContents(product / "Download\\lanceur.exe", NewLauncher()));
    for (const auto& image : kImages) {
        SCOPED_TRACE(image.file);
        EXPECT_EQ(ReadBytes(product / image.folder + image.file), std::string("old ") + image.file);
        EXPECT_EQ(ReadBytes(product / "Download\\" + image.file), std::string("new ") + image.file);
    }
}
