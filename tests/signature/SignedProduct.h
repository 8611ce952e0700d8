#pragma once

// The stub launchers that make-signed-stubs.sh signed, and a product folder to lay them out
// in. A and the lookalike share their issuer and common name and differ in the organisation
// only; B is another publisher.

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The folder named by VERIF_SIGNED_STUBS, as a Windows path ending with '\'; empty when
// the variable is not set.
std::string StubsFolder();

// The path of a stub by its name in make-signed-stubs.sh, without ".exe".
std::string Stub(const std::string& name);

// A product folder around a fake Verif.exe, with the dialogs recorded instead of shown.
class ProductFolder : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Lays out a fresh product: installedStub as lanceur.exe, downloadStub as
    // Download\lanceur.exe (either left out when empty), one image beside the download and
    // the image's destination folder.
    void LayOut(const std::string& installedStub, const std::string& downloadStub);

    std::string Folder() const { return product_->Path(); }
    std::string Installed() const { return Folder() + "lanceur.exe"; }
    std::string Downloaded() const { return Folder() + "Download\\lanceur.exe"; }
    std::string DownloadedImage() const { return Folder() + "Download\\vantorelle_fond1.jpg"; }
    std::string InstalledImage() const {
        return Folder() + "htdocs\\_tableaudebord\\images\\vantorelle_fond1.jpg";
    }

    // The texts of the dialogs shown since the last LayOut.
    static std::vector<std::string> messages;

  private:
    static int RecordMessage(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                             int helpContext);

    std::unique_ptr<TempFolder> product_;
    MessageDlgHandler previousHandler_ = nullptr;
};
