#include "platform/Signature.h"

#include <windows.h>

#include <wincrypt.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

// ---- Whether the installed program is signed, read from its own headers.

enum class Embedded { none, present, unknown };

class File {
  public:
    explicit File(const AnsiString& path)
        : handle_(CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
          error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS) {}
    ~File() {
        if (IsOpen()) {
            CloseHandle(handle_);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Missing() const {
        return error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND;
    }

    // Reads up to size bytes from offset; count is short past the end of the file.
    bool ReadAt(LONG offset, void* buffer, DWORD size, DWORD* count) const {
        return SetFilePointer(handle_, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ReadFile(handle_, buffer, size, count, nullptr) != FALSE;
    }

  private:
    HANDLE handle_;
    DWORD error_;
};

// Headers is IMAGE_NT_HEADERS32 or IMAGE_NT_HEADERS64, as the optional header's magic says.
template <class Headers> Embedded SecurityDirectoryOf(const unsigned char* bytes, DWORD count) {
    Headers headers;
    std::memcpy(&headers, bytes, sizeof headers);
    constexpr DWORD optional = offsetof(Headers, OptionalHeader);
    constexpr DWORD end = optional + offsetof(decltype(headers.OptionalHeader), DataDirectory) +
                          (IMAGE_DIRECTORY_ENTRY_SECURITY + 1) * sizeof(IMAGE_DATA_DIRECTORY);
    if (count < end || headers.FileHeader.SizeOfOptionalHeader < end - optional ||
        headers.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_SECURITY) {
        return Embedded::none;
    }
    return headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size != 0
               ? Embedded::present
               : Embedded::none;
}

// Whether path carries an embedded Authenticode signature, judged by its certificate table
// alone: the trust functions give the same answer for a file with no signature and one whose
// signature cannot be parsed, and those two must not be confused. A file that is there but
// cannot be read is unknown.
Embedded EmbeddedSignatureOf(const AnsiString& path) {
    const File file(path);
    if (!file.IsOpen()) {
        return file.Missing() ? Embedded::none : Embedded::unknown;
    }
    IMAGE_DOS_HEADER dos = {};
    DWORD count = 0;
    if (!file.ReadAt(0, &dos, sizeof dos, &count)) {
        return Embedded::unknown;
    }
    if (count < sizeof dos || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) {
        return Embedded::none;
    }
    unsigned char headers[sizeof(IMAGE_NT_HEADERS64)] = {};
    if (!file.ReadAt(dos.e_lfanew, headers, sizeof headers, &count)) {
        return Embedded::unknown;
    }
    // Signature, file header and magic sit alike in both forms.
    IMAGE_NT_HEADERS32 common;
    std::memcpy(&common, headers, sizeof common);
    if (count < offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + sizeof(WORD) ||
        common.Signature != IMAGE_NT_SIGNATURE) {
        return Embedded::none;
    }
    switch (common.OptionalHeader.Magic) {
    case IMAGE_NT_OPTIONAL_HDR32_MAGIC:
        return SecurityDirectoryOf<IMAGE_NT_HEADERS32>(headers, count);
    case IMAGE_NT_OPTIONAL_HDR64_MAGIC:
        return SecurityDirectoryOf<IMAGE_NT_HEADERS64>(headers, count);
    }
    return Embedded::none;
}

// ---- The trust libraries, loaded for one check.

struct ModuleFree {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

// Only the system folder's copy, never one of the same name planted beside the program.
// Windows 7 without KB2533623 rejects the flag; there the full path does the same, and its
// altered search path takes the DLL's own imports from the system folder too.
Module LoadSystemLibrary(const char* name) {
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        char folder[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) {
            return Module();
        }
        const AnsiString path = AnsiString(folder, length) + "\\" + name;
        module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return Module(module);
}

template <class Function> bool Bind(const Module& module, const char* name, Function& function) {
    // By way of void (*)(): GetProcAddress's own type matches no real signature.
    function = reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(module.get(), name)));
    return function != nullptr;
}

struct TrustApi {
    // wintrust is released before crypt32, which it uses.
    Module crypt32;
    Module wintrust;
    decltype(&::CryptQueryObject) cryptQueryObject = nullptr;
    decltype(&::CryptMsgGetParam) cryptMsgGetParam = nullptr;
    decltype(&::CryptMsgClose) cryptMsgClose = nullptr;
    decltype(&::CertFindCertificateInStore) certFindCertificateInStore = nullptr;
    decltype(&::CertFreeCertificateContext) certFreeCertificateContext = nullptr;
    decltype(&::CertCloseStore) certCloseStore = nullptr;
    decltype(&::CertCompareCertificateName) certCompareCertificateName = nullptr;
    decltype(&::WinVerifyTrust) winVerifyTrust = nullptr;
    decltype(&::WTHelperProvDataFromStateData) wtHelperProvDataFromStateData = nullptr;
    decltype(&::WTHelperGetProvSignerFromChain) wtHelperGetProvSignerFromChain = nullptr;

    bool Load() {
        crypt32 = LoadSystemLibrary("crypt32.dll");
        wintrust = LoadSystemLibrary("wintrust.dll");
        return crypt32 && wintrust && Bind(crypt32, "CryptQueryObject", cryptQueryObject) &&
               Bind(crypt32, "CryptMsgGetParam", cryptMsgGetParam) &&
               Bind(crypt32, "CryptMsgClose", cryptMsgClose) &&
               Bind(crypt32, "CertFindCertificateInStore", certFindCertificateInStore) &&
               Bind(crypt32, "CertFreeCertificateContext", certFreeCertificateContext) &&
               Bind(crypt32, "CertCloseStore", certCloseStore) &&
               Bind(crypt32, "CertCompareCertificateName", certCompareCertificateName) &&
               Bind(wintrust, "WinVerifyTrust", winVerifyTrust) &&
               Bind(wintrust, "WTHelperProvDataFromStateData", wtHelperProvDataFromStateData) &&
               Bind(wintrust, "WTHelperGetProvSignerFromChain", wtHelperGetProvSignerFromChain);
    }
};

struct CertificateFree {
    decltype(&::CertFreeCertificateContext) free;
    void operator()(const CERT_CONTEXT* certificate) const { free(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

struct StoreClose {
    decltype(&::CertCloseStore) close;
    void operator()(HCERTSTORE store) const { close(store, 0); }
};
using Store = std::unique_ptr<void, StoreClose>;

struct MessageClose {
    decltype(&::CryptMsgClose) close;
    void operator()(HCRYPTMSG message) const { close(message); }
};
using Message = std::unique_ptr<void, MessageClose>;

// The wide form of an ANSI path, as the trust functions take it.
class WidePath {
  public:
    explicit WidePath(const AnsiString& path)
        : valid_(MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, text_, MAX_PATH) != 0) {}
    bool Valid() const { return valid_; }
    const wchar_t* c_str() const { return text_; }

  private:
    wchar_t text_[MAX_PATH] = {};
    bool valid_;
};

Certificate NoCertificate(const TrustApi& api) {
    return Certificate(nullptr, CertificateFree{api.certFreeCertificateContext});
}

// The certificate of the signer that path's embedded signature names, read without judging
// the signature; empty when it cannot be read.
Certificate StatedSigner(const TrustApi& api, const WidePath& path) {
    DWORD encoding = 0, content = 0, format = 0;
    HCERTSTORE rawStore = nullptr;
    HCRYPTMSG rawMessage = nullptr;
    const BOOL found = api.cryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                                            CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content,
                                            &format, &rawStore, &rawMessage, nullptr);
    const Store store(rawStore, StoreClose{api.certCloseStore});
    const Message message(rawMessage, MessageClose{api.cryptMsgClose});
    DWORD size = 0;
    if (!found ||
        !api.cryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size)) {
        return NoCertificate(api);
    }
    std::unique_ptr<unsigned char[]> signerInfo(new unsigned char[size]);
    if (!api.cryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, signerInfo.get(),
                              &size)) {
        return NoCertificate(api);
    }
    return Certificate(api.certFindCertificateInStore(store.get(), encoding, 0,
                                                      CERT_FIND_SUBJECT_CERT, signerInfo.get(),
                                                      nullptr),
                       CertificateFree{api.certFreeCertificateContext});
}

// One WinVerifyTrust verification of a file, its state held until this goes.
class TrustVerification {
  public:
    TrustVerification(const TrustApi& api, const WidePath& path) : api_(api) {
        file_.cbStruct = sizeof file_;
        file_.pcwszFilePath = path.c_str();
        data_.cbStruct = sizeof data_;
        data_.dwUIChoice = WTD_UI_NONE;
        data_.fdwRevocationChecks = WTD_REVOKE_NONE;
        data_.dwUnionChoice = WTD_CHOICE_FILE;
        data_.pFile = &file_;
        data_.dwStateAction = WTD_STATEACTION_VERIFY;
        // Nothing is fetched over the network, not even to build the chain.
        data_.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
        status_ = api_.winVerifyTrust(NoUser(), &action_, &data_);
    }
    ~TrustVerification() {
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        api_.winVerifyTrust(NoUser(), &action_, &data_);
    }
    TrustVerification(const TrustVerification&) = delete;
    TrustVerification& operator=(const TrustVerification&) = delete;

