#include "tests/faults/FaultPlan.h"

#include <windows.h>

#include <atomic>

namespace {

// One plan per thread, so that threads can walk runs of their own side by side. Each is
// made on first use and never freed: the threads' thread_local vectors of strings, freed at
// a thread's end, corrupted the heap of a MinGW build.
struct Plan {
    std::vector<fileio::Operation> operations;
    std::vector<faultplan::Change> changes;
    unsigned long faultAt = 0; // none
    bool cut = false;
    unsigned long faultError = 0;
};

// The volume is the process's: every lane's product folder lies on it.
std::atomic<bool> hardLinks{true};

Plan& ThisThreads() {
    thread_local Plan* const plan = new Plan;
    return *plan;
}

void Follow(unsigned long at, bool cut, unsigned long error) {
    Plan& plan = ThisThreads();
    plan.operations.clear();
    plan.changes.clear();
    plan.faultAt = at;
    plan.cut = cut;
    plan.faultError = error;
}

} // namespace

namespace faultplan {

void CountOnly() {
    Follow(0, false, 0);
}

void FailAt(unsigned long at, unsigned long error) {
    Follow(at, false, error);
}

void CutAt(unsigned long at) {
    Follow(at, true, 0);
}

void SetHardLinks(bool available) {
    hardLinks = available;
}

const std::vector<fileio::Operation>& Operations() {
    return ThisThreads().operations;
}

const std::vector<Change>& Changes() {
    return ThisThreads().changes;
}

const char* NameOf(fileio::Operation operation) {
    switch (operation) {
    case fileio::Operation::kCreate:
        return "create";
    case fileio::Operation::kRead:
        return "read";
    case fileio::Operation::kWrite:
        return "write";
    case fileio::Operation::kFlush:
        return "flush";
    case fileio::Operation::kClose:
        return "close";
    case fileio::Operation::kInformation:
        return "information";
    case fileio::Operation::kRename:
        return "rename";
    case fileio::Operation::kDeleteOnClose:
        return "delete on close";
    case fileio::Operation::kAttributes:
        return "attributes";
    case fileio::Operation::kSetAttributes:
        return "set attributes";
    case fileio::Operation::kFindFirst:
        return "find";
    case fileio::Operation::kLink:
        return "link";
    }
    return "?";
}

} // namespace faultplan

bool fileio::Proceed(Operation operation) {
    Plan& plan = ThisThreads();
    plan.operations.push_back(operation);
    if (plan.operations.size() != plan.faultAt) {
        if (operation == fileio::Operation::kLink && !hardLinks) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return false;
        }
        return true;
    }
    if (plan.cut) {
        // Nothing after this point runs: no destructor, no flush, no clean-up of any kind.
        TerminateProcess(GetCurrentProcess(), faultplan::kCutExitCode);
    }
    SetLastError(plan.faultError);
    return false;
}

void fileio::Changed(const Change& change) {
    const DWORD error = GetLastError();
    faultplan::Change kept = {};
    kept.operation = change.operation;
    kept.at = ThisThreads().operations.size();
    kept.file = change.file;
    if (change.path != nullptr) {
        kept.path = change.path;
    }
    if (change.to != nullptr) {
        kept.to = change.to;
    }
    kept.offset = change.offset;
    if (change.length != 0) {
        kept.bytes.assign(static_cast<const char*>(change.bytes), change.length);
    }
    kept.how = change.how;
    kept.flags = change.flags;
    kept.existed = change.operation == Operation::kCreate && error == ERROR_ALREADY_EXISTS;
    ThisThreads().changes.push_back(static_cast<faultplan::Change&&>(kept));
    SetLastError(error);
}
