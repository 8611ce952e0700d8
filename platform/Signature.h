#pragma once

// Publisher continuity for the launcher: an update must come from whoever signed what it
// replaces, and a signed update must be intact.

#include "platform/FileSystem.h"
#include "platform/Utf8String.h"

enum class PublisherCheck {
    kAccepted,            // no publisher to hold it to, or signed by the installed one's
    kInstalledUnreadable, // the installed file, or the signer it names, cannot be read
    kTrustUnavailable,    // the trust libraries did not load
    kSignatureInvalid,    // the candidate's own signature does not verify
    kOtherPublisher,      // the installed file is signed, the candidate not by its signer
};

struct PublisherResult {
    PublisherCheck check;
    unsigned long error; // the Win32 or trust error, where there is one
};

// Whether the held candidate may replace the program at installed; candidate is read
// through its handle only, and candidateSigned says whether its headers declare a
// signature. A candidate that carries one must verify (no user interface, no revocation
// check over the network), whoever signed installed. When installed is signed, the
// candidate must carry a verified signature whose signer has the same whole subject name
// as installed's; a missing installed file, or a folder in its place, is unsigned. The
// trust libraries are loaded from the system folder for a check and released after it,
// and only when there is a signature to check.
PublisherResult CheckPublisher(const Utf8String& installed, const LockedFile& candidate,
                               bool candidateSigned);