    // The certificate that signed the file, or nullptr unless the signature was accepted.
    const CERT_CONTEXT* Signer() const {
        if (status_ != ERROR_SUCCESS) {
            return nullptr;
        }
        CRYPT_PROVIDER_DATA* provider = api_.wtHelperProvDataFromStateData(data_.hWVTStateData);
        if (provider == nullptr) {
            return nullptr;
        }
        CRYPT_PROVIDER_SGNR* signer = api_.wtHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
        if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) {
            return nullptr;
        }
        return signer->pasCertChain[0].pCert;
    }

  private:
    // There is no interactive user to ask.
    static HWND NoUser() { return static_cast<HWND>(INVALID_HANDLE_VALUE); }

    const TrustApi& api_;
    GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO file_ = {};
    WINTRUST_DATA data_ = {};
    LONG status_ = TRUST_E_NOSIGNATURE;
};

} // namespace

bool SignedByInstalledPublisher(const AnsiString& installed, const AnsiString& candidate) {
    switch (EmbeddedSignatureOf(installed)) {
    case Embedded::none:
        return true;
    case Embedded::unknown:
        return false;
    case Embedded::present:
        break;
    }
    const WidePath installedPath(installed);
    const WidePath candidatePath(candidate);
    TrustApi api;
    if (!installedPath.Valid() || !candidatePath.Valid() || !api.Load()) {
        return false;
    }
    // The installed launcher is held to the signer it names, whether or not its signature
    // still verifies: it is already trusted by being installed, and judging it would let
    // damage to it (or an expired certificate) end continuity. A signature that names no
    // readable signer refuses every update rather than counting as none.
    const Certificate publisher = StatedSigner(api, installedPath);
    if (!publisher) {
        return false;
    }
    const TrustVerification verification(api, candidatePath);
    const CERT_CONTEXT* signer = verification.Signer();
    return signer != nullptr &&
           api.certCompareCertificateName(X509_ASN_ENCODING, &publisher->pCertInfo->Subject,
                                          &signer->pCertInfo->Subject) != FALSE;
}
