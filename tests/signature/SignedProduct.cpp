#include "tests/signature/SignedProduct.h"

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

void ProductFolder::SetUp() {
    ASSERT_FALSE(StubsFolder().empty()) << "VERIF_SIGNED_STUBS names no folder";
    ASSERT_TRUE(PathExists(Stub("installed-a"))) << Stub("installed-a");
}

void ProductFolder::LayOut(const std::string& installedStub, const std::string& downloadStub) {
    product_.reset(new TempFolder("verif-signature"));
    if (!installedStub.empty()) {
        WriteTextFile(Installed(), ReadTextFile(Stub(installedStub)));
    }
    MakeFolder(Folder() + "Download");
    MakeFolder(Folder() + "htdocs\\_tableaudebord\\images");
    if (!downloadStub.empty()) {
        WriteTextFile(Downloaded(), ReadTextFile(Stub(downloadStub)));
    }
    WriteTextFile(DownloadedImage(), "image");
}
