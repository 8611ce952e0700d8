#include "tests/faults/PowerCut.h"

#include "tests/support/Paths.h"

#include <windows.h>

#include <algorithm>
#include <set>
#include <utility>

namespace {

std::string Lower(std::string text) {
    for (char& letter : text) {
        if (letter >= 'A' && letter <= 'Z') {
            letter = static_cast<char>(letter - 'A' + 'a');
        }
    }
    return text;
}

// A name as the walk's trees hold it, under folder; empty for one outside it.
std::string Relative(const std::wstring& path, const std::string& folder) {
    static const std::string kLongForm = "\\\\?\\";
    std::string name = Utf8(path);
    if (name.compare(0, kLongForm.size(), kLongForm) == 0) {
        name.erase(0, kLongForm.size());
    }
    if (name.size() <= folder.size() || Lower(name.substr(0, folder.size())) != Lower(folder)) {
        return {};
    }
    return name.substr(folder.size());
}

// A change of a name or a size, which NTFS logs in the order made.
struct NameChange {
    enum Kind { kCreate, kLink, kSize, kRename, kDelete, kAttributes } kind;
    int file;
    std::string name;            // the file's name: a rename's new one, a deletion's lost one
    std::string from;            // a rename's old name
    unsigned long long size = 0; // a size change's
    bool forced = false;         // written through, or covered by a later flush of the file
};

std::string Described(const NameChange& change) {
    switch (change.kind) {
    case NameChange::kCreate:
        return "create " + change.name;
    case NameChange::kLink:
        return "link " + change.name + " to " + change.from;
    case NameChange::kSize:
        return change.name + " to " + std::to_string(change.size) + " bytes";
    case NameChange::kRename:
        return "rename " + change.from + " to " + change.name;
    case NameChange::kDelete:
        return "delete " + change.name;
    case NameChange::kAttributes:
        return "attributes of " + change.name;
    }
    return "?";
}

// One step of a file's own history: a write, or a change of its size (its creation too).
struct Step {
    bool write;
    std::size_t change;        // a size change's place among the name changes
    unsigned long long offset; // where a write began; a size change's new size
    const std::string* bytes;  // what a write wrote
    bool durable;              // a write that a flush or write-through put on the disk
};

struct ModelFile {
    const std::string* before = nullptr; // its bytes before the run; none for one it made
    std::vector<Step> steps;
    unsigned long long size = 0; // as the run saw it
    int handles = 0;
    // The names (lower case) that go when its last handle is closed: each marked deletion
    // takes the name it was marked through, and a file's other names stay.
    std::set<std::string> doomed;
};

struct OpenHandle {
    HANDLE handle;
    int file;         // -1: not a file of the product folder's
    std::string name; // the name it was opened by, as it is now (lower case)
    bool writeThrough;
};

// A name in the product folder, as the run wrote it, and the model's file it names.
struct NamedFile {
    std::string name;
    int file;
};
using Names = std::map<std::string, NamedFile>; // by lower case

} // namespace

// What the run's changes made of the product folder, as the run saw it, and the name
// changes that NTFS logged.
struct DiskModel::Replay {
    Replay(const FileTree& before, const std::string& folder) : folder(folder) {
        for (const auto& entry : before) {
            if (entry.second == kFolderEntry) {
                folders.insert(Lower(entry.first));
                continue;
            }
            ModelFile file;
            file.before = &entry.second;
            file.size = entry.second.size();
            names[Lower(entry.first)] = {entry.first, static_cast<int>(files.size())};
            files.push_back(file);
        }
        namesBefore = names;
    }

