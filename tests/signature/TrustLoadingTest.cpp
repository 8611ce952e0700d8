// When and from where the update check loads wintrust.dll and crypt32.dll. Each process
// can tell only once: Wine keeps both loaded after the first check.

#include "platform/Signature.h"
#include "product/ProductRules.h"
#include "tests/signature/SignedProduct.h"
#include "tests/support/Printers.h"
#include "update/PriorityUpdate.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool TrustLibraryLoaded() {
    return GetModuleHandleA("wintrust.dll") != nullptr ||
           GetModuleHandleA("crypt32.dll") != nullptr;
}

// Every run of Verif.exe passes through the installer, so only a run with a signature to
// check should pay for loading the trust libraries.
TEST_F(SignedProductTest, LoadsNoTrustLibraryWithoutACheck) {
    ASSERT_FALSE(TrustLibraryLoaded()) << "loaded before the installer ran: nothing can be told";
    const struct {
        const char* installed;
        const char* download;
        bool withDownloadFolder;
    } cases[] = {
        {"installed-a", "", false},
        {"installed-a", "", true},
        {"installed-unsigned", "download-unsigned", true},
        {"installed-a", "download-unsigned", true},
        {"", "download-unsigned", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " <- " + c.download +
                     (c.withDownloadFolder ? "" : ", no Download folder"));
        LayOut(c.installed, c.download);
        if (!c.withDownloadFolder) {
            RemoveTree(Folder() + "Download");
        }
        InstallPriorityUpdate(Folder().c_str());
        EXPECT_FALSE(TrustLibraryLoaded());
    }
}

// Run by signature_loading_tests_planted_dlls from the folder where the build planted a
// wintrust.dll and a crypt32.dll of its own, Wine told to prefer them to its built-in ones.
TEST_F(SignedProductTest, IgnoresTrustLibrariesPlantedBesideTheProgram) {
    if (std::getenv("VERIF_PLANTED_DLLS") == nullptr) {
        GTEST_SKIP() << "runs from the folder with the planted DLLs";
    }
    for (const char* name : {"wintrust.dll", "crypt32.dll"}) {
        HMODULE module = LoadLibraryA(name);
        ASSERT_NE(module, nullptr) << name;
        const bool planted = GetProcAddress(module, "PlantedMarker") != nullptr;
        FreeLibrary(module);
        ASSERT_TRUE(planted) << "a plain load does not take the planted " << name
                             << ": the test proves nothing";
    }
    LockedFile a, b;
    ASSERT_EQ(a.Open(Stub("download-a").c_str()).status, FileStatus::kDone);
    ASSERT_EQ(b.Open(Stub("download-b").c_str()).status, FileStatus::kDone);
    EXPECT_EQ(CheckPublisher(Stub("installed-a").c_str(), a, true, SamePublisher).check,
              PublisherCheck::kAccepted);
    EXPECT_EQ(CheckPublisher(Stub("installed-a").c_str(), b, true, SamePublisher).check,
              PublisherCheck::kOtherPublisher);
}

} // namespace
