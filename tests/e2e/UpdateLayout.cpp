/*
 * Builds the files an update starts from and checks the two states a run can leave: installed or
 * still pending. An image's content is "old " or "new " before its file name, so the text alone
 * shows which copy lies where. Both checks rely on LayOutUpdate having written those texts.
 */
#include "tests/e2e/UpdateLayout.h"

#include "tests/support/Files.h"
#include "tests/support/Paths.h"
#include "tests/support/PendingUpdate.h"

#include <gtest/gtest.h>

const char kUpdateMessage[] =
    "La mise à jour prioritaire de \"lanceur.exe\" (TABLEAU DE BORD) a été installée avec succès.";

std::string VerifExe() {
    return FromBuildMachine(VERIF_EXE);
}
std::string OldLauncher() {
    return FromBuildMachine(LANCEUR_OLD_EXE);
}
std::string NewLauncher() {
    return FromBuildMachine(LANCEUR_NEW_EXE);
}

void LayOutUpdate(const ProductFolder& product) {
    PendingUpdate update;
    update.downloadedLauncher = ReadTextFile(NewLauncher());
    for (std::size_t row = 0; row < std::size(kImages); ++row) {
        update.installedImages[row] = std::string("old ") + kImages[row].file;
        update.downloadedImages[row] = std::string("new ") + kImages[row].file;
    }
    // A failed assertion leaves only this function; the calling test goes on unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(LayOutPendingUpdate(product.Path(), update));
}

void ExpectUpdateInstalled(const ProductFolder& product, const std::string& newLauncher) {
    EXPECT_TRUE(SameContents(product / "lanceur.exe", newLauncher));
    EXPECT_FALSE(PathExists(product / "Download\\lanceur.exe"));
    for (const auto& image : kImages) {
        SCOPED_TRACE(image.file);
        // The / binds before the +, so the file name is appended to the joined path and
        // image.folder must end with a backslash.
        EXPECT_EQ(ReadTextFile(product / image.folder + image.file),
                  std::string("new ") + image.file);
        EXPECT_FALSE(PathExists(product / "Download\\" + image.file));
    }
    EXPECT_TRUE(PathExists(product / "Download"));
}

// Checks both sides, so an update that went in only partly fails here too.
void ExpectUpdateStillPending(const ProductFolder& product) {
    EXPECT_TRUE(SameContents(product / "lanceur.exe", OldLauncher()));
    EXPECT_TRUE(SameContents(product / "Download\\lanceur.exe", NewLauncher()));
    for (const auto& image : kImages) {
        SCOPED_TRACE(image.file);
        EXPECT_EQ(ReadTextFile(product / image.folder + image.file),
                  std::string("old ") + image.file);
        EXPECT_EQ(ReadTextFile(product / "Download\\" + image.file),
                  std::string("new ") + image.file);
    }
}
