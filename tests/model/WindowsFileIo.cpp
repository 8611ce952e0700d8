// The program's file layer over Wine's calls, with Windows' documented behaviour where Wine
// shows another (see WindowsModel.h). Each rule names the Microsoft page it rests on.

#include "tests/model/WindowsModel.h"

#include "platform/win32/FileIo.h"
#include "tests/support/Paths.h"

#include <windows.h>

#include <cstring>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Opened {
    std::wstring key;
    bool asItself = false;    // opened with FILE_FLAG_OPEN_REPARSE_POINT
    bool markedPlain = false; // marked for deletion without POSIX semantics
    bool marked = false;      // marked for deletion, with or without
    // A named stream's: the model's own file that stands in for it, whose bytes go to the
    // stream at the close when it was opened for writing.
    std::wstring stream;
    bool writes = false;
};

// Searches of a file's streams under way: the names left to give.
struct StreamSearch {
    std::vector<std::pair<std::wstring, long long>> left;
};

struct BusyName {
    int count = 0;
    DWORD error = 0;
};

struct Model {
    winmodel::Ids ids = winmodel::Ids::kAsShown;
    bool posixDeletion = true;
    bool hardLinks = true;
    std::map<std::wstring, DWORD> reparseTags;
    std::map<std::wstring, std::wstring> reachedThroughFilter; // by key, the other file's path
    std::set<std::wstring> scanners;
    // Names whose file was marked for deletion without POSIX semantics and whose last handle
    // is a scanner's: still there, and refused to everyone.
    std::set<std::wstring> lingering;
    std::map<std::wstring, BusyName> busy;
    std::map<HANDLE, Opened> opened;
    // Each file's named streams by the file's key, then by the stream's (":name:$data").
    std::map<std::wstring, std::map<std::wstring, std::string>> streams;
    std::map<HANDLE, StreamSearch> streamSearches;
};

Model& TheModel() {
    static Model* const model = new Model;
    return *model;
}

// The name as the model keys it: without the "\\?\" prefix, in lower case.
std::wstring Key(const wchar_t* path) {
    std::wstring key(path);
    if (key.compare(0, 4, L"\\\\?\\") == 0) {
        key.erase(0, 4);
    }
    for (wchar_t& c : key) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return key;
}
std::wstring Key(const std::string& path) {
    return Key(Wide(path).c_str());
}

// A key that names a stream, split into the file's key and the stream's (":name:$data");
// false for a file's own name. A colon past the drive's starts the stream's name.
bool IsStreamKey(const std::wstring& key, std::wstring& file, std::wstring& stream) {
    const std::size_t colon = key.find(L':', 2);
    if (colon == std::wstring::npos) {
        return false;
    }
    file = key.substr(0, colon);
    stream = key.substr(colon);
    if (stream.find(L':', 1) == std::wstring::npos) {
        stream += L":$data";
    }
    return true;
}

// Opens a file of the model's own that stands in for a stream: it holds bytes, and goes at
// its close.
HANDLE StandIn(const std::string& bytes) {
    wchar_t folder[MAX_PATH] = {}, name[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"vst", 0, name);
    const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE && !bytes.empty()) {
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    }
    return file;
}

const wchar_t* KeyOf(HANDLE file) {
    const auto found = TheModel().opened.find(file);
    return found != TheModel().opened.end() ? found->second.key.c_str() : L"";
}

// "DeleteFileW function (fileapi.h)": a file marked for deletion goes once its last handle
// is closed, and "subsequent calls to CreateFile to open the file fail with
// ERROR_ACCESS_DENIED" meanwhile. Wine lets them open it.
bool DeletePending(const std::wstring& key) {
    const Model& model = TheModel();
    if (model.lingering.count(key) != 0) {
        return true;
    }
    for (const auto& open : model.opened) {
        if (open.second.key == key && open.second.markedPlain) {
            return true;
        }
    }
    return false;
}

// A scanner that has just opened a new file makes renames and removals of it fail for a
// moment: "Creating and Opening Files" (sharing modes) and "MoveFileExW function".
bool FailsAsBusy(const std::wstring& key) {
    const auto found = TheModel().busy.find(key);
    if (found == TheModel().busy.end() || found->second.count == 0) {
        return false;
    }
    --found->second.count;
    SetLastError(found->second.error);
    return true;
}

// The reparse tag of the file keyed so, 0 when it has none.
DWORD TagOf(const std::wstring& key) {
    const auto found = TheModel().reparseTags.find(key);
    return found != TheModel().reparseTags.end() ? found->second : 0;
}

