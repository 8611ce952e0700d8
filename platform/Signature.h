#pragma once

// Publisher continuity for the launcher: an update must come from whoever signed what it
// replaces.

#include "platform/AnsiString.h"
#include "platform/FileSystem.h"

// Whether the held candidate may replace the program at installed; candidate is read
// through its handle only. True when installed is missing or carries no Authenticode
// signature: there is no publisher to hold the update to. When installed is signed, true
// only if Windows verifies candidate's signature (no user interface, no revocation check
// over the network) and candidate's signer has the same whole subject name as installed's. The
// trust libraries are loaded from the system folder for the check and released after it.
bool SignedByInstalledPublisher(const AnsiString& installed, const LockedFile& candidate);
