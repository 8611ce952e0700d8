/*
 * Turns the results of the file layer and the publisher check into the update's own statuses, and
 * those statuses into lines for support. The mapping functions are switches that keep no state,
 * and a result they do not single out ends in a failure or a refusal, not in success. The texts
 * sit in constant tables, built and checked at compile time and indexed by the status's number, so
 * the order of the rows must follow the order of the enums. LogUpdate reads these tables once a
 * run has its UpdateResult: one line for the run, then one per image where a launcher is in place.
 */
#include "update/Statuses.h"

#include "product/ProductRules.h"

#include <array>
#include <cstddef>

UpdateStatus LauncherStatusOf(const FileResult& copy) {
    switch (copy.status) {
    case FileStatus::kDone:
        return UpdateStatus::kInstalled;
    // Whether the bytes matched or both names led to one file, the launcher in place is already
    // the downloaded one, so the two results need no telling apart here.
    case FileStatus::kUnchanged:
    case FileStatus::kSameFile:
        return UpdateStatus::kAlreadyInstalled;
    case FileStatus::kRefused: // by the body check, the launcher copy's only observer
        return UpdateStatus::kEndsInZeros;
    case FileStatus::kReadOnly:
        return UpdateStatus::kLauncherReadOnly;
    case FileStatus::kInUse:
        return UpdateStatus::kLauncherInUse;
    case FileStatus::kFolderInTheWay:
        return UpdateStatus::kFolderInTheWay;
    case FileStatus::kNotKept:
        return UpdateStatus::kNotKept;
    // A missing file has no status of its own for the launcher, while ImageStatusOf turns the same
    // result into kNoFolder. Only the status is returned: the caller has to carry the Win32 error
    // into the UpdateResult itself.
    case FileStatus::kBeingWritten:
    case FileStatus::kMissing:
    case FileStatus::kFailed:
        break;
    }
    return UpdateStatus::kCopyFailed;
}

// Accepted maps to kInstalled, which here says only that this check refuses nothing; whether the
// launcher was replaced is for the copy's result and the other overload to say. Any value not
// singled out ends as kOtherPublisher, so an unexpected one refuses the download.
UpdateStatus LauncherStatusOf(const PublisherResult& publisher) {
    switch (publisher.check) {
    case PublisherCheck::kAccepted:
        return UpdateStatus::kInstalled;
    case PublisherCheck::kInstalledUnreadable:
        return UpdateStatus::kLauncherUnreadable;
    case PublisherCheck::kTrustUnavailable:
        return UpdateStatus::kTrustUnavailable;
    case PublisherCheck::kSignatureInvalid:
        return UpdateStatus::kSignatureInvalid;
    case PublisherCheck::kSignerRefused:
        return UpdateStatus::kSignerRefused;
    case PublisherCheck::kOtherPublisher:
        break;
    }
    return UpdateStatus::kOtherPublisher;
}

// Covers only what a copy can tell. kNotLookedAt, kDownloadKept, kNotDownloaded and kEmptyDownload
// are never returned here and have to be set by whoever handles the download before or after its
// copy.
ImageStatus ImageStatusOf(const FileResult& copy) {
    switch (copy.status) {
    case FileStatus::kDone:
    case FileStatus::kUnchanged:
        return ImageStatus::kInstalled;
    // Kept apart from kUnchanged, unlike for the launcher, because the support line for an image
    // says that its download was a second name.
    case FileStatus::kSameFile:
        return ImageStatus::kSecondName;
    case FileStatus::kFolderInTheWay:
        return ImageStatus::kFolderInTheWay;
    case FileStatus::kReadOnly:
        return ImageStatus::kTargetReadOnly;
    case FileStatus::kInUse:
        return ImageStatus::kTargetInUse;
    // The choice matters to IsDoneWith: kNoFolder ends the matter for this image, while the
    // kCopyFailed below keeps the update pending.
    case FileStatus::kMissing:
        return ImageStatus::kNoFolder;
    case FileStatus::kBeingWritten:
    case FileStatus::kRefused:
    case FileStatus::kNotKept:
    case FileStatus::kFailed:
        break;
    }
    return ImageStatus::kCopyFailed;
}