bool OpenedAsItself(HANDLE file) {
    const auto found = TheModel().opened.find(file);
    return found != TheModel().opened.end() && found->second.asItself;
}

} // namespace

namespace winmodel {

void Reset() {
    Model& model = TheModel();
    model.ids = Ids::kAsShown;
    model.posixDeletion = true;
    model.hardLinks = true;
    model.reparseTags.clear();
    model.reachedThroughFilter.clear();
    model.scanners.clear();
    model.lingering.clear();
    model.busy.clear();
    model.streams.clear();
}

void SetIds(Ids ids) {
    TheModel().ids = ids;
}

void SetReparsePoint(const std::string& path, unsigned long tag) {
    TheModel().reparseTags[Key(path)] = tag;
}

void ReachesThroughFilter(const std::string& path, const std::string& other) {
    TheModel().reachedThroughFilter[Key(path)] = LongForm(other);
}

void ScannerOpens(const std::string& path) {
    TheModel().scanners.insert(Key(path));
}

void ScannerCloses(const std::string& path) {
    TheModel().scanners.erase(Key(path));
    TheModel().lingering.erase(Key(path));
}

void Busy(const std::string& path, int count, unsigned long error) {
    TheModel().busy[Key(path)] = {count, error};
}

void SetPosixDeletion(bool available) {
    TheModel().posixDeletion = available;
}

void SetHardLinks(bool available) {
    TheModel().hardLinks = available;
}

void AddStream(const std::string& path, const std::string& name, const std::string& bytes) {
    TheModel().streams[Key(path)][Key(":" + name + ":$DATA")] = bytes;
}

std::string StreamOf(const std::string& path, const std::string& name) {
    const auto& streams = TheModel().streams[Key(path)];
    const auto found = streams.find(Key(":" + name + ":$DATA"));
    return found != streams.end() ? found->second : std::string();
}

unsigned long CreateNew(const std::string& path) {
    if (DeletePending(Key(path))) {
        return ERROR_ACCESS_DENIED;
    }
    const HANDLE file =
        CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    CloseHandle(file);
    return ERROR_SUCCESS;
}

} // namespace winmodel

