#include "platform/win32/FileIo.h"

#include "platform/win32/FileIoFaults.h"

namespace fileio {

namespace {

// Windows 10 1607's information class, which the headers declare for newer targets only.
constexpr FILE_INFO_BY_HANDLE_CLASS kFileDispositionInfoEx =
    static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The program's build goes ahead with every operation, and this compiles to nothing. The
// tests' build of this file asks their fault plan first.
bool GoesAhead(Operation operation) {
#ifdef VERIF_FILE_FAULTS
    return Proceed(operation);
#else
    static_cast<void>(operation);
    return true;
#endif
}

// The tests' build tells their plan what an operation that went ahead changed, so that a
// test can work out what a power cut would leave. The program's build tells nothing, and
// this compiles to done.
bool Told(bool done, const Change& change) {
#ifdef VERIF_FILE_FAULTS
    if (done) {
        Changed(change);
    }
#else
    static_cast<void>(change);
#endif
    return done;
}

// Where the next write to file begins, which only the tests' build needs to know.
unsigned long long WritePosition(HANDLE file) {
#ifdef VERIF_FILE_FAULTS
    const DWORD error = GetLastError();
    LARGE_INTEGER position = {};
    SetFilePointerEx(file, position, &position, FILE_CURRENT);
    SetLastError(error);
    return static_cast<unsigned long long>(position.QuadPart);
#else
    static_cast<void>(file);
    return 0;
#endif
}

} // namespace

HANDLE Create(const WideString& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (!GoesAhead(Operation::kCreate)) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file =
        CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    Told(file != INVALID_HANDLE_VALUE,
         {Operation::kCreate, file, path.c_str(), nullptr, 0, nullptr, 0, disposition, flags});
    return file;
}

// Moving the file pointer touches nothing on disk: it is part of the read that follows.
bool Seek(HANDLE file, unsigned long long offset) {
    LARGE_INTEGER position = {};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != FALSE;
}

bool ReadAt(HANDLE file, unsigned long long offset, void* buffer, DWORD size, DWORD* read) {
    return Seek(file, offset) && Read(file, buffer, size, read);
}

bool Read(HANDLE file, void* buffer, DWORD size, DWORD* read) {
    if (!GoesAhead(Operation::kRead)) {
        *read = 0;
        return false;
    }
    return ReadFile(file, buffer, size, read, nullptr) != FALSE;
}

bool Write(HANDLE file, const void* buffer, DWORD size, DWORD* written) {
    if (!GoesAhead(Operation::kWrite)) {
        *written = 0;
        return false;
    }
    const unsigned long long at = WritePosition(file);
    const bool done = WriteFile(file, buffer, size, written, nullptr) != FALSE;
    return Told(done, {Operation::kWrite, file, nullptr, nullptr, at, buffer, *written});
}

bool Flush(HANDLE file) {
    if (!GoesAhead(Operation::kFlush)) {
        return false;
    }
    return Told(FlushFileBuffers(file) != FALSE, {Operation::kFlush, file});
}

bool Close(HANDLE file) {
    if (!GoesAhead(Operation::kClose)) {
        // A close that fails gives the handle up all the same, as CloseHandle does when the
        // last writes of a file fail.
        const DWORD error = GetLastError();
        CloseHandle(file);
        Told(true, {Operation::kClose, file});
        SetLastError(error);
        return false;
    }
    const bool closed = CloseHandle(file) != FALSE;
    Told(true, {Operation::kClose, file});
    return closed;
}

bool Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    if (!GoesAhead(Operation::kInformation)) {
        return false;
    }
    return GetFileInformationByHandle(file, information) != FALSE;
}

bool StandardInformation(HANDLE file, FILE_STANDARD_INFO* standard) {
    if (!GoesAhead(Operation::kInformation)) {
        return false;
    }
    return GetFileInformationByHandleEx(file, FileStandardInfo, standard, sizeof(*standard)) !=
           FALSE;
}

// Counted as an information read, as Information is.
bool IdInformation(HANDLE file, FILE_ID_INFO* identity) {
    if (!GoesAhead(Operation::kInformation)) {
        return false;
    }
    return GetFileInformationByHandleEx(file, FileIdInfo, identity, sizeof(*identity)) != FALSE;
}

// Counted as the attribute read it is.
bool AttributeTag(HANDLE file, FILE_ATTRIBUTE_TAG_INFO* tag) {
    if (!GoesAhead(Operation::kInformation)) {
        return false;
    }
    return GetFileInformationByHandleEx(file, FileAttributeTagInfo, tag, sizeof(*tag)) != FALSE;
}

bool Rename(const WideString& from, const WideString& to) {
    if (!GoesAhead(Operation::kRename)) {
        return false;
    }
    const DWORD how = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    const bool renamed = MoveFileExW(from.c_str(), to.c_str(), how) != FALSE;
    return Told(renamed,
                {Operation::kRename, nullptr, from.c_str(), to.c_str(), 0, nullptr, 0, how});
}

bool Link(const WideString& existing, const WideString& name) {
    if (!GoesAhead(Operation::kLink)) {
        return false;
    }
    return Told(CreateHardLinkW(name.c_str(), existing.c_str(), nullptr) != FALSE,
                {Operation::kLink, nullptr, existing.c_str(), name.c_str()});
}

bool DeleteOnClose(HANDLE file, DWORD flags) {
    if (!GoesAhead(Operation::kDeleteOnClose)) {
        return false;
    }
    FILE_DISPOSITION_INFO_EX ex = {};
    ex.Flags = flags;
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    const bool marked =
        flags != 0
            ? SetFileInformationByHandle(file, kFileDispositionInfoEx, &ex, sizeof ex) != FALSE
            : SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                         sizeof disposition) != FALSE;
    return Told(marked, {Operation::kDeleteOnClose, file, nullptr, nullptr, 0, nullptr, 0,
                         static_cast<DWORD>(disposition.DeleteFile)});
}

DWORD Attributes(const WideString& path) {
    if (!GoesAhead(Operation::kAttributes)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return GetFileAttributesW(path.c_str());
}

// Counted as the attribute read it is.
bool AttributeData(const WideString& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
    if (!GoesAhead(Operation::kAttributes)) {
        return false;
    }
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, data) != FALSE;
}

bool SetAttributes(HANDLE file, DWORD attributes) {
    if (!GoesAhead(Operation::kSetAttributes)) {
        return false;
    }
    // Times of 0 leave the file's times as they are, and attributes of 0 would leave its
    // attributes too: none at all is said as FILE_ATTRIBUTE_NORMAL.
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return Told(SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE,
                {Operation::kSetAttributes, file, nullptr, nullptr, 0, nullptr, 0, attributes});
}

HANDLE FindFirst(const WideString& path, WIN32_FIND_DATAW* found) {
    if (!GoesAhead(Operation::kFindFirst)) {
        return INVALID_HANDLE_VALUE;
    }
    return FindFirstFileW(path.c_str(), found);
}

// Counted as the look into a folder it is; the next streams come with it.
HANDLE FindFirstStream(const WideString& path, WIN32_FIND_STREAM_DATA* found) {
    if (!GoesAhead(Operation::kFindFirst)) {
        return INVALID_HANDLE_VALUE;
    }
    return FindFirstStreamW(path.c_str(), FindStreamInfoStandard, found, 0);
}

bool FindNextStream(HANDLE find, WIN32_FIND_STREAM_DATA* found) {
    return FindNextStreamW(find, found) != FALSE;
}

} // namespace fileio