// Lists every ImageStatus and has no default, so a compiler that warns of unhandled enumerators
// points here when one is added. One left out would count as not done and keep the update pending.
bool IsDoneWith(ImageStatus status) {
    switch (status) {
    case ImageStatus::kInstalled:
    case ImageStatus::kSecondName:
    case ImageStatus::kNotDownloaded:
    case ImageStatus::kEmptyDownload:
    case ImageStatus::kTargetReadOnly:
    case ImageStatus::kNoFolder:
    case ImageStatus::kFolderInTheWay:
        return true;
    // These can change by the next run: a target in use may be closed, and a kept download may
    // then be removable. kNotLookedAt is also the default of an ImageResult, so an image nobody
    // handled is not taken for finished.
    case ImageStatus::kNotLookedAt:
    case ImageStatus::kDownloadKept:
    case ImageStatus::kTargetInUse:
    case ImageStatus::kCopyFailed:
        break;
    }
    return false;
}

namespace {

// A status and what it says; the rows of a table, one per status in the enum's order.
template <class Status, class Words> struct Row {
    Status status;
    Words words;
};

// True when row i of rows is status number i, for every row, and the last row is last:
// then a status is its own row's index. A status added without its row fails to build, so
// long as the enum's last stays last.
template <class Status, class Words, std::size_t N>
constexpr bool OneRowPerStatus(const Row<Status, Words> (&rows)[N], Status last) {
    // With kProductBusy (3) put in row 2, for example, 3 != 2 makes this false and the build
    // stops.
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(rows[i].status) != i) {
            return false;
        }
    }
    // Catches a row missing at the end, which the loop cannot see. UpdateStatus has 21 values, so
    // kInstalled is 20 and N must be 21.
    return static_cast<std::size_t>(last) == N - 1;
}

// The words of rows by status. Only these reach the program: the statuses in the rows are
// there to be checked.
template <class Status, class Words, std::size_t N>
constexpr std::array<Words, N> WordsOf(const Row<Status, Words> (&rows)[N]) {
    // Initialised because constexpr functions before C++20 may not leave a local variable
    // uninitialised.
    std::array<Words, N> words = {};
    for (std::size_t i = 0; i < N; ++i) {
        words[i] = rows[i].words;
    }
    return words;
}

// What a status says of the run: nothing to do, left for a later run, the download refused,
// or the launcher in place, after which each image says what became of it.
enum class Kind : unsigned char { kNothingToDo, kLater, kRefused, kInstalled };

// The kind does two jobs in LogUpdate: it picks the word before the text, and it decides whether
// the image lines follow.
struct UpdateWords {
    Kind kind;
    const char* text; // after "update: " and the kind's own word
};

constexpr Row<UpdateStatus, UpdateWords> kUpdateRows[] = {
    {UpdateStatus::kFolderUnknown, {Kind::kNothingToDo, "product folder unknown"}},
    {UpdateStatus::kNothingPending, {Kind::kNothingToDo, "nothing pending"}},
    {UpdateStatus::kLeftForLaterRun, {Kind::kLater, "a download is being written"}},
    {UpdateStatus::kProductBusy, {Kind::kLater, "another run kept the folder"}},
    {UpdateStatus::kDownloadUnreadable, {Kind::kRefused, "download unreadable"}},
    {UpdateStatus::kNotAProgram, {Kind::kRefused, "not a program for here: "}}, // and why
    {UpdateStatus::kThisProgram, {Kind::kRefused, "it is this program"}},
    {UpdateStatus::kEndsInZeros, {Kind::kRefused, "ends in zeros"}},
    {UpdateStatus::kSignatureInvalid, {Kind::kRefused, "its signature does not match the file"}},
    {UpdateStatus::kSignerRefused, {Kind::kRefused, "its signer is not trusted"}},
    {UpdateStatus::kLauncherUnreadable, {Kind::kRefused, "launcher unreadable"}},
    {UpdateStatus::kTrustUnavailable, {Kind::kRefused, "no trust library"}},
    {UpdateStatus::kOtherPublisher, {Kind::kRefused, "another publisher"}},
    {UpdateStatus::kLauncherReadOnly, {Kind::kRefused, "launcher read-only"}},
    {UpdateStatus::kLauncherInUse, {Kind::kRefused, "launcher in use"}},
    {UpdateStatus::kFolderInTheWay, {Kind::kRefused, "a folder in the way"}},
    {UpdateStatus::kDidNotStart, {Kind::kRefused, "it did not start here"}},
    {UpdateStatus::kNotKept, {Kind::kRefused, "launcher not kept"}},
    {UpdateStatus::kCopyFailed, {Kind::kRefused, "copy failed"}},
    {UpdateStatus::kAlreadyInstalled, {Kind::kInstalled, "launcher already installed"}},
    {UpdateStatus::kInstalled, {Kind::kInstalled, "launcher installed"}},
};
// WordsFor indexes without a bounds check and relies on this. A status added after kInstalled must
// be named here as the last.
static_assert(OneRowPerStatus(kUpdateRows, UpdateStatus::kInstalled), "one row per status");
constexpr auto kUpdateWords = WordsOf(kUpdateRows);

