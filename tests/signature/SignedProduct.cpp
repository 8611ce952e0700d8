#include "tests/signature/SignedProduct.h"

#include <cstdlib>

std::string StubsFolder() {
    const char* folder = std::getenv("VERIF_SIGNED_STUBS");
    if (folder == nullptr || *folder == '\0') {
        return std::string();
    }
    std::string path = folder;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path + "\\";
}

std::string Stub(const std::string& name) {
    return StubsFolder() + name + ".exe";
}

std::vector<std::string> ProductFolder::messages;

int ProductFolder::RecordMessage(const AnsiString& text, TMsgDlgType, TMsgDlgButtons, int) {
    messages.push_back(text.c_str());
    return mrOk;
}

void ProductFolder::SetUp() {
    ASSERT_FALSE(StubsFolder().empty()) << "VERIF_SIGNED_STUBS names no folder";
    ASSERT_TRUE(PathExists(Stub("installed-a"))) << Stub("installed-a");
    previousHandler_ = SetMessageDlgHandler(RecordMessage);
}

void ProductFolder::TearDown() {
    SetMessageDlgHandler(previousHandler_);
    Application->SetExeNameForTesting("");
}

void ProductFolder::LayOut(const std::string& installedStub, const std::string& downloadStub) {
    messages.clear();
    product_.reset(new TempFolder("verif-signature"));
    Application->SetExeNameForTesting(Folder() + "Verif.exe");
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
