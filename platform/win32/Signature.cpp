#include "platform/Signature.h"

#include "platform/win32/Executable.h"
#include "platform/win32/FileIo.h"
#include "platform/win32/LockedFileHandle.h"

#include <windows.h>

#include <wincrypt.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>

namespace {

// ---- Whether the installed program is signed, read from its own headers.

enum class Embedded { kNone, kPresent, kUnknown };

// Whether path carries an embedded Authenticode signature, judged by its certificate table
// alone: the trust functions give the same answer for a file with no signature and one whose
// signature cannot be parsed, and those two must not be confused. A file that is there but
// cannot be read is unknown, with the Win32 error in error.
Embedded EmbeddedSignatureOf(const WideString& path, unsigned long& error) {
    const File file(fileio::Create(path, GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!file) {
        error = GetLastError();
        const DWORD attributes = fileio::Attributes(path);
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       (attributes != INVALID_FILE_ATTRIBUTES &&
                        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                   ? Embedded::kNone
                   : Embedded::kUnknown;
    }
    FILE_STANDARD_INFO standard = {};
    if (!fileio::StandardInformation(file.get(), &standard)) {
        error = GetLastError();
        return Embedded::kUnknown;
    }
    const unsigned long long size = static_cast<unsigned long long>(standard.EndOfFile.QuadPart);
    const ProgramHeaders headers = ReadProgramHeaders(file.get(), size);
    if (headers.check == ProgramCheck::kUnreadable) {
        error = headers.error;
        return Embedded::kUnknown;
    }
    return headers.signatureEmbedded ? Embedded::kPresent : Embedded::kNone;
}

// ---- The trust libraries, loaded for one check.

// Only the system folder's copy, never one of the same name planted beside the program.
// Windows 7 without KB2533623 rejects the flag; there the full path does the same, and its
// altered search path takes the DLL's own imports from the system folder too.
UniqueModule LoadSystemLibrary(const wchar_t* name) {
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        const UINT needed = GetSystemDirectoryW(nullptr, 0); // with its terminating NUL
        if (needed == 0) {
            return UniqueModule();
        }
        const std::size_t nameLength = std::wcslen(name);
        WideString path;
        wchar_t* data = path.Resize(needed + nameLength);
        const UINT length = GetSystemDirectoryW(data, needed);
        if (length == 0 || length >= needed) {
            return UniqueModule();
        }
        data[length] = L'\\';
        std::memcpy(data + length + 1, name, (nameLength + 1) * sizeof(wchar_t));
        module = LoadLibraryExW(data, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return UniqueModule(module);
}

template <class Function>
bool Bind(const UniqueModule& module, const char* name, Function& function) {
    // By way of void (*)(): GetProcAddress's own type matches no real signature.
    function = reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(module.get(), name)));
    return function != nullptr;
}

struct TrustApi {
    // wintrust is released before crypt32, which it uses.
    UniqueModule crypt32;
    UniqueModule wintrust;
    decltype(&::CryptQueryObject) cryptQueryObject = nullptr;
    decltype(&::CryptMsgGetParam) cryptMsgGetParam = nullptr;
    decltype(&::CryptMsgClose) cryptMsgClose = nullptr;
    decltype(&::CertFindCertificateInStore) certFindCertificateInStore = nullptr;
    decltype(&::CertFreeCertificateContext) certFreeCertificateContext = nullptr;
    decltype(&::CertCloseStore) certCloseStore = nullptr;
    decltype(&::WinVerifyTrust) winVerifyTrust = nullptr;
    decltype(&::WTHelperProvDataFromStateData) wtHelperProvDataFromStateData = nullptr;
    decltype(&::WTHelperGetProvSignerFromChain) wtHelperGetProvSignerFromChain = nullptr;

    bool Load() {
        crypt32 = LoadSystemLibrary(L"crypt32.dll");
        wintrust = LoadSystemLibrary(L"wintrust.dll");
        return crypt32 && wintrust && Bind(crypt32, "CryptQueryObject", cryptQueryObject) &&
               Bind(crypt32, "CryptMsgGetParam", cryptMsgGetParam) &&
               Bind(crypt32, "CryptMsgClose", cryptMsgClose) &&
               Bind(crypt32, "CertFindCertificateInStore", certFindCertificateInStore) &&
               Bind(crypt32, "CertFreeCertificateContext", certFreeCertificateContext) &&
               Bind(crypt32, "CertCloseStore", certCloseStore) &&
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

Certificate NoCertificate(const TrustApi& api) {
    return Certificate(nullptr, CertificateFree{api.certFreeCertificateContext});
}

// The certificate of the signer that path's embedded signature names, read without judging
// the signature; empty when it cannot be read.
Certificate StatedSigner(const TrustApi& api, const WideString& path) {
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

// Kept read-only: a member initialised from the macro itself copies from a writable one.
constexpr GUID kGenericVerify = WINTRUST_ACTION_GENERIC_VERIFY_V2;

EncodedName NameOf(const CERT_NAME_BLOB& name) {
    return {name.pbData, name.cbData};
}

// One WinVerifyTrust verification of an open file, its state held until this goes. The
// file is read through its handle: what is verified is what the caller holds.
class TrustVerification {
  public:
    TrustVerification(const TrustApi& api, const LockedFile::Handle& file) : api_(api) {
        file_.cbStruct = sizeof file_;
        file_.pcwszFilePath = file.path.c_str();
        file_.hFile = file.file.get();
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

    LONG Status() const { return status_; }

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
    GUID action_ = kGenericVerify;
    WINTRUST_FILE_INFO file_ = {};
    WINTRUST_DATA data_ = {};
    LONG status_ = TRUST_E_NOSIGNATURE;
};

// ---- What WinVerifyTrust's result says.

// How far a signature holds: trusted; intact, when its digest and its signer's own
// signature hold but Windows' policy does not trust the signer; revoked, when its
// certificate was withdrawn or distrusted; broken, when it does not match the file or
// cannot be read. Windows checks the digest before it builds the chain, so a result about
// the chain means that the digest held.
enum class Trust : unsigned char { kTrusted, kIntact, kRevoked, kBroken };

struct TrustResult {
    LONG result;
    Trust trust;
};

// Every result not listed here, a bad digest or a signature that cannot be read among
// them, leaves the file unproven.
constexpr TrustResult kTrustResults[] = {
    {ERROR_SUCCESS, Trust::kTrusted},
    {static_cast<LONG>(CERT_E_UNTRUSTEDROOT), Trust::kIntact},
    {static_cast<LONG>(CERT_E_UNTRUSTEDTESTROOT), Trust::kIntact},
    {static_cast<LONG>(CERT_E_CHAINING), Trust::kIntact},
    {static_cast<LONG>(CERT_E_EXPIRED), Trust::kIntact},
    {static_cast<LONG>(CERT_E_REVOKED), Trust::kRevoked},
    {static_cast<LONG>(CRYPT_E_REVOKED), Trust::kRevoked},
    {static_cast<LONG>(TRUST_E_EXPLICIT_DISTRUST), Trust::kRevoked},
};

Trust TrustOf(LONG result) {
    for (const TrustResult& known : kTrustResults) {
        if (known.result == result) {
            return known.trust;
        }
    }
    return Trust::kBroken;
}

} // namespace

PublisherCheck SignatureVerdict(long trustResult, bool publisherHeld) {
    const Trust trust = TrustOf(trustResult);
    if (trust == Trust::kBroken) {
        return PublisherCheck::kSignatureInvalid;
    }
    return trust == Trust::kTrusted || (trust == Trust::kIntact && !publisherHeld)
               ? PublisherCheck::kAccepted
               : PublisherCheck::kSignerRefused;
}

PublisherResult CheckPublisher(const Utf8String& installed, const LockedFile& candidate,
                               bool candidateSigned, SignerRule sameSigner) {
    WideString installedPath;
    if (!candidate.IsOpen() || !ToWidePath(installed, installedPath)) {
        return {PublisherCheck::kInstalledUnreadable, ERROR_BAD_PATHNAME};
    }
    unsigned long error = 0;
    const Embedded publisherSigned = EmbeddedSignatureOf(installedPath, error);
    if (publisherSigned == Embedded::kUnknown) {
        return {PublisherCheck::kInstalledUnreadable, error};
    }
    if (!candidateSigned) {
        return {publisherSigned == Embedded::kNone ? PublisherCheck::kAccepted
                                                   : PublisherCheck::kOtherPublisher,
                0};
    }
    TrustApi api;
    if (!api.Load()) {
        return {PublisherCheck::kTrustUnavailable, GetLastError()};
    }
    // The installed launcher is held to the signer it names, whether or not its signature
    // still verifies: it is already trusted by being installed, and judging it would let
    // damage to it (or an expired certificate) end continuity. A signature that names no
    // readable signer refuses every update rather than counting as none.
    const Certificate publisher = publisherSigned == Embedded::kPresent
                                      ? StatedSigner(api, installedPath)
                                      : NoCertificate(api);
    if (publisherSigned == Embedded::kPresent && !publisher) {
        return {PublisherCheck::kInstalledUnreadable, 0};
    }
    // Earlier checks read through the same handle: the provider gets it at the start.
    if (!fileio::Seek(candidate.handle()->file.get(), 0)) {
        return {PublisherCheck::kSignatureInvalid, GetLastError()};
    }
    const TrustVerification verification(api, *candidate.handle());
    const unsigned long status = static_cast<unsigned long>(verification.Status());
    const PublisherCheck verdict = SignatureVerdict(verification.Status(), publisher != nullptr);
    // An intact signature accepted keeps its result: the reason Windows would not trust it.
    if (verdict != PublisherCheck::kAccepted || !publisher) {
        return {verdict, status};
    }
    const CERT_CONTEXT* signer = verification.Signer();
    if (signer == nullptr) {
        return {PublisherCheck::kSignatureInvalid, status};
    }
    if (!sameSigner(NameOf(publisher->pCertInfo->Subject), NameOf(signer->pCertInfo->Subject))) {
        return {PublisherCheck::kOtherPublisher, 0};
    }
    return {PublisherCheck::kAccepted, 0};
}
