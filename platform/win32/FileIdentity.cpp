#include "platform/win32/FileIdentity.h"

#include "platform/win32/FileIo.h"

#include <cstring>

bool ReadIdentity(HANDLE file, FILE_ID_INFO& identity) {
    if (fileio::IdInformation(file, &identity)) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!fileio::Information(file, &information)) {
        return false;
    }
    identity = {};
    identity.VolumeSerialNumber = information.dwVolumeSerialNumber;
    const DWORD index[2] = {information.nFileIndexLow, information.nFileIndexHigh};
    std::memcpy(identity.FileId.Identifier, index, sizeof index);
    return true;
}

bool IsKnown(const FILE_ID_INFO& identity) {
    unsigned long long halves[2] = {};
    std::memcpy(halves, identity.FileId.Identifier, sizeof halves);
    // A 64-bit index of all ones has zeros above it.
    return (halves[0] | halves[1]) != 0 &&
           !(halves[0] == ~0ull && (halves[1] == 0 || halves[1] == ~0ull));
}
