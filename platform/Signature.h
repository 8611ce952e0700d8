#pragma once

// Who signed a program, for publisher continuity: a program that replaces a signed one must
// carry a signature, and a signed one must be intact; whether its signer may take over from
// the installed one's is the caller's rule.

#include "platform/FileSystem.h"
#include "platform/Utf8String.h"

// A name as a certificate encodes it (DER), valid during a call of the rule it is given to.
struct EncodedName {
    const unsigned char* bytes;
    unsigned long size;
};
// Whether a candidate's signer may replace what the installed file's signer signed. Who may
// take over is the product's decision, and the platform knows no product; the rule is
// called during the check rather than the names handed back because the names lie in
// certificates that the trust provider holds only until the check is over, and the check
// then copies nothing.
using SignerRule = bool (*)(const EncodedName& installedSigner, const EncodedName& candidateSigner);

enum class PublisherCheck {
    kAccepted,            // no publisher to hold it to, or signed by the installed one's
    kInstalledUnreadable, // the installed file, or the signer it names, cannot be read
    kTrustUnavailable,    // the trust libraries did not load
    kSignatureInvalid,    // the candidate's signature does not match it, or cannot be read
    kSignerRefused,       // its signer is revoked, or not trusted where a publisher is held
    kOtherPublisher,      // the installed file is signed, the candidate unsigned or refused
};

struct PublisherResult {
    PublisherCheck check;
    unsigned long error; // the Win32 or trust error, where there is one
};

// What a WinVerifyTrust result means for a candidate, with or without an installed
// publisher to hold it to: kAccepted, kSignatureInvalid or kSignerRefused. A publisher
// needs a signature that Windows trusts; without one, a signature only has to show the
// file whole, which an untrusted root, an expired certificate or a missing chain leave
// true (the digest is checked before the chain).
PublisherCheck SignatureVerdict(long trustResult, bool publisherHeld);

// Whether the held candidate may replace the program at installed; candidate is read
// through its handle only, and candidateSigned says whether its headers declare a
// signature. A candidate that carries one is verified (no user interface, no revocation
// check over the network) and judged by SignatureVerdict, whoever signed installed. When
// installed is signed, the candidate must carry such a signature whose signer's subject
// name sameSigner accepts beside the one installed's signature names; a missing installed
// file, or a folder in its place, is unsigned. A signed candidate accepted is one whose
// digest held: the file is whole. The trust libraries are loaded from the system folder for
// a check and released after it, and only when there is a signature to check.
PublisherResult CheckPublisher(const Utf8String& installed, const LockedFile& candidate,
                               bool candidateSigned, SignerRule sameSigner);
