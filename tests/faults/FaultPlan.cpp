#include "tests/faults/FaultPlan.h"

#include <windows.h>

namespace {

// One plan per thread, so that threads can walk runs of their own side by side.
thread_local std::vector<fileio::Operation> operations;
thread_local unsigned long faultAt = 0; // none
thread_local bool cut = false;
thread_local unsigned long faultError = 0;

void Plan(unsigned long at, bool cutThere, unsigned long error) {
    operations.clear();
    faultAt = at;
    cut = cutThere;
    faultError = error;
}

} // namespace

namespace faultplan {

void CountOnly() {
    Plan(0, false, 0);
}

void FailAt(unsigned long at, unsigned long error) {
    Plan(at, false, error);
}

void CutAt(unsigned long at) {
    Plan(at, true, 0);
}

const std::vector<fileio::Operation>& Operations() {
    return operations;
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
    case fileio::Operation::kDelete:
        return "delete";
    case fileio::Operation::kDeleteOnClose:
        return "delete on close";
    case fileio::Operation::kAttributes:
        return "attributes";
    case fileio::Operation::kSetAttributes:
        return "set attributes";
    case fileio::Operation::kFindFirst:
        return "find";
    }
    return "?";
}

} // namespace faultplan

bool fileio::Proceed(Operation operation) {
    operations.push_back(operation);
    if (operations.size() != faultAt) {
        return true;
    }
    if (cut) {
        // Nothing after this point runs: no destructor, no flush, no clean-up of any kind.
        TerminateProcess(GetCurrentProcess(), faultplan::kCutExitCode);
    }
    SetLastError(faultError);
    return false;
}