    void Apply(const faultplan::Change& change) {
        switch (change.operation) {
        case fileio::Operation::kCreate:
            return Opened(change);
        case fileio::Operation::kWrite:
            return Written(change);
        case fileio::Operation::kFlush:
            return Flushed(change.file);
        case fileio::Operation::kClose:
            return Closed(change.file);
        case fileio::Operation::kRename:
            return Renamed(change);
        case fileio::Operation::kLink:
            return Linked(change);
        case fileio::Operation::kDeleteOnClose:
            if (const OpenHandle* open = Find(change.file); open != nullptr && open->file >= 0) {
                if (change.how != 0) {
                    files[open->file].doomed.insert(open->name);
                } else {
                    files[open->file].doomed.erase(open->name);
                }
            }
            return;
        case fileio::Operation::kSetAttributes:
            if (const OpenHandle* open = Find(change.file); open != nullptr && open->file >= 0) {
                Log({NameChange::kAttributes, open->file, NameOf(open->file), {}});
            }
            return;
        default:
            return;
        }
    }

    // What a kill does: Windows closes every handle the run still held.
    void CloseAll() {
        while (!handles.empty()) {
            Closed(handles.front().handle);
        }
    }

    void Opened(const faultplan::Change& change) {
        const std::string name = Relative(change.path, folder);
        int file = -1;
        if (!name.empty() && folders.count(Lower(name)) == 0) {
            file = FileNamed(name);
            const bool there = file >= 0;
            const DWORD disposition = change.how;
            const bool writeThrough = (change.flags & FILE_FLAG_WRITE_THROUGH) != 0;
            if ((disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) &&
                there != change.existed) {
                Fails("the run found " + name + (change.existed ? "" : " not") +
                      " there, unlike the model");
            } else if ((disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) &&
                       !there) {
                Fails("the run opened " + name + ", which the model does not have");
            } else if (disposition == CREATE_NEW && there) {
                Fails("the run made " + name + " new, which the model has already");
            }
            if (!there) {
                file = static_cast<int>(files.size());
                files.emplace_back();
                names[Lower(name)] = {name, file};
                Log({NameChange::kCreate, file, name, {}, 0, writeThrough});
                files[file].steps.push_back({false, changes.size() - 1, 0, nullptr, false});
            } else if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
                Resized(file, 0, writeThrough);
            }
            ++files[file].handles;
            if ((change.flags & FILE_FLAG_DELETE_ON_CLOSE) != 0) {
                files[file].doomed.insert(Lower(name));
            }
        }
        handles.push_back(
            {change.file, file, Lower(name), (change.flags & FILE_FLAG_WRITE_THROUGH) != 0});
    }

    void Written(const faultplan::Change& change) {
        const OpenHandle* open = Find(change.file);
        if (open == nullptr || open->file < 0) {
            return;
        }
        const unsigned long long end = change.offset + change.bytes.size();
        if (end > files[open->file].size) {
            Resized(open->file, end, open->writeThrough);
        }
        files[open->file].steps.push_back(
            {true, 0, change.offset, &change.bytes, open->writeThrough});
    }

    void Flushed(HANDLE handle) {
        const OpenHandle* open = Find(handle);
        if (open == nullptr || open->file < 0) {
            return;
        }
        for (Step& step : files[open->file].steps) {
            step.durable = true;
        }
        for (NameChange& change : changes) {
            change.forced = change.forced || change.file == open->file;
        }
    }

    void Closed(HANDLE handle) {
        const auto open = std::find_if(handles.begin(), handles.end(), [&](const OpenHandle& each) {
            return each.handle == handle;
        });
        if (open == handles.end()) {
            return Fails("the run closed a handle it never opened");
        }
        const int file = open->file;
        handles.erase(open);
        if (file < 0 || --files[file].handles > 0) {
            return;
        }
        for (const std::string& doomed : files[file].doomed) {
            const auto name = names.find(doomed);
            if (name != names.end() && name->second.file == file) {
                Log({NameChange::kDelete, file, name->second.name, {}});
                names.erase(name);
            }
        }
        files[file].doomed.clear();
    }

    void Renamed(const faultplan::Change& change) {
        std::string from = Relative(change.path, folder);
        const OpenHandle* open = change.path.empty() ? Find(change.file) : nullptr;
        if (open != nullptr && open->file >= 0) {
            from = NameOf(open->file);
        }
        const std::string to = Relative(change.to, folder);
        const int file = FileNamed(from);
        if (file < 0 || to.empty()) {
            return Fails("the run renamed " + Utf8(change.path) + " to " + Utf8(change.to) +
                         ", which the model cannot follow");
        }
        // The file that had the new name loses it, and keeps any other.
        const auto replaced = names.find(Lower(to));
        if (replaced != names.end()) {
            files[replaced->second.file].doomed.erase(Lower(to));
        }
        names.erase(Lower(from));
        names[Lower(to)] = {to, file};
        for (OpenHandle& handle : handles) {
            if (handle.file == file && handle.name == Lower(from)) {
                handle.name = Lower(to);
            }
        }
        Log({NameChange::kRename, file, to, from, 0, (change.how & MOVEFILE_WRITE_THROUGH) != 0});
    }

    // A hard link: a second name of a file the model has, where none was.
    void Linked(const faultplan::Change& change) {
        const std::string from = Relative(change.path, folder);
        const std::string to = Relative(change.to, folder);
        const int file = FileNamed(from);
        if (file < 0 || to.empty() || FileNamed(to) >= 0) {
            return Fails("the run linked " + Utf8(change.to) + " to " + Utf8(change.path) +
                         ", which the model cannot follow");
        }
        names[Lower(to)] = {to, file};
        Log({NameChange::kLink, file, to, from});
    }

    void Resized(int file, unsigned long long size, bool writeThrough) {
        Log({NameChange::kSize, file, NameOf(file), {}, size, writeThrough});
        files[file].steps.push_back({false, changes.size() - 1, size, nullptr, false});
        files[file].size = size;
    }

    void Log(const NameChange& change) { changes.push_back(change); }

    void Fails(const std::string& why) {
        if (problem.empty()) {
            problem = why;
        }
    }

    const OpenHandle* Find(HANDLE handle) {
        for (const OpenHandle& open : handles) {
            if (open.handle == handle) {
                return &open;
            }
        }
        Fails("the run used a handle it never opened");
        return nullptr;
    }

    int FileNamed(const std::string& name) const {
        const auto found = names.find(Lower(name));
        return found != names.end() ? found->second.file : -1;
    }

    std::string NameOf(int file) const {
        for (const auto& name : names) {
            if (name.second.file == file) {
                return name.second.name;
            }
        }
        return "(a file without a name)";
    }

    const std::string& folder;
    std::set<std::string> folders; // by lower case
    // How many of the logged changes must be on disk: up to the last one written through.
    std::size_t LeastOnDisk() const {
        std::size_t least = 0;
        for (std::size_t at = 0; at < changes.size(); ++at) {
            least = changes[at].forced ? at + 1 : least;
        }
        return least;
    }

    // The names on disk once the first `logged` changes of the log have reached it.
    Names NamesAfter(std::size_t logged) const {
        Names after = namesBefore;
        for (std::size_t at = 0; at < logged; ++at) {
            const NameChange& change = changes[at];
            if (change.kind == NameChange::kRename) {
                after.erase(Lower(change.from));
            }
            if (change.kind == NameChange::kCreate || change.kind == NameChange::kLink ||
                change.kind == NameChange::kRename) {
                after[Lower(change.name)] = {change.name, change.file};
            } else if (change.kind == NameChange::kDelete) {
                after.erase(Lower(change.name));
            }
        }
        return after;
    }

    // The files of named whose last writes may or may not have reached the disk.
    std::vector<int> Unsure(const Names& named) const {
        std::vector<int> unsure;
        for (const auto& entry : named) {
            const int file = entry.second.file;
            const std::vector<Step>& steps = files[file].steps;
            if (std::any_of(steps.begin(), steps.end(),
                            [](const Step& step) { return step.write && !step.durable; }) &&
                std::count(unsure.begin(), unsure.end(), file) == 0) {
                unsure.push_back(file);
            }
        }
        return unsure;
    }

    // What of the log reached the disk, for a state's description.
    std::string LogReached(std::size_t logged, std::size_t least) const {
        std::string description = std::to_string(logged) + " of " + std::to_string(changes.size()) +
                                  " name and size changes on disk (" + std::to_string(least) +
                                  " had to be)";
        if (logged > 0) {
            description += ", the last " + Described(changes[logged - 1]);
        }
        if (logged < changes.size()) {
            description += ", lost from " + Described(changes[logged]);
        }
        return description;
    }

    Names names, namesBefore;
    std::vector<ModelFile> files;
    std::vector<OpenHandle> handles; // in the order opened
    std::vector<NameChange> changes;
    std::string problem;
};

