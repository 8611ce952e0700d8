#include "tests/faults/FullUpdate.h"

#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"
#include "tests/support/PendingUpdate.h"
#include "tests/support/ProgramImage.h"

#include <windows.h>

namespace {

std::string Download(const std::string& file) {
    return "Download\\" + file;
}

} // namespace

std::string Target(std::size_t row) {
    return std::string(kImages[row].folder) + kImages[row].file;
}

std::string FileIn(const FileTree& tree, const std::string& name) {
    const auto found = tree.find(name);
    return found == tree.end() ? std::string() : found->second;
}

FullUpdate::FullUpdate(std::size_t launcherBytes)
    : oldLauncher(ReadTextFile(FromBuildMachine(LANCEUR_OLD_EXE))),
      newLauncher(ReadTextFile(FromBuildMachine(LANCEUR_NEW_EXE))) {
    if (launcherBytes > newLauncher.size()) {
        newLauncher =
            WithPeChecksum(newLauncher + PatternBytes(launcherBytes - newLauncher.size(), 7));
    }
    PendingUpdate layout;
    layout.installedLauncher = oldLauncher;
    layout.downloadedLauncher = newLauncher;
    for (std::size_t row = 0; row < kImageCount; ++row) {
        oldImages[row] = layout.installedImages[row] =
            PatternBytes(3000 + row, 10 + static_cast<unsigned>(row));
        newImages[row] = layout.downloadedImages[row] =
            PatternBytes(2000 + row, 20 + static_cast<unsigned>(row));
    }
    // The product folder before the update, and once it is whole: the new files in place,
    // Download empty, nothing else.
    pending = PendingUpdateTree(layout);
    FileTree whole = pending;
    whole["lanceur.exe"] = newLauncher;
    whole.erase(Download("lanceur.exe"));
    for (std::size_t row = 0; row < kImageCount; ++row) {
        whole[Target(row)] = newImages[row];
        whole.erase(Download(kImages[row].file));
    }
    // The walks read the product folder after every run, as digests.
    pendingDigests = DigestsOf(pending);
    installed = DigestsOf(whole);
    whole["lanceur.exe.verif-failed"] = newLauncher;
    whole["lanceur.exe"] = oldLauncher;
    restored = DigestsOf(whole);
    oldLauncherDigest = Digest(oldLauncher.data(), oldLauncher.size());
    newLauncherDigest = Digest(newLauncher.data(), newLauncher.size());
    for (std::size_t row = 0; row < kImageCount; ++row) {
        oldImageDigests[row] = Digest(oldImages[row].data(), oldImages[row].size());
        newImageDigests[row] = Digest(newImages[row].data(), newImages[row].size());
    }
}

std::string FullUpdate::ProblemsAfterFault(const FileTree& product,
                                           const UpdateResult* result) const {
    std::string problems;
    const std::string launcher = FileIn(product, "lanceur.exe");
    const bool launcherNew = launcher == newLauncherDigest;
    if (!launcherNew && launcher != oldLauncherDigest) {
        problems += "torn launcher " + launcher + "; ";
    }
    if (result != nullptr && (result->status == UpdateStatus::kInstalled) != launcherNew) {
        problems += launcherNew ? "the launcher was replaced, unannounced; "
                                : "announced, but the launcher is the old one; ";
    }
    for (std::size_t row = 0; row < kImageCount; ++row) {
        const std::string image = FileIn(product, Target(row));
        const bool imageNew = image == newImageDigests[row];
        if (!imageNew && image != oldImageDigests[row]) {
            problems += "torn " + Target(row) + " " + image + "; ";
        }
        const ImageStatus status =
            result != nullptr ? result->images[row].status : ImageStatus::kNotLookedAt;
        if ((status == ImageStatus::kInstalled || status == ImageStatus::kDownloadKept) &&
            !imageNew) {
            problems += "said installed, but old: " + Target(row) + "; ";
        }
    }
    return problems;
}

bool FullUpdate::Pending(const FileTree& product) const {
    return product.count(Download("lanceur.exe")) != 0;
}

void Lane::LayOut(const FileTree& files, const FileTree& digests) {
    if (now_ == digests) {
        return;
    }
    // Backwards, a folder's entries come before the folder.
    for (auto entry = now_.rbegin(); entry != now_.rend(); ++entry) {
        if (files.count(entry->first) == 0) {
            const std::string path = path_ + entry->first;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            entry->second == kFolderEntry ? RemoveDirectoryA(path.c_str())
                                          : DeleteFileA(path.c_str());
        }
    }
    for (const auto& entry : files) {
        if (entry.second == kFolderEntry) {
            MakeFolder(path_ + entry.first);
        } else {
            WriteTextFile(path_ + entry.first, entry.second);
        }
    }
    now_ = digests;
}

const FileTree& Lane::Read() {
    now_ = ReadDigestTree(path_);
    return now_;
}

std::vector<std::unique_ptr<Lane>> Lanes(unsigned count) {
    std::vector<std::unique_ptr<Lane>> lanes;
    for (unsigned lane = 0; lane < count; ++lane) {
        lanes.push_back(std::make_unique<Lane>());
    }
    return lanes;
}

UpdateResult RunUpdate(const std::string& folder, Trial trial) {
    KeptFile replaced;
    const UpdateResult result = InstallPriorityUpdate(folder.c_str(), &replaced);
    if (replaced.IsHeld()) {
        if (trial == Trial::kStarted) {
            RemoveReplacedLauncher(replaced);
        } else {
            RestoreReplacedLauncher(folder.c_str(), replaced);
        }
    }
    return result;
}

const FileTree& EndOf(const FullUpdate& update, Trial trial) {
    return trial == Trial::kStarted ? update.installed : update.restored;
}

CleanRun RunClean(Lane& product, const FullUpdate& update, Trial trial) {
    product.LayOut(update.pending, update.pendingDigests);
    faultplan::CountOnly();
    CleanRun run;
    run.result = RunUpdate(product.Path(), trial);
    run.operations = faultplan::Operations();
    run.changes = faultplan::Changes();
    if (run.result.status != UpdateStatus::kInstalled) {
        run.problems += "the clean run did not install the update; ";
    }
    run.problems += TreeDifferences(EndOf(update, trial), product.Read());
    // None would mean that the program's own file layer was linked in, not the tests'.
    if (run.operations.empty() || run.changes.empty()) {
        run.problems += "the file layer told the plan nothing; ";
    }
    return run;
}
