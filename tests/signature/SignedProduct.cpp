#include "tests/signature/SignedProduct.h"

#include "tests/support/Files.h"
#include "tests/support/Paths.h"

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
    product_.reset(new ProductFolder());
    if (!installedStub.empty()) {
        WriteTextFile(Installed(), ReadTextFile(Stub(installedStub)));
    }
    MakeFolder(Folder() + "Download");
    MakeFolder(Folder() + kImages[1].folder);
    if (!downloadStub.empty()) {
        WriteTextFile(Downloaded(), ReadTextFile(Stub(downloadStub)));
    }
    WriteTextFile(DownloadedImage(), "image");
}
