#pragma once

// What a file's PE headers say: whether it is a program that can run on this Windows, and
// what the copy and the signature check need to know of it.

#include "platform/FileSystem.h"

// Why a file is not a program that runs here, in the order the checks are made. kNoCode
// stays last, for callers that keep a table of the checks and check it against the last.
enum class ProgramCheck {
    kRuns,            // a program for this Windows, as far as its headers and entry show
    kUnreadable,      // a read failed: the Win32 error says why
    kNotAProgram,     // no "MZ", PE signature or 32- or 64-bit optional header
    kCutShort,        // headers, a section or the certificate table end past the file
    kNotAnExecutable, // a DLL, or a file its linker did not mark executable
    kOtherProcessor,  // for a processor this Windows does not run
    kOtherSubsystem,  // neither a Windows GUI nor a console program: EFI, native, and others
    kOtherWindows,    // its subsystem version is below 3.10, or above this Windows
    kNeedsSignature,  // it forces code integrity checks, and carries no signature
    kNoSections,      // nothing to map
    kTooManySections, // more sections than this Windows' loader takes
    kLayoutWrong,     // alignments, or section offsets, that the loader does not map
    kEntryOutside,    // the entry point lies in no section's mapped raw data
    kEntryNotCode,    // the entry's section can be neither executed nor, without NX, read
    kImageSizeWrong,  // SizeOfImage short of the last section, or more than can be mapped
    kNoCode,          // the bytes at the entry point are zeros: an empty body
};

struct ProgramHeaders {
    ProgramCheck check = ProgramCheck::kUnreadable;
    unsigned long error = 0;           // the Win32 error of kUnreadable
    unsigned long checksum = 0;        // the optional header's PE checksum; 0 when none
    unsigned long long checksumAt = 0; // where the checksum lies in the file
    bool signatureEmbedded = false;    // a certificate table is declared
    unsigned long imageVersion = 0;    // MajorImageVersion | MinorImageVersion << 16
    // Where the raw data of the section that ends last in the file begins; 0 when none has
    // any.
    unsigned long long lastSectionAt = 0;
};

// Reads file's headers, its section table and a few bytes at its entry point, whatever
// the size of the file; never the whole body. Bytes after the last section (an overlay,
// as signed and self-extracting programs have) are allowed. The checksum is not judged
// here: Windows starts a program whose checksum does not match.
ProgramHeaders ReadProgramHeaders(const LockedFile& file);

// The zero bytes at its end from which a program may be a download that was given its size
// first and then cut off.
constexpr unsigned long kZeroTail = 512;

// The check of a program's body, which rides on the one pass of its copy as the copy's
// observer. A program whose last kZeroTail bytes or more are zeros is refused when the
// layout cannot explain them: when they reach back over the whole raw data of the last
// section, which a linker never writes as zeros. Zeros inside that section (the padding of
// its file alignment, 4 KiB with older linkers, or a zeroed resource at its end) and after
// it are the program's own. Whatever the zeros, whole (a verified signature covers the
// file) or a PE checksum that matches accepts it: the sum, and where the headers declare it
// (those four bytes count as zeros; headers lie in the copy's first read, and a checksum
// declared further on never matches), none when the checksum is 0. A checksum that does not
// match refuses nothing on its own: Windows starts such programs.
class ProgramBodyCheck : public CopyObserver {
  public:
    ProgramBodyCheck(const ProgramHeaders& headers, bool whole);
    void Copied(unsigned long long offset, const unsigned char* bytes, unsigned long size);
    bool Accepts() const;

  private:
    bool whole_;
    bool summed_; // a checksum is declared, and to be checked
    unsigned long checksum_;
    unsigned long long checksumAt_;
    unsigned long long lastSectionAt_;
    unsigned long sum_ = 0;              // one's complement, the checksum's own bytes as zeros
    unsigned long long lastByteEnd_ = 0; // just after the last byte copied that is not zero
    unsigned long long size_ = 0;        // bytes copied
};
