// Every file operation of a full update, failed or cut short in turn, with the new
// launcher's trial ending either way. Whatever happens at any one of them, every target is
// left wholly old or wholly new, the installer says "installed" only when the launcher was
// replaced, and a clean run after it completes the update (or the putting back of a launcher
// that did not start, once it is remembered) and leaves nothing stray.

#include "tests/faults/FaultPlan.h"
#include "tests/faults/FullUpdate.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileTree.h"
#include "update/PriorityUpdate.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The test exe run again as the run to cut: "--cut-run FOLDER N T" installs the update of
// the product in FOLDER (no closing '\'), its new launcher's trial ending as kTrials[T]
// says, and ends the process before file operation N.
const char kCutRun[] = "--cut-run";
constexpr int kCutNotReached = 3; // the run ended before operation N

// What a clean run does depends on nothing but the files it finds. Once one was seen to
// complete the update from a state of the product folder (its digests), the walk takes that
// as known for every run that leaves the same state: whether the clean run announced the
// update.
class CompletedStates {
  public:
    bool Find(const FileTree& state, bool* announced) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = announced_.find(state);
        if (found == announced_.end()) {
            return false;
        }
        *announced = found->second;
        return true;
    }
    void Add(const FileTree& state, bool announced) {
        const std::lock_guard<std::mutex> lock(mutex_);
        announced_[state] = announced;
    }

  private:
    mutable std::mutex mutex_;
    std::map<FileTree, bool> announced_;
};

// Runs this exe again as a run of the installer on product that ends before operation
// `at`; its exit code.
DWORD RunCutAt(const Lane& product, unsigned long at, std::size_t trial) {
    char self[MAX_PATH] = {};
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) {
        return GetLastError();
    }
    const std::string folder = product.Path().substr(0, product.Path().size() - 1);
    ChildProcess run;
    if (!run.Start(self, std::string(kCutRun) + " \"" + folder + "\" " + std::to_string(at) + " " +
                             std::to_string(trial))) {
        return GetLastError();
    }
    unsigned long code = STILL_ACTIVE;
    run.Wait(60000, &code); // else ended when run goes
    return code;
}

const struct {
    const char* name;
    unsigned long error; // 0: the run is cut short there instead
} kFaults[] = {
    {"disk full", ERROR_DISK_FULL},
    {"sharing violation", ERROR_SHARING_VIOLATION},
    {"access denied", ERROR_ACCESS_DENIED},
    {"cut short", 0},
};

// One fault at one operation, then a clean run unless one already completed the update from
// the state the fault left; what went wrong, empty when nothing did.
std::string FaultThenCleanRun(Lane& product, const FullUpdate& update, std::size_t trial,
                              CompletedStates& completed, std::atomic<int>& cleanRuns,
                              unsigned long error, unsigned long at) {
    const bool restoring = kTrials[trial].trial == Trial::kDidNotStart;
    product.LayOut(update.pending, update.pendingDigests);
    std::string problems;
    UpdateResult faulted;
    if (error != 0) {
        faultplan::FailAt(at, error);
        faulted = RunUpdate(product.Path(), kTrials[trial].trial);
        if (faultplan::Operations().size() < at) {
            problems += "the run ended before the fault; ";
        }
    } else {
        const DWORD code = RunCutAt(product, at, trial);
        if (code != faultplan::kCutExitCode) {
            problems += "the cut run ended with " + std::to_string(code) + "; ";
        }
    }
    const FileTree& afterFault = product.Read();
    // A run that put the old launcher back had installed the new one, as it said.
    problems +=
        update.ProblemsAfterFault(afterFault, error != 0 && !restoring ? &faulted : nullptr);
    const bool announced = error != 0 && faulted.status == UpdateStatus::kInstalled;

    // The state the fault left, before the clean run changes it.
    const FileTree state = afterFault;
    bool nextAnnounced = false;
    if (!completed.Find(state, &nextAnnounced)) {
        ++cleanRuns;
        faultplan::CountOnly();
        // A run cut short after it replaced the launcher told nobody; the next one finds the
        // launcher in place and finishes the rest without a word, as it must.
        const UpdateStatus next = InstallPriorityUpdate(product.Path().c_str()).status;
        nextAnnounced = next == UpdateStatus::kInstalled ||
                        (next == UpdateStatus::kAlreadyInstalled &&
                         FileIn(state, "lanceur.exe") == update.newLauncherDigest);
        // Once the launcher that did not start is remembered, the next run finishes putting
        // the old one back, and refuses its download: what the update had left to do stays
        // in Download.
        FileTree expected = update.installed;
        if (state.count("lanceur.exe.verif-failed") != 0) {
            expected = state;
            expected["lanceur.exe"] = update.oldLauncherDigest;
            expected.erase("lanceur.exe.verif-old");
            for (auto entry = expected.begin(); entry != expected.end();) {
                const std::string& name = entry->first;
                const bool temporary =
                    name.size() > 10 && name.compare(name.size() - 10, 10, ".verif-tmp") == 0;
                entry = temporary ? expected.erase(entry) : std::next(entry);
            }
        }
        const std::string differences = TreeDifferences(expected, product.Read());
        if (differences.empty()) {
            completed.Add(state, nextAnnounced);
        } else {
            problems += "the next run left: " + differences;
        }
    }
    // A run killed once the launcher's download had left Download had only its dialog left
    // to show: nothing on disk can bring that back.
    const bool killedAfterTheWork = error == 0 && !update.Pending(state);
    if (!announced && !nextAnnounced && !killedAfterTheWork) {
        problems += "the update was never announced; ";
    }
    return problems;
}

