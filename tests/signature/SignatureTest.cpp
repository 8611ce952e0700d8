// Publisher continuity: a downloaded launcher replaces a signed one only when the installed
// launcher's publisher signed it; a signed download is installed only when intact.

#include "platform/Signature.h"
#include "product/ProductRules.h"
#include "tests/signature/SignedProduct.h"
#include "tests/support/Files.h"
#include "tests/support/Paths.h"
#include "tests/support/Printers.h"
#include "update/PriorityUpdate.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct ContinuityCase {
    const char* installed; // stub laid out as the installed launcher, "" for none
    const char* download;
    UpdateStatus status;
    const char* fault; // what a wrong answer would mean
};

constexpr UpdateStatus kInstalls = UpdateStatus::kInstalled;
constexpr UpdateStatus kOther = UpdateStatus::kOtherPublisher;
constexpr UpdateStatus kInvalid = UpdateStatus::kSignatureInvalid;

const ContinuityCase kContinuityCases[] = {
    {"", "download-a", kInstalls, "a missing launcher is taken for a signed one"},
    {"installed-unsigned", "download-unsigned", kInstalls, "an unsigned product stops updating"},
    {"installed-unsigned", "download-a", kInstalls, "an unsigned product refuses a signed update"},
    {"installed-unsigned", "download-b", kInstalls, "an unsigned product refuses a signed update"},
    {"installed-unsigned", "download-a-altered", kInvalid,
     "a signed download's digest is not checked while the launcher is unsigned"},
    {"", "download-a-altered", kInvalid,
     "a signed download's digest is not checked while there is no launcher"},
    {"installed-a", "download-a", kInstalls, "the publisher's own update is refused"},
    {"installed-a", "download-unsigned", kOther, "an unsigned download replaces a signed launcher"},
    {"installed-a", "download-b", kOther, "another publisher's download is installed"},
    {"installed-a", "download-a-altered", kInvalid, "the download's digest is not checked"},
    {"installed-a", "download-lookalike", kOther,
     "only the common name, or the issuer, of the signers is compared"},
    {"installed-a-altered", "download-a", kInstalls,
     "a damaged installed launcher refuses its own publisher's repair"},
    {"installed-a-altered", "download-b", kOther,
     "damage to the installed launcher's signature lets any publisher in"},
    {"installed-a-altered", "download-unsigned", kOther,
     "damage to the installed launcher's signature lets unsigned code in"},
    {"installed-a-unreadable", "download-unsigned", kOther,
     "an unreadable installed signature counts as none"},
    {"installed-a-unreadable", "download-a", UpdateStatus::kLauncherUnreadable,
     "a publisher is guessed for an installed signature that names none"},
};

TEST_F(SignedProductTest, InstallsOnlyWhatTheInstalledPublisherSigned) {
    for (const ContinuityCase& c : kContinuityCases) {
        SCOPED_TRACE(std::string(c.installed) + " <- " + c.download + ": " + c.fault);
        LayOut(c.installed, c.download);
        const std::string installedBefore = ReadTextFile(Installed());
        const std::string download = ReadTextFile(Downloaded());

        const UpdateResult result = InstallPriorityUpdate(Folder().c_str());

        EXPECT_EQ(result.status, c.status);
        if (c.status == kInstalls) {
            EXPECT_EQ(ReadTextFile(Installed()), download);
            EXPECT_FALSE(PathExists(Downloaded()));
            EXPECT_TRUE(PathExists(InstalledImage()));
        } else {
            EXPECT_EQ(ReadTextFile(Installed()), installedBefore);
            EXPECT_EQ(ReadTextFile(Downloaded()), download);
            EXPECT_TRUE(PathExists(DownloadedImage()));
            EXPECT_FALSE(PathExists(InstalledImage()));
        }
    }
}

// A download that is the signed installed launcher under a second name is installed
// already: the publisher's check, which opens the installed file by its path, would find
// it held as the download and call it unreadable at every start.
TEST_F(SignedProductTest, DownloadThatIsTheSignedLauncherIsAlreadyInstalled) {
    LayOut("installed-a", "");
    ASSERT_TRUE(MakeHardLink(Downloaded(), Installed()));

    EXPECT_EQ(InstallPriorityUpdate(Folder().c_str()).status, UpdateStatus::kAlreadyInstalled);
    EXPECT_FALSE(PathExists(Downloaded()));
    EXPECT_EQ(ReadTextFile(Installed()), ReadTextFile(Stub("installed-a")));
}

