#include "platform/FileSystem.h"

#include "platform/win32/FileIdentity.h"
#include "platform/win32/FileIo.h"
#include "platform/win32/LockedFileHandle.h"

#include <cstring>
#include <cwchar>

namespace {

// A download is held with the access its removal needs, so that the file removed is the
// file held: DELETE, and FILE_WRITE_ATTRIBUTES to take a read-only attribute off first.
constexpr DWORD kRemovalAccess = DELETE | FILE_WRITE_ATTRIBUTES;

// A name is opened as it is, not as the file it names when it is a link: a download that
// is a link (a name surrogate: a symbolic link, a junction) reads as what the link itself
// holds, nothing, and the file it names is never read, copied or removed through it.
constexpr DWORD kNameFlags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT;

FileResult Done(DWORD retried = 0) {
    return {FileStatus::kDone, ERROR_SUCCESS, retried};
}

FileResult Failed(DWORD error) {
    return {FileStatus::kFailed, error};
}

// How long a rename or a removal is tried again while it meets a sharing violation or
// access denied.
constexpr DWORD kRetryMilliseconds = 2000;

// A scanner or an indexer opens a new file for a moment once it is written, and a rename or
// a removal meanwhile fails with a sharing violation or access denied. Such a failure is
// tried again, at growing intervals, for a bounded time (as Go's robustio and Mozilla's
// updater do) before it counts:
//     Retries retries;
//     while (!Step()) if (!retries.Again()) fail with GetLastError();
class Retries {
  public:
    // True, after a pause, when the step that just failed is to be tried again; false, with
    // its error still set, when it is not.
    bool Again() {
        const DWORD error = GetLastError();
        if (met_ == 0) {
            start_ = GetTickCount();
        }
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
            GetTickCount() - start_ >= kRetryMilliseconds) {
            return false;
        }
        met_ = error;
        Sleep(pause_);
        pause_ = pause_ < 256 ? 2 * pause_ : pause_;
        return true;
    }
    // The error that a retry went past; 0 when none was needed.
    DWORD Met() const { return met_; }

  private:
    DWORD start_ = 0; // from the first failure on
    DWORD pause_ = 8;
    DWORD met_ = 0;
};

// The identity on disk of an open file, as it is now; false when it says nothing of the
// file.
bool IdentityOf(HANDLE file, FILE_ID_INFO& identity) {
    return ReadIdentity(file, identity) && IsKnown(identity);
}

// The identity of an open file that has two names or more, as IdentityOf gives it: a file
// with one name is no other's second name, and its identity is not read.
bool SecondNameIdentityOf(HANDLE file, FILE_ID_INFO& identity) {
    FILE_STANDARD_INFO standard = {};
    return fileio::StandardInformation(file, &standard) && standard.NumberOfLinks >= 2 &&
           IdentityOf(file, identity);
}

bool SameIdentity(const FILE_ID_INFO& a, const FILE_ID_INFO& b) {
    return a.VolumeSerialNumber == b.VolumeSerialNumber &&
           std::memcmp(a.FileId.Identifier, b.FileId.Identifier, sizeof a.FileId.Identifier) == 0;
}

// True when the file at path is source under a second name: both have known identities,
// the same, and both have two names or more. Two volumes can have one serial (clones, or
// file systems that give none) and their files one ID, but a file with one name has no
// second. Opened for its attributes only, the file at path shuts nobody out.
bool IsSameFileAs(const WideString& path, const LockedFile& source) {
    FILE_ID_INFO held = {};
    if (!SecondNameIdentityOf(source.handle()->file.get(), held)) {
        return false;
    }
    const File file(fileio::Create(path, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, 0));
    FILE_ID_INFO named = {};
    return file && SecondNameIdentityOf(file.get(), named) && SameIdentity(named, held);
}