// Runs side by side, each with a product folder and a fault plan of its own: most of a cut
// run is the start of a process, which under Wine is mostly waiting.
constexpr unsigned kLanes = 8;

// A fault whose checks fail at many operations would tell the same story at each.
constexpr int kFailuresShownPerFault = 3;

TEST(UpdateFaultInjection, EveryOperationFailedOrCutLeavesAnUpdateTheNextRunCompletes) {
    for (const auto& size : kLauncherSizes) {
        for (std::size_t trial = 0; trial < std::size(kTrials); ++trial) {
            const std::string walk = std::string(size.name) + ", " + kTrials[trial].name;
            SCOPED_TRACE(walk);
            const FullUpdate update(size.bytes);
            ASSERT_EQ(update.newLauncher.size(), size.bytes);
            const std::vector<std::unique_ptr<Lane>> lanes = Lanes(kLanes);
            const CleanRun clean = RunClean(*lanes[0], update, kTrials[trial].trial);
            ASSERT_EQ(clean.problems, "");
            const std::vector<fileio::Operation>& operations = clean.operations;
            CompletedStates completed;
            completed.Add(update.pendingDigests, true);

            // Run n fails (or cuts) operation n % count + 1 with fault n / count.
            const std::size_t count = operations.size();
            std::vector<std::string> problems(std::size(kFaults) * count);
            std::atomic<std::size_t> next{0};
            std::atomic<int> cleanRuns{0};
            std::vector<std::thread> threads;
            for (const auto& lane : lanes) {
                threads.emplace_back([&, product = lane.get()] {
                    for (std::size_t run; (run = next++) < problems.size();) {
                        problems[run] =
                            FaultThenCleanRun(*product, update, trial, completed, cleanRuns,
                                              kFaults[run / count].error,
                                              static_cast<unsigned long>(run % count + 1));
                    }
                });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }

            for (std::size_t fault = 0; fault < std::size(kFaults); ++fault) {
                int failures = 0;
                for (std::size_t at = 1; at <= count && failures < kFailuresShownPerFault; ++at) {
                    const std::string& found = problems[fault * count + at - 1];
                    EXPECT_EQ(found, "")
                        << kFaults[fault].name << " at operation " << at << " of " << count << " ("
                        << faultplan::NameOf(operations[at - 1]) << ")";
                    failures += found.empty() ? 0 : 1;
                }
                std::printf("[ walked   ] %s: %s at each of %zu operations\n", walk.c_str(),
                            kFaults[fault].name, count);
            }
            std::printf("[ walked   ] %s: %zu runs with a fault, then %d clean runs (the others "
                        "left a state that a clean run had completed already)\n",
                        walk.c_str(), problems.size(), cleanRuns.load());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kCutRun) == 0) {
        faultplan::CutAt(std::strtoul(argv[3], nullptr, 10));
        RunUpdate(std::string(argv[2]) + "\\", kTrials[std::strtoul(argv[4], nullptr, 10)].trial);
        return kCutNotReached;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
