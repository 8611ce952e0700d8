/*
 * Finds the signed stubs through an environment variable and copies their bytes into a new product
 * folder at each layout, so the tests never change the stubs themselves.
 */
#include "tests/signature/SignedProduct.h"

#include "tests/support/Files.h"
#include "tests/support/Paths.h"
#include "tests/support/PendingUpdate.h"

#include <cstdlib>

std::string StubsFolder() {
    const char* folder = std::getenv("VERIF_SIGNED_STUBS");
    if (folder == nullptr || *folder == '\0') {
        return std::string();
    }
    return FromBuildMachine(folder) + "\\";
}

std::string Stub(const std::string& name) {
    return StubsFolder() + name + ".exe";
}

void SignedProductTest::SetUp() {
    ASSERT_FALSE(StubsFolder().empty()) << "VERIF_SIGNED_STUBS names no folder";
    ASSERT_TRUE(PathExists(Stub("installed-a"))) << Stub("installed-a");
}

void SignedProductTest::LayOut(const std::string& installedStub, const std::string& downloadStub) {
    // Folder() and the paths built on it dereference product_, so they need this call first.
    product_.reset(new ProductFolder());
    PendingUpdate update;
    if (!installedStub.empty()) {
        update.installedLauncher = ReadTextFile(Stub(installedStub));
    }
    if (!downloadStub.empty()) {
        update.downloadedLauncher = ReadTextFile(Stub(downloadStub));
    }
    // Row 1 is the one DownloadedImage() and InstalledImage() name.
    update.downloadedImages[1] = "image";
    ASSERT_TRUE(LayOutPendingUpdate(Folder(), update));
}