// Why a download is not a program for here, after "not a program for here: ". The checks
// that refuse nothing are never said.
constexpr Row<ProgramCheck, const char*> kProgramRows[] = {
    {ProgramCheck::kRuns, "?"},
    {ProgramCheck::kUnreadable, "?"},
    {ProgramCheck::kNotAProgram, "no PE headers"},
    {ProgramCheck::kCutShort, "cut short"},
    {ProgramCheck::kNotAnExecutable, "not an executable"},
    {ProgramCheck::kOtherProcessor, "another processor"},
    {ProgramCheck::kOtherSubsystem, "another subsystem"},
    {ProgramCheck::kOtherWindows, "another Windows"},
    {ProgramCheck::kNeedsSignature, "needs a signature"},
    {ProgramCheck::kNoSections, "no sections"},
    {ProgramCheck::kTooManySections, "too many sections"},
    {ProgramCheck::kLayoutWrong, "layout not mapped"},
    {ProgramCheck::kEntryOutside, "entry outside the sections"},
    {ProgramCheck::kEntryNotCode, "entry not executable"},
    {ProgramCheck::kImageSizeWrong, "image size wrong"},
    {ProgramCheck::kNoCode, "no code at the entry"},
};
static_assert(OneRowPerStatus(kProgramRows, ProgramCheck::kNoCode), "one row per check");
constexpr auto kProgramWords = WordsOf(kProgramRows);

// What became of an image, after its name.
constexpr Row<ImageStatus, const char*> kImageRows[] = {
    {ImageStatus::kNotLookedAt, ": not looked at"},
    {ImageStatus::kInstalled, ": installed"},
    {ImageStatus::kSecondName, ": already installed, the download was a second name of it"},
    {ImageStatus::kDownloadKept, ": installed, download kept"},
    {ImageStatus::kNotDownloaded, ": not downloaded"},
    {ImageStatus::kEmptyDownload, ": skipped, empty"},
    {ImageStatus::kTargetReadOnly, ": skipped, target read-only"},
    {ImageStatus::kTargetInUse, ": skipped, target in use"},
    {ImageStatus::kNoFolder, ": skipped, no folder"},
    {ImageStatus::kFolderInTheWay, ": skipped, a folder in the way"},
    {ImageStatus::kCopyFailed, ": skipped, copy failed"},
};
static_assert(OneRowPerStatus(kImageRows, ImageStatus::kCopyFailed), "one row per status");
constexpr auto kImageWords = WordsOf(kImageRows);

const char* WordOf(Kind kind) {
    switch (kind) {
    case Kind::kLater:
        return "later, ";
    case Kind::kRefused:
        return "refused, ";
    case Kind::kNothingToDo:
    case Kind::kInstalled:
        break;
    }
    return "";
}

// The reference points into a constant table and stays valid for the whole run. The status must be
// a declared enumerator, as a cast from any other number could index past the end.
template <class Status, class Words, std::size_t N>
const Words& WordsFor(const std::array<Words, N>& words, Status status) {
    return words[static_cast<std::size_t>(status)];
}

} // namespace

void LogUpdate(const UpdateResult& result) {
    const UpdateWords& words = WordsFor(kUpdateWords, result.status);
    // Starts from a Utf8String because two C strings cannot be joined with +. A launcher in use
    // gives "update: refused, launcher in use".
    Utf8String line = Utf8String("update: ") + WordOf(words.kind) + words.text;
    // This status's text ends in a colon and a space, so the reason completes it: "update:
    // refused, not a program for here: cut short". For other statuses the program field is not
    // read.
    if (result.status == UpdateStatus::kNotAProgram) {
        line += WordsFor(kProgramWords, result.program);
    }
    DebugLog(line, result.error);
    // kAlreadyInstalled is of this kind too, so a run that only finishes the images still reports
    // each of them.
    if (words.kind != Kind::kInstalled) {
        return;
    }
    // One index serves both arrays: images[row] belongs to the file named in
    // AssetUpdateTable[row], and each line carries that image's own error, not the run's.
    for (std::size_t row = 0; row < AssetUpdateCount; ++row) {
        const ImageResult& image = result.images[row];
        DebugLog(Utf8String("update: ") + AssetUpdateTable[row].fileName +
                     WordsFor(kImageWords, image.status),
                 image.error);
    }
}