DiskModel::DiskModel(const FileTree& before, const std::string& folder,
                     const std::vector<faultplan::Change>& changes)
    : before_(before), folder_(folder), changes_(changes) {
    static const std::string kLongForm = "\\\\?\\";
    if (folder_.compare(0, kLongForm.size(), kLongForm) == 0) {
        folder_.erase(0, kLongForm.size());
    }
}

std::vector<DiskState> DiskModel::StatesBefore(std::size_t cut, bool killed) {
    Replay run(before_, folder_);
    for (const faultplan::Change& change : changes_) {
        if (change.at >= cut) {
            break;
        }
        run.Apply(change);
    }
    if (killed) {
        run.CloseAll();
    }
    problem_ = run.problem;
    if (!problem_.empty()) {
        return {};
    }
    FileTree folders;
    for (const auto& entry : before_) {
        if (entry.second == kFolderEntry) {
            folders.insert(entry);
        }
    }

    // Every prefix of the log that can be on disk, and for each, every way the unflushed
    // writes of its files can have reached it or not.
    std::vector<DiskState> states;
    const std::size_t least = run.LeastOnDisk();
    for (std::size_t logged = least; logged <= run.changes.size(); ++logged) {
        const Names names = run.NamesAfter(logged);
        const std::vector<int> unsure = run.Unsure(names);
        for (unsigned reached = 0; reached < (1u << unsure.size()); ++reached) {
            DiskState state;
            state.description = run.LogReached(logged, least);
            state.files = folders;
            for (const auto& entry : names) {
                const NamedFile& named = entry.second;
                const auto place = std::find(unsure.begin(), unsure.end(), named.file);
                const bool written =
                    place == unsure.end() || (reached >> (place - unsure.begin()) & 1) != 0;
                if (place != unsure.end()) {
                    state.description += "; the unflushed writes of " + named.name +
                                         (written ? " on disk" : " lost, read as zeros");
                }
                state.files[named.name] = DigestOf(run, named.file, written, logged);
            }
            states.push_back(static_cast<DiskState&&>(state));
        }
    }
    return states;
}

