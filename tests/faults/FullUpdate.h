#pragma once

// The update that the fault walks install, and the product folders they install it in.

#include "platform/win32/FileIo.h"
#include "tests/faults/FaultPlan.h"
#include "tests/support/FileTree.h"
#include "tests/support/ProductFolder.h"
#include "tests/support/UpdateImages.h"
#include "update/PriorityUpdate.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

constexpr std::size_t kImageCount = std::size(kImages);

// Where image row goes, relative to the product folder.
std::string Target(std::size_t row);

// A file's bytes, empty when the tree has no such file.
std::string FileIn(const FileTree& tree, const std::string& name);

// A full update: the old stub launcher and older images installed, the new launcher (padded
// after its last section to a chosen size: it stays a whole program) and four new images
// downloaded.
struct FullUpdate {
    explicit FullUpdate(std::size_t launcherBytes);

    // What is wrong with the targets that a run which failed or was cut short left in
    // product (as digests): each must be wholly old or wholly new, and a result, where there
    // is one, must say what happened.
    std::string ProblemsAfterFault(const FileTree& product, const UpdateResult* result) const;

    // True while product holds the launcher's download, which keeps the update pending.
    bool Pending(const FileTree& product) const;

    std::string oldLauncher, newLauncher;
    std::string oldImages[kImageCount], newImages[kImageCount];
    // The product folder before the update, and once it is whole: the new files in place,
    // Download empty, nothing else.
    FileTree pending;
    // As digests; restored: installed, but with the old launcher put back and the new one
    // remembered as the launcher that did not start.
    FileTree pendingDigests, installed, restored;
    std::string oldLauncherDigest, newLauncherDigest;
    std::string oldImageDigests[kImageCount], newImageDigests[kImageCount];
};

// The launcher downloads of the walks: each ends at another place of the copy's last buffer.
// They are the stub launcher padded, so they must be larger than it is (FullUpdate makes no
// launcher smaller than the stub); the walks check that each has its size.
inline constexpr std::size_t kEightBuffers = 8 * fileio::kCopyBufferSize;
inline constexpr struct {
    const char* name;
    std::size_t bytes;
} kLauncherSizes[] = {
    {"one byte short of eight copy buffers", kEightBuffers - 1},
    {"exactly eight copy buffers", kEightBuffers},
    {"one byte over eight copy buffers", kEightBuffers + 1},
};

// A product folder of one's own, for one run after another.
class Lane {
  public:
    const std::string& Path() const { return path_; }

    // Lays files out (digests: the same as digests), unless the folder holds them already:
    // what the last Read found beyond them goes, and every file of the layout is written
    // again. A run in the folder must be followed by a Read.
    void LayOut(const FileTree& files, const FileTree& digests);

    // What a run left, as digests.
    const FileTree& Read();

  private:
    ProductFolder folder_;
    std::string path_ = folder_.Path();
    FileTree now_; // as last read or laid out
};

// Lane folders for runs side by side, each with a fault plan of its own.
std::vector<std::unique_ptr<Lane>> Lanes(unsigned count);

// How a run's new launcher fares once the update is in place: it starts, and the launcher
// it replaced goes; or it does not, and that one goes back.
enum class Trial { kStarted, kDidNotStart };
inline constexpr struct {
    const char* name;
    Trial trial;
} kTrials[] = {
    {"the new launcher started", Trial::kStarted},
    {"the new launcher did not start", Trial::kDidNotStart},
};

// The volumes that the walks' product folders lie on. Where the volume has hard links
// (NTFS), the launcher that an install replaces keeps its second name as one; where it has
// none (FAT, exFAT, many network shares), as a flushed copy, which a cut can find torn.
inline constexpr struct {
    const char* name;
    bool hardLinks;
} kVolumes[] = {
    {"NTFS", true},
    {"no hard links", false},
};

// The file work of a run, as Verif.exe does it around the launcher's start.
UpdateResult RunUpdate(const std::string& folder, Trial trial);

// What the product holds once a run of trial is over, as digests.
const FileTree& EndOf(const FullUpdate& update, Trial trial);

// A run of the whole update in a product folder laid out for it, with every operation let
// through, as the fault plan saw it.
struct CleanRun {
    UpdateResult result;
    std::vector<fileio::Operation> operations;
    std::vector<faultplan::Change> changes;
    std::string problems; // empty when it installed the update through the tests' file layer
};
CleanRun RunClean(Lane& product, const FullUpdate& update, Trial trial = Trial::kStarted);
