// Publisher continuity: a downloaded launcher replaces a signed one only when the installed
// launcher's publisher signed it.

#include "platform/Signature.h"
#include "tests/signature/SignedProduct.h"
#include "tests/support/Printers.h"
#include "update/PriorityUpdate.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct ContinuityCase {
    const char* installed; // stub laid out as the installed launcher, "" for none
    const char* download;
    bool installs;
    const char* fault; // what a wrong answer would mean
};

const ContinuityCase kContinuityCases[] = {
    {"", "download-a", true, "a missing launcher is taken for a signed one"},
    {"installed-unsigned", "download-unsigned", true, "an unsigned product stops updating"},
    {"installed-unsigned", "download-a", true, "an unsigned product refuses a signed update"},
    {"installed-unsigned", "download-b", true, "an unsigned product refuses a signed update"},
    {"installed-a", "download-a", true, "the publisher's own update is refused"},
    {"installed-a", "download-unsigned", false, "an unsigned download replaces a signed launcher"},
    {"installed-a", "download-b", false, "another publisher's download is installed"},
    {"installed-a", "download-a-altered", false, "the download's digest is not checked"},
    {"installed-a", "download-lookalike", false,
     "only the common name, or the issuer, of the signers is compared"},
    {"installed-a-altered", "download-a", true,
     "a damaged installed launcher refuses its own publisher's repair"},
    {"installed-a-altered", "download-b", false,
     "damage to the installed launcher's signature lets any publisher in"},
    {"installed-a-altered", "download-unsigned", false,
     "damage to the installed launcher's signature lets unsigned code in"},
    {"installed-a-unreadable", "download-unsigned", false,
     "an unreadable installed signature counts as none"},
    {"installed-a-unreadable", "download-a", false,
     "a publisher is guessed for an installed signature that names none"},
};

TEST_F(SignedProductTest, InstallsOnlyWhatTheInstalledPublisherSigned) {
    for (const ContinuityCase& c : kContinuityCases) {
        SCOPED_TRACE(std::string(c.installed) + " <- " + c.download + ": " + c.fault);
        LayOut(c.installed, c.download);
        const std::string installedBefore = ReadTextFile(Installed());
        const std::string download = ReadTextFile(Downloaded());

        const UpdateResult result = InstallPriorityUpdate(Folder().c_str());

        if (c.installs) {
            EXPECT_EQ(result.status, UpdateStatus::kInstalled);
            EXPECT_EQ(ReadTextFile(Installed()), download);
            EXPECT_FALSE(PathExists(Downloaded()));
            EXPECT_TRUE(PathExists(InstalledImage()));
        } else {
            EXPECT_EQ(result.status, UpdateStatus::kOtherPublisher);
            EXPECT_EQ(ReadTextFile(Installed()), installedBefore);
            EXPECT_EQ(ReadTextFile(Downloaded()), download);
            EXPECT_TRUE(PathExists(DownloadedImage()));
            EXPECT_FALSE(PathExists(InstalledImage()));
        }
    }
}

// The check alone, on files the installer never hands over (it first refuses a download
// that is not a whole program), and on files that are not programs at all.
TEST_F(SignedProductTest, ChecksFilesTheInstallerNeverHandsOver) {
    LayOut("installed-a", "");
    const std::string notAProgram = Folder() + "Download\\readme.txt";
    WriteTextFile(notAProgram, "MZ but nothing more");
    const struct {
        std::string installed;
        std::string candidate;
        bool accepted;
        const char* fault;
    } cases[] = {
        {Installed(), notAProgram, false, "a file that is no program passes"},
        {Installed(), Installed(), true, "the installed launcher is not its own publisher's"},
        {notAProgram, Stub("download-unsigned"), true,
         "an installed file that is no program is taken for a signed one"},
        {StubsFolder() + "no-such-folder\\lanceur.exe", Stub("download-b"), true,
         "a launcher missing with its folder is taken for a signed one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed + " <- " + c.candidate + ": " + c.fault);
        LockedFile candidate;
        ASSERT_EQ(candidate.Open(c.candidate.c_str()).status, FileStatus::kDone);
        EXPECT_EQ(SignedByInstalledPublisher(c.installed.c_str(), candidate), c.accepted);
    }
}

// A launcher that is there but cannot be read may well be signed: its publisher is unknown,
// not absent.
TEST_F(SignedProductTest, RefusesWhileTheInstalledLauncherCannotBeRead) {
    LayOut("installed-a", "download-b");
    HANDLE held = CreateFileA(Installed().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    LockedFile candidate;
    ASSERT_EQ(candidate.Open(Downloaded().c_str()).status, FileStatus::kDone);
    const bool accepted = SignedByInstalledPublisher(Installed().c_str(), candidate);
    CloseHandle(held);
    EXPECT_FALSE(accepted) << "a launcher nobody may read is taken for an unsigned one";
}

} // namespace