// The check alone, on files the installer never hands over (it first refuses a download
// that is not a whole program), and on files that are not programs at all.
TEST_F(SignedProductTest, ChecksFilesTheInstallerNeverHandsOver) {
    LayOut("installed-a", "");
    const std::string notAProgram = Folder() + "Download\\readme.txt";
    WriteTextFile(notAProgram, "MZ but nothing more");
    // The installer never hands over the installed file itself: a copy stands for it.
    const std::string ownCopy = Folder() + "Download\\lanceur.exe";
    ASSERT_TRUE(CopyOneFile(Installed(), ownCopy));
    const struct {
        std::string installed;
        std::string candidate;
        bool candidateSigned; // as its headers say
        PublisherCheck check;
        const char* fault;
    } cases[] = {
        {Installed(), notAProgram, false, PublisherCheck::kOtherPublisher,
         "a file that is no program passes"},
        {Installed(), notAProgram, true, PublisherCheck::kSignatureInvalid,
         "a signature that does not parse passes"},
        {Installed(), ownCopy, true, PublisherCheck::kAccepted,
         "the installed launcher is not its own publisher's"},
        {notAProgram, Stub("download-unsigned"), false, PublisherCheck::kAccepted,
         "an installed file that is no program is taken for a signed one"},
        {StubsFolder() + "no-such-folder\\lanceur.exe", Stub("download-b"), true,
         PublisherCheck::kAccepted, "a launcher missing with its folder is taken for a signed one"},
        {Folder() + "Download", Stub("download-b"), true, PublisherCheck::kAccepted,
         "a folder in the launcher's place is taken for an unreadable launcher"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed + " <- " + c.candidate + ": " + c.fault);
        LockedFile candidate;
        ASSERT_EQ(candidate.Open(c.candidate.c_str()).status, FileStatus::kDone);
        EXPECT_EQ(
            CheckPublisher(c.installed.c_str(), candidate, c.candidateSigned, SamePublisher).check,
            c.check);
    }
}

// Wine's WinVerifyTrust gives none of the results of Windows' Authenticode policy (it
// accepts an untrusted root), so each result is handed to the verdict here.
TEST(SignatureVerdict, AnUnsignedLauncherTakesAnyIntactSignatureASignedOneATrustedOne) {
    constexpr PublisherCheck kAccepted = PublisherCheck::kAccepted;
    constexpr PublisherCheck kRefused = PublisherCheck::kSignerRefused;
    constexpr PublisherCheck kInvalid = PublisherCheck::kSignatureInvalid;
    const struct {
        long result;
        PublisherCheck unsignedLauncher; // no publisher to hold the download to
        PublisherCheck signedLauncher;
        const char* fault;
    } cases[] = {
        {ERROR_SUCCESS, kAccepted, kAccepted, "a trusted signature is refused"},
        {CERT_E_UNTRUSTEDROOT, kAccepted, kRefused,
         "a self-signed launcher never replaces an unsigned one, or an untrusted one a signed one"},
        {CERT_E_UNTRUSTEDTESTROOT, kAccepted, kRefused, "a test root is trusted, or refused alone"},
        {CERT_E_CHAINING, kAccepted, kRefused, "a missing chain refuses an intact file"},
        {CERT_E_EXPIRED, kAccepted, kRefused,
         "a lapsed certificate without a timestamp refuses an intact file"},
        {CERT_E_REVOKED, kRefused, kRefused, "a revoked certificate is installed"},
        {CRYPT_E_REVOKED, kRefused, kRefused, "a revoked certificate is installed"},
        {TRUST_E_EXPLICIT_DISTRUST, kRefused, kRefused, "a distrusted certificate is installed"},
        {TRUST_E_BAD_DIGEST, kInvalid, kInvalid, "a file changed after signing is installed"},
        {TRUST_E_NOSIGNATURE, kInvalid, kInvalid, "a signature that does not parse passes"},
        {TRUST_E_SUBJECT_FORM_UNKNOWN, kInvalid, kInvalid, "a file no provider reads passes"},
        {TRUST_E_NO_SIGNER_CERT, kInvalid, kInvalid, "a signature without its signer passes"},
        {TRUST_E_CERT_SIGNATURE, kInvalid, kInvalid, "a forged certificate passes"},
        {CRYPT_E_ASN1_BADTAG, kInvalid, kInvalid, "a damaged signature passes"},
        {0x12345678, kInvalid, kInvalid, "a result nobody knows passes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(SignatureVerdict(c.result, false), c.unsignedLauncher);
        EXPECT_EQ(SignatureVerdict(c.result, true), c.signedLauncher);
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
    const PublisherResult result =
        CheckPublisher(Installed().c_str(), candidate, true, SamePublisher);
    CloseHandle(held);
    EXPECT_EQ(result.check, PublisherCheck::kInstalledUnreadable)
        << "a launcher nobody may read is taken for an unsigned one";
    EXPECT_EQ(result.error, static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
}

} // namespace