namespace fileio {

HANDLE Create(const WideString& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    const std::wstring key = Key(path.c_str());
    if (DeletePending(key)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // "File Streams (Local File Systems)": a file's named streams, opened as "file:name".
    // Wine keeps none, and would make a file of that name.
    std::wstring fileKey, stream;
    if (IsStreamKey(key, fileKey, stream)) {
        auto& streams = TheModel().streams[fileKey];
        const auto found = streams.find(stream);
        if (found == streams.end() && disposition == OPEN_EXISTING) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        const bool writes = (access & GENERIC_WRITE) != 0;
        const HANDLE standIn = StandIn(found != streams.end() && !writes ? found->second : "");
        if (standIn != INVALID_HANDLE_VALUE) {
            Opened& opened = TheModel().opened[standIn];
            opened.key = fileKey;
            opened.stream = stream;
            opened.writes = writes;
        }
        return standIn;
    }
    const auto reached = TheModel().reachedThroughFilter.find(key);
    const bool elsewhere = reached != TheModel().reachedThroughFilter.end() &&
                           (flags & FILE_FLAG_OPEN_REPARSE_POINT) == 0;
    const HANDLE file = CreateFileW(elsewhere ? reached->second.c_str() : path.c_str(), access,
                                    share, nullptr, disposition, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        Opened& opened = TheModel().opened[file];
        opened = {};
        opened.key = key;
        opened.asItself = (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
        SetLastError(error);
    }
    return file;
}

bool Seek(HANDLE file, unsigned long long offset) {
    LARGE_INTEGER position = {};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != FALSE;
}

bool ReadAt(HANDLE file, unsigned long long offset, void* buffer, DWORD size, DWORD* read) {
    return Seek(file, offset) && Read(file, buffer, size, read);
}

// "CreateFileW function (fileapi.h)", FILE_FLAG_OPEN_REPARSE_POINT: "normal reparse point
// processing will not occur; CreateFile will attempt to open the reparse point", whether or
// not its filter runs. A placeholder's bytes are then not fetched: the stub reads as zeros.
// A name surrogate's own data is empty.
bool Read(HANDLE file, void* buffer, DWORD size, DWORD* read) {
    if (!ReadFile(file, buffer, size, read, nullptr)) {
        return false;
    }
    const DWORD tag = OpenedAsItself(file) ? TagOf(KeyOf(file)) : 0;
    if (tag != 0 && IsReparseTagNameSurrogate(tag)) {
        *read = 0;
    } else if (tag != 0) {
        std::memset(buffer, 0, *read);
    }
    return true;
}

bool Write(HANDLE file, const void* buffer, DWORD size, DWORD* written) {
    return WriteFile(file, buffer, size, written, nullptr) != FALSE;
}

bool Flush(HANDLE file) {
    return FlushFileBuffers(file) != FALSE;
}

bool Close(HANDLE file) {
    Model& model = TheModel();
    const auto found = model.opened.find(file);
    if (found != model.opened.end()) {
        const Opened& opened = found->second;
        if (opened.markedPlain && model.scanners.count(opened.key) != 0) {
            model.lingering.insert(opened.key);
        }
        // A file that goes takes its streams along.
        if (opened.marked) {
            model.streams.erase(opened.key);
        }
        if (opened.writes) {
            std::string bytes;
            char buffer[4096];
            DWORD read = 0;
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read != 0) {
                bytes.append(buffer, read);
            }
            model.streams[opened.key][opened.stream] = bytes;
        }
        model.opened.erase(found);
    }
    return CloseHandle(file) != FALSE;
}

// "BY_HANDLE_FILE_INFORMATION structure (fileapi.h)": the 64-bit index "is not guaranteed
// to be unique" on ReFS; "2.1.9 64-bit file ID" (MS-FSCC): 0 where the file system keeps
// none, all ones where none unique can be established.
bool Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    if (!GetFileInformationByHandle(file, information)) {
        return false;
    }
    const DWORD tag = TagOf(KeyOf(file));
    if (tag != 0) {
        information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    if (tag != 0 && IsReparseTagNameSurrogate(tag) && OpenedAsItself(file)) {
        information->nFileSizeHigh = information->nFileSizeLow = 0;
    }
    switch (TheModel().ids) {
    case winmodel::Ids::kNone:
        information->nFileIndexHigh = information->nFileIndexLow = 0;
        break;
    case winmodel::Ids::kNotUnique:
        information->nFileIndexHigh = information->nFileIndexLow = 0xFFFFFFFF;
        break;
    case winmodel::Ids::kIndexCollides:
        information->nFileIndexHigh = 0;
        information->nFileIndexLow = 1;
        break;
    case winmodel::Ids::kAsShown:
    case winmodel::Ids::kNoIdInfo:
        break;
    }
    return true;
}

// A name surrogate opened as itself holds no data of its own.
bool StandardInformation(HANDLE file, FILE_STANDARD_INFO* standard) {
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, standard, sizeof(*standard))) {
        return false;
    }
    const DWORD tag = TagOf(KeyOf(file));
    if (tag != 0 && IsReparseTagNameSurrogate(tag) && OpenedAsItself(file)) {
        standard->EndOfFile.QuadPart = standard->AllocationSize.QuadPart = 0;
    }
    return true;
}

// "GetFileInformationByHandleEx function (winbase.h)": FileIdInfo from Windows 8 on;
// "2.1.10 128-bit file ID" (MS-FSCC): 0 where the file system keeps none, all ones where
// none unique can be established.
bool IdInformation(HANDLE file, FILE_ID_INFO* identity) {
    if (TheModel().ids == winmodel::Ids::kNoIdInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!GetFileInformationByHandleEx(file, FileIdInfo, identity, sizeof(*identity))) {
        return false;
    }
    if (TheModel().ids == winmodel::Ids::kNone || TheModel().ids == winmodel::Ids::kNotUnique) {
        std::memset(identity->FileId.Identifier, TheModel().ids == winmodel::Ids::kNone ? 0 : 0xFF,
                    sizeof identity->FileId.Identifier);
    }
    return true;
}

// "FILE_ATTRIBUTE_TAG_INFO structure (winbase.h)": the file's attributes and, where
// FILE_ATTRIBUTE_REPARSE_POINT is among them, its reparse tag; "Reparse Point Tags".
bool AttributeTag(HANDLE file, FILE_ATTRIBUTE_TAG_INFO* tag) {
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, tag, sizeof(*tag))) {
        return false;
    }
    const DWORD reparseTag = TagOf(KeyOf(file));
    if (reparseTag != 0) {
        tag->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        tag->ReparseTag = reparseTag;
    }
    return true;
}

