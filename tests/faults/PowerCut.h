#pragma once

// The disk states that a power cut can leave in a product folder, worked out from what a
// run changed there (faultplan::Changes), under this model of NTFS:
//
// - Names and sizes (a creation, a rename, a deletion, a size change, a write that makes a
//   file longer) go to NTFS's log in the order they are made, and the log reaches the disk
//   in that order, so the disk holds a prefix of them. The prefix reaches at least the last
//   one that was written through, or that a later flush of the same file covered:
//   MoveFileEx with MOVEFILE_WRITE_THROUGH "does not return until the file is actually
//   moved on the disk"; FlushFileBuffers writes a file's buffered data and its metadata;
//   a handle opened with FILE_FLAG_WRITE_THROUGH writes through every change it makes.
// - A file's data is what it held at its last FlushFileBuffers. Later writes wait in the
//   system file cache, which "File Caching" says the lazy writer writes to the disk "at
//   intervals determined by the operating system", and closing the file does not write
//   them ("Flushing System-Buffered I/O Data to Disk"). So each file's later writes have
//   either reached the disk or not, and the walk takes both cases for every such file; a
//   write that has not reads as what the file held before, zeros past its old end. With
//   its new size in the log, a file can come back longer, its new bytes zeros.
// - A hard link (CreateHardLink) is a name change like a creation: a second name of the
//   file, whose bytes are the file's under either name.
// - A deletion marked on a handle (FILE_DISPOSITION_INFO, FILE_FLAG_DELETE_ON_CLOSE, or
//   DeleteFile while the file is open) is made when the file's last handle is closed, and
//   takes the name it was marked through; the file's other names stay. A
//   power cut while the run still holds it leaves the file; a kill closes the run's
//   handles, so a cut that comes just after a kill may find the deletion in the log.
//
// Folders and attributes are left as they were: the program makes, removes and marks none
// in the walk's update (an attribute change still takes its place in the order).
//
// The walk on a volume without hard links keeps this model, with every hard link refused:
// it holds for a share whose server keeps its files on NTFS, and for an NTFS file that has
// all the links it can have. FAT keeps no log, and a cut there can leave less than a
// prefix of the changes, which this model does not take.

#include "tests/faults/FaultPlan.h"
#include "tests/support/FileTree.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

struct DiskState {
    FileTree files;          // the product folder, each file as a digest (DiskModel::Bytes)
    std::string description; // what of the run reached the disk
};

class DiskModel {
  public:
    // before: the product folder as the run found it, with each file's bytes; folder: its
    // path as the run named it, ending with '\'; changes: what the run changed there.
    DiskModel(const FileTree& before, const std::string& folder,
              const std::vector<faultplan::Change>& changes);

    // Every state that a power cut can leave once the run made the operations before
    // operation `cut` (the first is 1; one past the last is a cut once the run is over).
    // killed: the run was killed there, and Windows closed its handles, before the cut.
    // None, and Problem() says why, when the changes do not fit the folder as modelled.
    std::vector<DiskState> StatesBefore(std::size_t cut, bool killed);

    // The bytes of a digest in a state's files.
    const std::string& Bytes(const std::string& digest) const;

    const std::string& Problem() const { return problem_; }

  private:
    struct Replay;

    // The digest of file's bytes once the steps of it that reached the disk are made: its
    // unflushed writes if written, its size changes among the first logged changes. Each
    // set of bytes is made once.
    const std::string& DigestOf(const Replay& run, int file, bool written, std::size_t logged);

    const FileTree& before_;
    std::string folder_;
    const std::vector<faultplan::Change>& changes_;
    std::map<std::string, std::string> bytes_;   // by digest
    std::map<std::string, std::string> digests_; // of a file's contents, by what made them
    std::string problem_;
};
