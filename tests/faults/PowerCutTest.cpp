// A full update cut by a power cut before each of its file operations in turn, and once it
// is over: every disk state that the cut can leave (PowerCut.h says which, and why) is laid
// out and the installer runs again, as the next start would. Each state must hold the old or
// the new launcher and each image old or new, whole; a run that was over must have told the
// truth; and the next start must complete the update and leave nothing stray.

#include "tests/faults/PowerCut.h"
#include "tests/faults/FaultPlan.h"
#include "tests/faults/FullUpdate.h"
#include "tests/support/FileTree.h"
#include "update/PriorityUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs side by side, each with a product folder and a fault plan of its own.
constexpr unsigned kLanes = 8;

// A mistake in the order of the file work shows in many states: a few of them tell it.
constexpr std::size_t kFailuresShown = 4;

// A state that one or more cuts left, and the first of them.
struct Walked {
    std::string cut;
    const DiskState* state;
    bool midRun = false; // some cut that left it came before the run was over
};

std::string CutName(std::size_t cut, const std::vector<fileio::Operation>& operations,
                    bool killed) {
    if (cut > operations.size()) {
        return "a power cut once the run was over";
    }
    const std::string before = "before operation " + std::to_string(cut) + " of " +
                               std::to_string(operations.size()) + " (" +
                               faultplan::NameOf(operations[cut - 1]) + ")";
    return killed ? "a kill " + before + ", then a power cut" : "a power cut " + before;
}

// What the next start on a state did: what it said, how the folder it left differs from
// what it must be, and whether it made a hard link.
struct NextRun {
    UpdateStatus status = UpdateStatus::kNothingPending;
    std::string left;
    bool linked = false;
};

// The next starts made so far, by the state they started on. A next start keeps no
// launcher, and so makes no hard link: it does the same on either volume, and a state that
// the walks of both volumes leave is started once.
using NextRuns = std::map<FileTree, NextRun>;

// The next start on a state. It must complete the update, or the putting back of the
// launcher that did not start, which the state shows begun once that launcher is
// remembered.
NextRun StartAgain(Lane& product, const FullUpdate& update, const DiskModel& disk,
                   const FileTree& state) {
    FileTree files = state;
    for (auto& entry : files) {
        if (entry.second != kFolderEntry) {
            entry.second = disk.Bytes(entry.second);
        }
    }
    product.LayOut(files, state);
    faultplan::CountOnly();
    NextRun run;
    run.status = InstallPriorityUpdate(product.Path().c_str()).status;
    const std::vector<fileio::Operation>& operations = faultplan::Operations();
    run.linked = std::count(operations.begin(), operations.end(), fileio::Operation::kLink) != 0;
    const bool restoring = state.count("lanceur.exe.verif-failed") != 0;
    run.left = TreeDifferences(restoring ? update.restored : update.installed, product.Read());
    return run;
}

// What went wrong with the next start from a walked state, empty when nothing did.
std::string Judged(const FullUpdate& update, const Walked& walked, const NextRun& run) {
    const FileTree& state = walked.state->files;
    std::string problems;
    if (!run.left.empty()) {
        problems += "the next start left: " + run.left;
    }
    if (run.linked) {
        problems += "the next start made a hard link, and may not do the same on either volume; ";
    }
    // A run cut short after it replaced the launcher told nobody, and the next one finishes
    // without a word; one cut once the launcher's download had left Download had only its
    // dialog left to show.
    const bool announced = run.status == UpdateStatus::kInstalled ||
                           (run.status == UpdateStatus::kAlreadyInstalled &&
                            FileIn(state, "lanceur.exe") == update.newLauncherDigest) ||
                           !update.Pending(state);
    if (walked.midRun && !announced) {
        problems += "the update was never announced; ";
    }
    return problems;
}

struct Counts {
    std::size_t walked = 0, distinct = 0, started = 0;
};