const std::string& DiskModel::DigestOf(const Replay& run, int file, bool written,
                                       std::size_t logged) {
    // The steps that reached the disk, which name the bytes they make.
    const ModelFile& model = run.files[file];
    std::string made = std::to_string(file) + ":";
    const std::size_t first = made.size();
    for (const Step& step : model.steps) {
        made +=
            step.write ? (step.durable || written ? 'w' : '-') : (step.change < logged ? 's' : '-');
    }
    std::string& digest = digests_[made];
    if (!digest.empty()) {
        return digest;
    }
    std::string bytes = model.before != nullptr ? *model.before : std::string();
    for (std::size_t at = 0; at < model.steps.size(); ++at) {
        const Step& step = model.steps[at];
        if (made[first + at] == '-') {
            continue;
        }
        if (!step.write) {
            bytes.resize(step.offset, '\0');
        } else if (step.offset < bytes.size()) {
            const std::size_t length =
                std::min<std::size_t>(step.bytes->size(), bytes.size() - step.offset);
            bytes.replace(step.offset, length, *step.bytes, 0, length);
        }
    }
    digest = Digest(bytes.data(), bytes.size());
    bytes_.emplace(digest, static_cast<std::string&&>(bytes));
    return digest;
}

const std::string& DiskModel::Bytes(const std::string& digest) const {
    return bytes_.at(digest);
}
