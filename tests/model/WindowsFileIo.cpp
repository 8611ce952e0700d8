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

namespace {

struct Opened {
    std::wstring key;
    bool asItself = false;    // opened with FILE_FLAG_OPEN_REPARSE_POINT
    bool markedPlain = false; // marked for deletion without POSIX semantics
};

struct BusyName {
    int count = 0;
    DWORD error = 0;
};

struct Model {
    winmodel::Ids ids = winmodel::Ids::kAsShown;
    bool posixDeletion = true;
    std::map<std::wstring, DWORD> reparseTags;
    std::set<std::wstring> scanners;
    // Names whose file was marked for deletion without POSIX semantics and whose last handle
    // is a scanner's: still there, and refused to everyone.
    std::set<std::wstring> lingering;
    std::map<std::wstring, BusyName> busy;
    std::map<HANDLE, Opened> opened;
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
    model.reparseTags.clear();
    model.scanners.clear();
    model.lingering.clear();
    model.busy.clear();
}

void SetIds(Ids ids) {
    TheModel().ids = ids;
}

void SetReparsePoint(const std::string& path, unsigned long tag) {
    TheModel().reparseTags[Key(path)] = tag;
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
    const HANDLE file =
        CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        TheModel().opened[file] = {key, (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0, false};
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
        if (found->second.markedPlain && model.scanners.count(found->second.key) != 0) {
            model.lingering.insert(found->second.key);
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
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// "CreateHardLinkW function (winbase.h)": a second name of the file, which Wine makes as
// Windows does; a name already there fails with ERROR_ALREADY_EXISTS.
bool Link(const WideString& existing, const WideString& name) {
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
    return true;
}

DWORD Attributes(const WideString& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && TagOf(Key(path.c_str())) != 0
               ? attributes | FILE_ATTRIBUTE_REPARSE_POINT
               : attributes;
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

} // namespace fileio