// True when the file at path is the open file held, both with known identities.
bool NamesFile(const WideString& path, HANDLE held) {
    const File file(fileio::Create(path, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
    FILE_ID_INFO named = {}, kept = {};
    return file && IdentityOf(file.get(), named) && IdentityOf(held, kept) &&
           SameIdentity(named, kept);
}

// A target that is read-only or held open without write sharing (a running launcher) must
// stay as it is. Wine running as root replaces read-only files, so the attribute is looked
// at here rather than left to the rename. An existing target stays open in opened, for the
// copy to compare with; data holds what its name showed before.
FileResult TargetCanBeReplaced(const WideString& target, File& opened,
                               WIN32_FILE_ATTRIBUTE_DATA& data) {
    if (!fileio::AttributeData(target, &data)) {
        const DWORD error = GetLastError();
        data.dwFileAttributes = INVALID_FILE_ATTRIBUTES;
        // Nothing there yet is fine; a missing folder shows when the copy is made.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Done()
                                                                              : Failed(error);
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {FileStatus::kFolderInTheWay, ERROR_ACCESS_DENIED};
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return {FileStatus::kReadOnly, ERROR_SUCCESS};
    }
    opened.reset(fileio::Create(target, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!opened) {
        const DWORD error = GetLastError();
        return {error == ERROR_SHARING_VIOLATION ? FileStatus::kInUse : FileStatus::kFailed, error};
    }
    return Done();
}

// What one pass of a copy learns of the bytes it copies, besides its observer.
struct CopyPass {
    HANDLE compared = INVALID_HANDLE_VALUE; // a file of the same size, read alongside
    bool same = false;                      // so far, compared holds the same bytes
    CopyObserver* observer = nullptr;
};

// The bytes a copy of a file of size bytes reads at a time: kCopyBufferSize, or the whole
// file in whole pages when it is smaller. A committed buffer counts in full while it lives,
// and under Wine a read makes all the length it asks for resident.
DWORD ChunkFor(unsigned long long size) {
    constexpr DWORD kPage = 4096;
    return size < fileio::kCopyBufferSize ? static_cast<DWORD>(size / kPage + 1) * kPage
                                          : fileio::kCopyBufferSize;
}

// The pages of the last copy, kept for the next one: under Wine a read into pages that were
// never written costs 0.2 to 0.45 ms more for each 256 KiB, on a copy of 1 MiB that takes
// 1.5 ms. One block is kept at a time, with its size in its first bytes while nobody uses
// it, until ReleaseCopyMemory; a copy on another thread meanwhile makes a block of its own.
void* volatile keptCopyPages = nullptr;

// At least size bytes of committed pages for one copy, the kept block when it is large
// enough; kept for the next copy once this one is over.
class CopyPages {
  public:
    explicit CopyPages(DWORD size) {
        void* const kept = InterlockedExchangePointer(&keptCopyPages, nullptr);
        if (kept != nullptr && *static_cast<const DWORD*>(kept) >= size) {
            block_ = kept;
            size_ = *static_cast<const DWORD*>(kept);
            return;
        }
        if (kept != nullptr) {
            ReleasePages(kept);
        }
        block_ = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        size_ = size;
    }
    ~CopyPages() {
        if (block_ == nullptr) {
            return;
        }
        *static_cast<DWORD*>(block_) = size_;
        void* const previous = InterlockedExchangePointer(&keptCopyPages, block_);
        if (previous != nullptr) {
            ReleasePages(previous);
        }
    }
    CopyPages(const CopyPages&) = delete;
    CopyPages& operator=(const CopyPages&) = delete;

    unsigned char* get() const { return static_cast<unsigned char*>(block_); }

  private:
    void* block_;
    DWORD size_;
};

// Copies everything from the start of one open file, of size bytes, to the other; the
// Win32 error of the first short read or write (a full disk among them), ERROR_SUCCESS when
// all was copied.
DWORD CopyContents(HANDLE from, unsigned long long size, HANDLE to, CopyPass& pass) {
    // The file the copy is compared with is read into a second buffer, only when there is one.
    const DWORD chunk = ChunkFor(size);
    const bool comparing = pass.compared != INVALID_HANDLE_VALUE;
    const CopyPages memory(comparing ? 2 * chunk : chunk);
    if (memory.get() == nullptr) {
        return GetLastError();
    }
    unsigned char* const buffer = memory.get();
    unsigned char* const other = buffer + chunk;
    for (unsigned long long offset = 0;;) {
        DWORD read = 0;
        // The first read puts the file pointer back at the start, wherever a check left it.
        const bool readDone = offset == 0 ? fileio::ReadAt(from, 0, buffer, chunk, &read)
                                          : fileio::Read(from, buffer, chunk, &read);
        if (!readDone) {
            return GetLastError();
        }
        if (read == 0) {
            return ERROR_SUCCESS;
        }
        DWORD written = 0;
        if (!fileio::Write(to, buffer, read, &written)) {
            return GetLastError();
        }
        if (written != read) {
            return ERROR_DISK_FULL;
        }
        DWORD compared = 0;
        pass.same = pass.same && fileio::Read(pass.compared, other, read, &compared) &&
                    compared == read && std::memcmp(buffer, other, read) == 0;
        if (pass.observer != nullptr) {
            pass.observer->copied(*pass.observer, offset, buffer, read);
        }
        offset += read;
    }
}

// The name of a stream of the file at path: path, then stream (":name:$DATA").
void StreamPath(const WideString& path, const wchar_t* stream, WideString& out) {
    const std::size_t length = std::wcslen(stream);
    wchar_t* const joined = out.Resize(path.size() + length);
    std::memcpy(joined, path.c_str(), path.size() * sizeof(wchar_t));
    std::memcpy(joined + path.size(), stream, length * sizeof(wchar_t));
}

// Copies the named data streams of the file at from to the file at to, each written through
// to the disk; the Win32 error of the first that fails, ERROR_SUCCESS when all are copied.
// CopyFile carries them, and a program that a browser downloaded carries its Mark of the
// Web in one (Zone.Identifier), which SmartScreen reads before it starts the program. A
// file whose streams cannot be listed, or a volume that keeps no named streams (FAT, where
// such a name is invalid), has none to carry.
DWORD CopyStreams(const WideString& from, const WideString& to) {
    WIN32_FIND_STREAM_DATA found = {};
    const UniqueFind find(fileio::FindFirstStream(from, &found));
    if (!find) {
        return ERROR_SUCCESS;
    }
    do {
        if (std::wcscmp(found.cStreamName, L"::$DATA") == 0) {
            continue;
        }
        WideString fromStream, toStream;
        StreamPath(from, found.cStreamName, fromStream);
        StreamPath(to, found.cStreamName, toStream);
        const File in(fileio::Create(fromStream, GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
        File out(fileio::Create(toStream, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
        if (!out && GetLastError() == ERROR_INVALID_NAME) {
            return ERROR_SUCCESS;
        }
        if (!in || !out) {
            return GetLastError();
        }
        CopyPass pass;
        const DWORD error = CopyContents(
            in.get(), static_cast<unsigned long long>(found.StreamSize.QuadPart), out.get(), pass);
        if (error != ERROR_SUCCESS) {
            return error;
        }
        if (!fileio::Flush(out.get()) || !out.reset()) {
            return GetLastError();
        }
    } while (fileio::FindNextStream(find.get(), &found));
    return ERROR_SUCCESS;
}

// True when the attributes of path can be read and include the directory attribute. A
// folder opened as a file (without backup semantics) is refused as access denied.
bool IsFolder(const WideString& path) {
    const DWORD attributes = fileio::Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Marks file for deletion, with POSIX semantics where Windows has them: without, the name
// stays until the file's last handle closes (a scanner's, an indexer's), and no file can be
// made under it meanwhile, so that a downloader could not bring the next update. Windows
// before 10 1607, FAT and Wine refuse FileDispositionInfoEx, and the plain disposition
// does there.
bool MarkForDeletion(HANDLE file) {
    return fileio::DeleteOnClose(file, FILE_DISPOSITION_FLAG_DELETE |
                                           FILE_DISPOSITION_FLAG_POSIX_SEMANTICS) ||
           fileio::DeleteOnClose(file, 0);
}

// Removes the name that name was opened by, and that name only: a file with other names
// keeps them, its bytes and its attributes. A read-only name loses the attribute first,
// since Windows deletes no read-only file, and a file with other names gets it back. Both
// are read here rather than when the file was opened: while it was held, a hard link may
// have been made to it, or its attributes changed.
FileResult RemoveName(File& name) {
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    FILE_STANDARD_INFO standard = {};
    if (!fileio::AttributeTag(name.get(), &tag) ||
        !fileio::StandardInformation(name.get(), &standard)) {
        return Failed(GetLastError());
    }
    const DWORD attributes = tag.FileAttributes;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !fileio::SetAttributes(name.get(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return Failed(GetLastError());
    }
    Retries retries;
    bool marked = false;
    while (!(marked = MarkForDeletion(name.get())) && retries.Again()) {
    }
    const DWORD error = GetLastError();
    if (readOnly && (!marked || standard.NumberOfLinks > 1) &&
        !fileio::SetAttributes(name.get(), attributes)) {
        return Failed(GetLastError());
    }
    if (!marked) {
        return Failed(error);
    }
    // Under Wine this process keeps the file's Unix descriptor until this close is over, so
    // the server that every window waits on only unlinks the name, and the close frees the
    // blocks here. A deletion by name would leave that to the server, and no window of the
    // session would get a message for half a second (512 MiB).
    if (!name.reset()) {
        return Failed(GetLastError());
    }
    return Done(retries.Met());
}

// Removes the file name at path as a name, as a download is removed: a read-only file
// goes too, a link goes as the link, and a file with other names keeps them. A folder of
// that name is not a file's, and stays.
FileResult RemoveFileName(const WideString& path) {
    File name(fileio::Create(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT));
    if (!name) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {FileStatus::kMissing, error};
        }
        if (error == ERROR_ACCESS_DENIED && IsFolder(path)) {
            return {FileStatus::kFolderInTheWay, error};
        }
        return Failed(error);
    }
    return RemoveName(name);
}

// The temporary file of a copy: removed when it goes, once it was made, unless it has
// become the target.
class TemporaryFile {
  public:
    explicit TemporaryFile(const WideString& path) : path_(path) {}
    ~TemporaryFile() {
        if (made_ && !kept_) {
            RemoveFileName(path_);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Made() { made_ = true; }
    void Keep() { kept_ = true; }

  private:
    const WideString& path_;
    bool made_ = false;
    bool kept_ = false;
};

// Creates the temporary file of a copy as a new file. A name already there (what a cut run
// left, or a link that someone put in its place) is removed as a name first: a file opened
// through it would be another file, which the copy would write into.
FileResult CreateTemporary(const WideString& path, File& created) {
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    created.reset(fileio::Create(path, GENERIC_WRITE, 0, CREATE_NEW, flags));
    if (!created && GetLastError() == ERROR_FILE_EXISTS) {
        const FileResult removed = RemoveFileName(path);
        if (removed.status != FileStatus::kDone && removed.status != FileStatus::kMissing) {
            return removed;
        }
        created.reset(fileio::Create(path, GENERIC_WRITE, 0, CREATE_NEW, flags));
    }
    if (created) {
        return Done();
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && IsFolder(path)) {
        return {FileStatus::kFolderInTheWay, error};
    }
    return {error == ERROR_PATH_NOT_FOUND ? FileStatus::kMissing : FileStatus::kFailed, error};
}

// Opens the file at handle.path with flags for handle to hold. Readers are let in, writers,
// renames and deletions are not: a download that its downloader still writes fails here
// with a sharing violation. A reader that shuts out deletion, or a name that may not be
// deleted, still lets the download be read: it is then held for reading only, and stays
// for a later run rather than be removed through another handle than the one checked.
FileResult HoldName(LockedFile::Handle& handle, DWORD flags, DWORD share) {
    handle.file.reset(
        fileio::Create(handle.path, GENERIC_READ | kRemovalAccess, share, OPEN_EXISTING, flags));
    handle.refused = handle.file ? ERROR_SUCCESS : GetLastError();
    if (handle.refused == ERROR_SHARING_VIOLATION || handle.refused == ERROR_ACCESS_DENIED) {
        handle.file.reset(fileio::Create(handle.path, GENERIC_READ, share, OPEN_EXISTING, flags));
    }
    if (handle.file) {
        return Done();
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
        return {FileStatus::kBeingWritten, error};
    }
    // Only a file that is surely not there is missing: a failure to open one that is must
    // not pass for it.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        (error == ERROR_ACCESS_DENIED && IsFolder(handle.path))) {
        return {FileStatus::kMissing, error};
    }
    return Failed(error);
}

// See MakeSecondName; linked says whether the name is a hard link. Without staging, a copy
// is written under name itself.
FileResult SecondName(const WideString& path, const WideString& name, const WideString* staging,
                      bool* linked) {
    *linked = fileio::Link(path, name);
    if (!*linked && GetLastError() == ERROR_ALREADY_EXISTS &&
        RemoveFileName(name).status == FileStatus::kDone) {
        *linked = fileio::Link(path, name);
    }
    if (*linked) {
        return Done();
    }
    // Where the volume has no hard links, or this file has too many, a copy stands in.
    const File from(fileio::Create(path, GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!from) {
        return Failed(GetLastError());
    }
    const WideString& copyPath = staging != nullptr ? *staging : name;
    TemporaryFile written(copyPath);
    File to;
    const FileResult created = CreateTemporary(copyPath, to);
    if (created.status != FileStatus::kDone) {
        return created;
    }
    written.Made();
    CopyPass pass;
    FILE_STANDARD_INFO standard = {};
    if (!fileio::StandardInformation(from.get(), &standard)) {
        return Failed(GetLastError());
    }
    const DWORD copyError = CopyContents(
        from.get(), static_cast<unsigned long long>(standard.EndOfFile.QuadPart), to.get(), pass);
    if (copyError != ERROR_SUCCESS) {
        return Failed(copyError);
    }
    if (!fileio::Flush(to.get()) || !to.reset()) {
        return Failed(GetLastError());
    }
    Retries retries;
    while (staging != nullptr && !fileio::Rename(*staging, name)) {
        if (!retries.Again()) {
            return Failed(GetLastError());
        }
    }
    written.Keep();
    return Done(retries.Met());
}

} // namespace

bool DirectoryExists(const Utf8String& path) {
    WideString wide;
    return ToWidePath(path, wide) && IsFolder(wide);
}

bool FileExists(const Utf8String& path) {
    WideString wide;
    if (!ToWidePath(path, wide)) {
        return false;
    }
    // Wine reads a name's attributes without a request to its server, and a look into the
    // folder costs four. Only where the attributes cannot be read (a name pending deletion,
    // a file that shuts others out, a right that is missing) does the folder's entry tell.
    const DWORD attributes = fileio::Attributes(wide);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return false;
    }
    WIN32_FIND_DATAW found = {};
    const UniqueFind find(fileio::FindFirst(wide, &found));
    return find && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

LockedFile::LockedFile() = default;
LockedFile::~LockedFile() = default;

FileResult LockedFile::Open(const Utf8String& path) {
    return Opening(path, FILE_SHARE_READ);
}

FileResult LockedFile::OpenRenamable(const Utf8String& path) {
    return Opening(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
}

FileResult LockedFile::Opening(const Utf8String& path, unsigned long share) {
    Close();
    std::unique_ptr<Handle> handle(new Handle);
    if (!ToWidePath(path, handle->path)) {
        return Failed(ERROR_BAD_PATHNAME);
    }
    // A name surrogate stays held as itself. Any other reparse point (a cloud file's
    // placeholder, a file that Windows compressed or deduplicated) keeps its bytes behind a
    // filter and reads as a stub or as zeros as itself: it is held again through its
    // filter, and must then still be the file that the name was.
    FILE_STANDARD_INFO standard = {};
    FILE_ID_INFO named = {};
    bool known = false;
    for (DWORD flags = kNameFlags;; flags = FILE_FLAG_SEQUENTIAL_SCAN) {
        const FileResult opened = HoldName(*handle, flags, share);
        if (opened.status != FileStatus::kDone) {
            return opened;
        }
        FILE_ATTRIBUTE_TAG_INFO tag = {};
        if (!fileio::StandardInformation(handle->file.get(), &standard) ||
            !fileio::AttributeTag(handle->file.get(), &tag)) {
            return Failed(GetLastError());
        }
        FILE_ID_INFO filtered = {};
        if (flags != kNameFlags) {
            // Another file came under the name meanwhile, as a downloader's rename brings one.
            if (known &&
                !(IdentityOf(handle->file.get(), filtered) && SameIdentity(named, filtered))) {
                return {FileStatus::kBeingWritten, ERROR_SHARING_VIOLATION};
            }
            break;
        }
        if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
            IsReparseTagNameSurrogate(tag.ReparseTag)) {
            break;
        }
        known = IdentityOf(handle->file.get(), named);
        handle->file.reset();
    }
    handle->size = static_cast<unsigned long long>(standard.EndOfFile.QuadPart);
    handle_ = static_cast<std::unique_ptr<Handle>&&>(handle);
    return Done();
}

unsigned long long LockedFile::Size() const {
    return handle_ ? handle_->size : 0;
}

void LockedFile::Close() {
    handle_.reset();
}

FileResult LockedFile::Remove() {
    if (!handle_) {
        return Failed(ERROR_INVALID_HANDLE);
    }
    // Whatever happens, the file is no longer held once this returns.
    const std::unique_ptr<Handle> held = static_cast<std::unique_ptr<Handle>&&>(handle_);
    if (held->refused != ERROR_SUCCESS) {
        return Failed(held->refused);
    }
    return RemoveName(held->file);
}

FileResult CopyFileOver(const LockedFile& source, const Utf8String& target,
                        const Utf8String& temporary, CopyObserver* observer, KeptFile* kept,
                        const Utf8String& keptName) {
    WideString targetPath, temporaryPath, keptPath;
    if (!source.IsOpen() || !ToWidePath(target, targetPath) ||
        !ToWidePath(temporary, temporaryPath) ||
        (kept != nullptr && !ToWidePath(keptName, keptPath))) {
        return Failed(source.IsOpen() ? ERROR_BAD_PATHNAME : ERROR_INVALID_HANDLE);
    }
    File installed;
    WIN32_FILE_ATTRIBUTE_DATA named = {};
    const FileResult replaceable = TargetCanBeReplaced(targetPath, installed, named);
    // A target that is source under another name is read-only when source is, and the
    // caller's own hold on source keeps it from being opened for writing.
    if ((replaceable.status == FileStatus::kReadOnly || replaceable.status == FileStatus::kInUse) &&
        IsSameFileAs(targetPath, source)) {
        return {FileStatus::kSameFile, ERROR_SUCCESS};
    }
    if (replaceable.status != FileStatus::kDone) {
        return replaceable;
    }
    // The temporary file lies beside target, so that the rename below stays on one volume
    // and replaces target in one step. The guard goes after the file it removes is closed.
    TemporaryFile written(temporaryPath);
    File to;
    const FileResult created = CreateTemporary(temporaryPath, to);
    if (created.status != FileStatus::kDone) {
        return created;
    }
    written.Made();
    // Programs of one product often have the same size: only the bytes tell whether the
    // target already is this file. The size its name showed rules out most targets without
    // a query of the handle, which under Wine fetches its descriptor from the server (the
    // compare's reads need it anyway); a link's size is its own, not its file's.
    CopyPass pass;
    pass.observer = observer;
    const bool sized = (named.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    const unsigned long long namedSize =
        static_cast<unsigned long long>(named.nFileSizeHigh) << 32 | named.nFileSizeLow;
    FILE_STANDARD_INFO standard = {};
    if (installed && (!sized || namedSize == source.Size()) &&
        fileio::StandardInformation(installed.get(), &standard) &&
        static_cast<unsigned long long>(standard.EndOfFile.QuadPart) == source.Size()) {
        pass.compared = installed.get();
        pass.same = true;
    }
    const DWORD copyError =
        CopyContents(source.handle()->file.get(), source.Size(), to.get(), pass);
    if (copyError != ERROR_SUCCESS) {
        return Failed(copyError);
    }
    if (observer != nullptr && !observer->accepts(*observer)) {
        return {FileStatus::kRefused, ERROR_SUCCESS};
    }
    if (pass.same) {
        return {FileStatus::kUnchanged, ERROR_SUCCESS};
    }
    // The file replaced gets its second name before the rename, so that the replacement
    // stays one step and either file is there under one of the names at every moment. It is
    // held once the rename is done, since neither Windows nor Wine replaces a file that is
    // open; a link is held only while it still names the file replaced.
    FILE_ID_INFO replaced = {};
    const bool keeping = kept != nullptr && installed;
    const bool known = keeping && IdentityOf(installed.get(), replaced);
    bool linked = false;
    installed.reset();
    if (!fileio::Flush(to.get())) {
        return Failed(GetLastError());
    }
    if (!to.reset()) {
        return Failed(GetLastError());
    }
    const DWORD streamsError = CopyStreams(source.handle()->path, temporaryPath);
    if (streamsError != ERROR_SUCCESS) {
        return Failed(streamsError);
    }
    if (keeping) {
        // The kept copy needs no staging: the rename below, written through, puts it on the
        // disk before the file it stands for is replaced, and until then a torn one is a
        // leftover that a later run removes.
        const FileResult made = SecondName(targetPath, keptPath, nullptr, &linked);
        if (made.status != FileStatus::kDone) {
            return {FileStatus::kNotKept, made.error};
        }
    }
    Retries retries;
    while (!fileio::Rename(temporaryPath, targetPath)) {
        if (!retries.Again()) {
            const DWORD error = GetLastError();
            if (keeping) {
                RemoveFileName(keptPath);
            }
            return Failed(error);
        }
    }
    written.Keep();
    FILE_ID_INFO held = {};
    if (keeping && kept->Open(keptName).status == FileStatus::kDone && linked &&
        !(known && IdentityOf(kept->file().handle()->file.get(), held) &&
          SameIdentity(held, replaced))) {
        kept->Close();
    }
    return Done(retries.Met());
}

bool IsSameFile(const LockedFile& file, const Utf8String& path) {
    WideString widePath;
    return file.IsOpen() && ToWidePath(path, widePath) && IsSameFileAs(widePath, file);
}

void ReleaseCopyMemory() {
    void* const kept = InterlockedExchangePointer(&keptCopyPages, nullptr);
    if (kept != nullptr) {
        ReleasePages(kept);
    }
}

bool RemoveLeftoverCopy(const Utf8String& temporary) {
    WideString temporaryPath;
    if (!ToWidePath(temporary, temporaryPath)) {
        return false;
    }
    const FileStatus removed = RemoveFileName(temporaryPath).status;
    return removed == FileStatus::kDone || removed == FileStatus::kMissing;
}

FileResult CompareWithFile(const LockedFile& file, const Utf8String& path) {
    LockedFile other;
    const FileResult opened = other.Open(path);
    if (!file.IsOpen() || opened.status != FileStatus::kDone) {
        return file.IsOpen() ? opened : Failed(ERROR_INVALID_HANDLE);
    }
    if (other.Size() != file.Size()) {
        return Done();
    }
    constexpr DWORD kChunk = 1 << 16;
    const UniqueVirtualMemory memory(
        VirtualAlloc(nullptr, 2 * kChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!memory) {
        return Failed(GetLastError());
    }
    unsigned char* const mine = static_cast<unsigned char*>(memory.get());
    unsigned char* const theirs = mine + kChunk;
    const HANDLE files[] = {file.handle()->file.get(), other.handle()->file.get()};
    for (unsigned long long offset = 0; offset < file.Size(); offset += kChunk) {
        DWORD read = 0, compared = 0;
        if (!fileio::ReadAt(files[0], offset, mine, kChunk, &read) ||
            !fileio::ReadAt(files[1], offset, theirs, kChunk, &compared)) {
            return Failed(GetLastError());
        }
        if (read != compared || std::memcmp(mine, theirs, read) != 0) {
            return Done();
        }
    }
    return {FileStatus::kUnchanged, ERROR_SUCCESS};
}

FileResult MakeSecondName(const Utf8String& path, const Utf8String& name,
                          const Utf8String& staging) {
    WideString widePath, wideName, wideStaging;
    if (!ToWidePath(path, widePath) || !ToWidePath(name, wideName) ||
        !ToWidePath(staging, wideStaging)) {
        return Failed(ERROR_BAD_PATHNAME);
    }
    bool linked = false;
    return SecondName(widePath, wideName, &wideStaging, &linked);
}

FileResult KeptFile::PutBack(const Utf8String& target) {
    WideString targetPath;
    if (!file_.IsOpen() || !ToWidePath(target, targetPath)) {
        return Failed(file_.IsOpen() ? ERROR_BAD_PATHNAME : ERROR_INVALID_HANDLE);
    }
    // The hold lasts through the rename, whose opening its sharing lets through: nobody can
    // write the file between the check and the rename.
    const LockedFile::Handle& held = *file_.handle();
    FileResult result = Done();
    if (!NamesFile(held.path, held.file.get())) {
        result = {FileStatus::kMissing, ERROR_FILE_NOT_FOUND};
    } else {
        Retries retries;
        while (!fileio::Rename(held.path, targetPath)) {
            if (!retries.Again()) {
                result = Failed(GetLastError());
                break;
            }
        }
    }
    file_.Close();
    return result;
}
