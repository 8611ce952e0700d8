#pragma once

// The stub launchers that make-signed-stubs.sh signed, and a product folder to lay them out
// in. A and the lookalike share their issuer and common name and differ in the organisation
// only; B is another publisher.

#include "tests/support/ProductFolder.h"
#include "tests/support/UpdateImages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The folder named by VERIF_SIGNED_STUBS, as a Windows path ending with '\'; empty when
// the variable is not set.
std::string StubsFolder();

// The path of a stub by its name in make-signed-stubs.sh, without ".exe".
std::string Stub(const std::string& name);

// A product folder laid out afresh for each case.
class SignedProductTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Lays out a fresh product: installedStub as lanceur.exe, downloadStub as
    // Download\lanceur.exe (either left out when empty), and one image beside the download.
    void LayOut(const std::string& installedStub, const std::string& downloadStub);

    std::string Folder() const { return product_->Path(); }
    std::string Installed() const { return Folder() + "lanceur.exe"; }
    std::string Downloaded() const { return Folder() + "Download\\lanceur.exe"; }
    std::string DownloadedImage() const { return Folder() + "Download\\" + kImages[1].file; }
    std::string InstalledImage() const { return Folder() + kImages[1].folder + kImages[1].file; }

  private:
    std::unique_ptr<ProductFolder> product_;
};