// "MoveFileExW function (winbase.h)": a name whose file is delete-pending cannot be
// replaced (ERROR_ACCESS_DENIED), as Wine shows too.
bool Rename(const WideString& from, const WideString& to) {
    if (FailsAsBusy(Key(from.c_str())) || FailsAsBusy(Key(to.c_str()))) {
        return false;
    }
    if (DeletePending(Key(to.c_str()))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return false;
    }
    // The streams are the file's, and go with it; those of the file replaced go.
    Model& model = TheModel();
    const auto moved = model.streams.find(Key(from.c_str()));
    if (moved == model.streams.end()) {
        model.streams.erase(Key(to.c_str()));
    } else {
        model.streams[Key(to.c_str())] = moved->second;
        model.streams.erase(Key(from.c_str()));
    }
    return true;
}

// "CreateHardLinkW function (winbase.h)": a second name of the file, which Wine makes as
// Windows does; a name already there fails with ERROR_ALREADY_EXISTS. "File System
// Functionality Comparison": FAT and exFAT have no hard links, and a volume without them
// fails the call (ERROR_INVALID_FUNCTION).
bool Link(const WideString& existing, const WideString& name) {
    if (!TheModel().hardLinks) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    return CreateHardLinkW(name.c_str(), existing.c_str(), nullptr) != FALSE;
}

// "FILE_DISPOSITION_INFO_EX structure (winbase.h)": FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
// takes the name away at once, while other handles stay open; without it the name stays
// until the last handle is closed ("FILE_DISPOSITION_INFO structure"). "
// SetFileInformationByHandle function": FileDispositionInfoEx from Windows 10 1607 on. Wine
// has no POSIX semantics, so the model marks the file as Wine can and keeps the name's
// fate itself: nobody else holds the file under Wine, and it goes when this handle closes.
bool DeleteOnClose(HANDLE file, DWORD flags) {
    Model& model = TheModel();
    const auto found = model.opened.find(file);
    if (found == model.opened.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (FailsAsBusy(found->second.key)) {
        return false;
    }
    if (flags != 0 && (!model.posixDeletion || (flags & FILE_DISPOSITION_FLAG_DELETE) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
        return false;
    }
    found->second.markedPlain = (flags & FILE_DISPOSITION_FLAG_POSIX_SEMANTICS) == 0;
    found->second.marked = true;
    return true;
}

DWORD Attributes(const WideString& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && TagOf(Key(path.c_str())) != 0
               ? attributes | FILE_ATTRIBUTE_REPARSE_POINT
               : attributes;
}

// "GetFileAttributesExW function (fileapi.h)": the attributes and size of a link are its
// own, and a name surrogate holds no data of its own.
bool AttributeData(const WideString& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, data)) {
        return false;
    }
    const DWORD tag = TagOf(Key(path.c_str()));
    if (tag != 0) {
        data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    if (tag != 0 && IsReparseTagNameSurrogate(tag)) {
        data->nFileSizeHigh = data->nFileSizeLow = 0;
    }
    return true;
}

bool SetAttributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// "WIN32_FIND_DATAW structure (minwinbase.h)": dwReserved0 holds the reparse tag where
// the attributes say FILE_ATTRIBUTE_REPARSE_POINT.
HANDLE FindFirst(const WideString& path, WIN32_FIND_DATAW* found) {
    const HANDLE find = FindFirstFileW(path.c_str(), found);
    const DWORD tag = TagOf(Key(path.c_str()));
    if (find != INVALID_HANDLE_VALUE && tag != 0) {
        found->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        found->dwReserved0 = tag;
    }
    return find;
}

// "FindFirstStreamW function (fileapi.h)": the file's streams, its main one ("::$DATA")
// first; Wine gives none.
HANDLE FindFirstStream(const WideString& path, WIN32_FIND_STREAM_DATA* found) {
    WIN32_FIND_DATAW file = {};
    const HANDLE find = FindFirstFileW(path.c_str(), &file);
    if (find == INVALID_HANDLE_VALUE) {
        return find;
    }
    StreamSearch& search = TheModel().streamSearches[find];
    search.left.clear();
    search.left.emplace_back(L"::$DATA",
                             static_cast<long long>(file.nFileSizeHigh) << 32 | file.nFileSizeLow);
    for (const auto& stream : TheModel().streams[Key(path.c_str())]) {
        search.left.emplace_back(stream.first, static_cast<long long>(stream.second.size()));
    }
    FindNextStream(find, found);
    return find;
}

bool FindNextStream(HANDLE find, WIN32_FIND_STREAM_DATA* found) {
    StreamSearch& search = TheModel().streamSearches[find];
    if (search.left.empty()) {
        SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
    *found = {};
    search.left.front().first.copy(found->cStreamName, std::size(found->cStreamName) - 1);
    found->StreamSize.QuadPart = search.left.front().second;
    search.left.erase(search.left.begin());
    return true;
}

} // namespace fileio
