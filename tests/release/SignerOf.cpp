// signer_of.exe FILE: asks Windows whether FILE's Authenticode signature is valid, as the
// shell's "Digital Signatures" page and the program's own publisher check do, and prints
// the signer's subject ("C=FR, O=..., CN=...") and the signature's digest algorithm.
// Exits 0 when the signature is accepted, 1 with WinVerifyTrust's status when it is not,
// 2 on a usage or system error.

#include <windows.h>

#include <wincrypt.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstdio>
#include <string>

namespace {

std::string SubjectOf(const CERT_CONTEXT* certificate) {
    char text[512] = {};
    CertNameToStrA(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR, text,
                   sizeof text);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: signer_of FILE\n");
        return 2;
    }
    wchar_t path[MAX_PATH] = {};
    if (MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH) == 0) {
        return 2;
    }
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const HWND noUser = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG status = WinVerifyTrust(noUser, &action, &data);

    int result = 0;
    if (status != ERROR_SUCCESS) {
        std::printf("not accepted: status 0x%08lX\n", static_cast<unsigned long>(status));
        result = 1;
    } else {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer =
            provider != nullptr ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (signer == nullptr || signer->csCertChain == 0 || signer->psSigner == nullptr) {
            std::printf("accepted, but no signer could be read\n");
            result = 2;
        } else {
            const char* digest = signer->psSigner->HashAlgorithm.pszObjId;
            const bool sha256 = digest != nullptr && std::string(digest) == szOID_NIST_sha256;
            std::printf("subject: %s\n", SubjectOf(signer->pasCertChain[0].pCert).c_str());
            std::printf("digest: %s\n", sha256 ? "SHA-256" : digest != nullptr ? digest : "?");
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noUser, &action, &data);
    return result;
}