// One walk of update, its new launcher's trial ending as trial says, on the volume that the
// fault plan has; the next starts it makes go to started, and counts adds up what it did.
void Walk(const std::string& walk, const FullUpdate& update, Trial trial, NextRuns& started,
          Counts& counts) {
    const std::vector<std::unique_ptr<Lane>> lanes = Lanes(kLanes);
    const CleanRun clean = RunClean(*lanes[0], update, trial);
    ASSERT_EQ(clean.problems, "");
    const std::vector<fileio::Operation>& operations = clean.operations;

    // The model must end where the run did (the last state holds every change): a change
    // that the file layer made but did not tell would show here.
    DiskModel disk(update.pending, lanes[0]->Path(), clean.changes);
    const std::vector<DiskState> end = disk.StatesBefore(operations.size() + 1, false);
    ASSERT_EQ(disk.Problem(), "");
    ASSERT_EQ(TreeDifferences(EndOf(update, trial), end.back().files), "")
        << "the model of the run ends elsewhere than the run";

    // Every cut's states, checked as they are, and the distinct ones kept for a next start.
    // A run that was over said what it had done, and a power cut must not undo that.
    std::vector<std::string> failures;
    std::map<FileTree, Walked> distinct;
    std::deque<DiskState> kept; // the distinct states, which distinct points into
    std::size_t walked = 0;
    for (std::size_t cut = 1; cut <= operations.size() + 1; ++cut) {
        for (const bool killed : {false, true}) {
            if (killed && cut > operations.size()) {
                continue;
            }
            const std::string where = CutName(cut, operations, killed);
            std::vector<DiskState> states = disk.StatesBefore(cut, killed);
            ASSERT_EQ(disk.Problem(), "") << where;
            // A run that put the old launcher back said it had installed the new one.
            const bool over = cut > operations.size();
            const bool restored = over && trial == Trial::kDidNotStart;
            for (DiskState& state : states) {
                ++walked;
                std::string found = update.ProblemsAfterFault(
                    state.files, over && !restored ? &clean.result : nullptr);
                if (restored && FileIn(state.files, "lanceur.exe") != update.oldLauncherDigest) {
                    found += "the launcher put back is gone; ";
                }
                if (!found.empty()) {
                    failures.push_back(where + ", " + state.description + ": " + found);
                }
                const auto added = distinct.emplace(state.files, Walked{where, nullptr});
                if (added.second) {
                    kept.push_back(static_cast<DiskState&&>(state));
                    added.first->second.state = &kept.back();
                }
                added.first->second.midRun = added.first->second.midRun || cut <= operations.size();
            }
        }
    }

    // The distinct states that no walk has started from yet, started side by side.
    std::vector<const FileTree*> work;
    for (const auto& entry : distinct) {
        if (started.count(entry.first) == 0) {
            work.push_back(&entry.first);
        }
    }
    std::vector<NextRun> runs(work.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (const auto& lane : lanes) {
        threads.emplace_back([&, product = lane.get()] {
            for (std::size_t at; (at = next++) < work.size();) {
                runs[at] = StartAgain(*product, update, disk, *work[at]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t at = 0; at < work.size(); ++at) {
        started[*work[at]] = static_cast<NextRun&&>(runs[at]);
    }
    for (const auto& entry : distinct) {
        const std::string problems = Judged(update, entry.second, started.at(entry.first));
        if (!problems.empty()) {
            failures.push_back(entry.second.cut + ", " + entry.second.state->description + ": " +
                               problems);
        }
    }

    for (std::size_t shown = 0; shown < std::min(failures.size(), kFailuresShown); ++shown) {
        ADD_FAILURE() << failures[shown];
    }
    EXPECT_EQ(failures.size(), 0u) << "states that fail, of " << walked;
    std::printf("[ walked   ] %s: %zu cuts, before each of %zu operations (also after a kill) "
                "and once the run was over: %zu disk states, %zu distinct, each started again "
                "(%zu of them here, the others in a walk of this update before)\n",
                walk.c_str(), 2 * operations.size() + 1, operations.size(), walked, distinct.size(),
                work.size());
    counts.walked += walked;
    counts.distinct += distinct.size();
    counts.started += work.size();
}

TEST(UpdatePowerCut, EveryStateACutLeavesIsAnUpdateTheNextStartCompletes) {
    Counts inAll;
    for (const auto& size : kLauncherSizes) {
        for (const auto& trial : kTrials) {
            const FullUpdate update(size.bytes);
            ASSERT_EQ(update.newLauncher.size(), size.bytes);
            NextRuns started;
            for (const auto& volume : kVolumes) {
                const std::string walk =
                    std::string(size.name) + ", " + trial.name + ", " + volume.name;
                SCOPED_TRACE(walk);
                faultplan::SetHardLinks(volume.hardLinks);
                Walk(walk, update, trial.trial, started, inAll);
            }
        }
    }
    faultplan::SetHardLinks(true);
    std::printf("[ walked   ] in all: %zu disk states that a power cut can leave, %zu distinct, "
                "%zu next starts\n",
                inAll.walked, inAll.distinct, inAll.started);
}

} // namespace
