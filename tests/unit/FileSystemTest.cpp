#include "platform/FileSystem.h"
#include "platform/Executable.h"
#include "platform/Paths.h"
#include "platform/win32/FileIo.h"

#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Holders.h"
#include "tests/support/Paths.h"
#include "tests/support/Printers.h"
#include "tests/support/ProgramImage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

TEST(ExtractFilePath, KeepsUpToLastSeparatorOrDrive) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\Program Files\\Produit\\Verif.exe", "C:\\Program Files\\Produit\\"},
        {"C:Verif.exe", "C:"},
        {"Verif.exe", ""},
        {"C:\\", "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    }
}

// The temporary file of a copy to "x" is named "x" + kTemporary here, as the installer names
// it: what a cut copy leaves.
const char kTemporary[] = ".verif-tmp";

// CopyFileOver on its own: what the installer's cases cannot show.
class CopyFileOverTest : public testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder_.Path() + name; }

    // Holds source as the installer does, and copies it over target.
    FileResult Copy(const std::string& source, const std::string& target) {
        LockedFile download;
        const FileResult opened = download.Open(source.c_str());
        if (opened.status != FileStatus::kDone) {
            return opened;
        }
        return CopyFileOver(download, target.c_str(), (target + kTemporary).c_str());
    }

    TempFolder folder_{"verif-copy"};
};

TEST_F(CopyFileOverTest, TargetGetsEveryByteAndNothingIsLeftBeside) {
    constexpr std::size_t kMiB = 1 << 20;
    constexpr std::size_t kBuffer = fileio::kCopyBufferSize;
    const struct {
        const char* fault;
        std::size_t sourceSize;
        std::size_t targetSize;   // 0: no target yet
        std::size_t leftoverSize; // 0: no temporary file left by a run cut short
    } cases[] = {
        {"keeps the tail of a longer target", 5000, 3 * kMiB, 0},
        {"drops or repeats a chunk past the first buffer", 2 * kBuffer + 12345, 0, 0},
        {"stops short at exactly one buffer", kBuffer, 100, 0},
        {"compares a same-sized target beyond its first buffer", 3 * kBuffer + 7, 3 * kBuffer + 7,
         0},
        {"fails on an empty download", 0, 5000, 0},
        {"keeps the tail of a longer leftover, or leaves it beside", 7000, 100, 3 * kMiB},
    };
    unsigned seed = 0;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string folder = Path("case" + std::to_string(++index) + "\\");
        ASSERT_TRUE(MakeFolder(folder));
        const std::string source = PatternBytes(c.sourceSize, ++seed);
        WriteTextFile(folder + "source.bin", source);
        if (c.targetSize != 0) {
            WriteTextFile(folder + "target.bin", PatternBytes(c.targetSize, ++seed));
        }
        if (c.leftoverSize != 0) {
            WriteTextFile(folder + "target.bin.verif-tmp", PatternBytes(c.leftoverSize, ++seed));
        }
        EXPECT_EQ(Copy(folder + "source.bin", folder + "target.bin").status, FileStatus::kDone);
        const FileTree expected = {{"source.bin", source}, {"target.bin", source}};
        EXPECT_EQ(TreeDifferences(expected, ReadTree(folder)), "");
    }
}

// What a killed run left beside a target goes, read-only or not, whether or not the target
// is there, and nothing else does.
TEST_F(CopyFileOverTest, LeftoverOfACopyCutShortIsRemoved) {
    WriteTextFile(Path("lanceur.exe"), "installed");
    WriteTextFile(Path("lanceur.exe.verif-tmp"), "half a copy");
    WriteTextFile(Path("image.jpg.verif-tmp"), "half a copy");
    ASSERT_TRUE(SetReadOnly(Path("image.jpg.verif-tmp")));
    WriteTextFile(Path("vrf1A2B.tmp"), "not ours to judge");

    EXPECT_TRUE(RemoveLeftoverCopy(Path("lanceur.exe.verif-tmp").c_str()));
    EXPECT_TRUE(RemoveLeftoverCopy(Path("image.jpg.verif-tmp").c_str()));
    EXPECT_TRUE(RemoveLeftoverCopy(Path("nothing-left.bmp.verif-tmp").c_str()));
    EXPECT_TRUE(RemoveLeftoverCopy(Path("no-such-folder\\image.bmp.verif-tmp").c_str()));
    const FileTree expected = {{"lanceur.exe", "installed"}, {"vrf1A2B.tmp", "not ours to judge"}};
    EXPECT_EQ(TreeDifferences(expected, ReadTree(folder_.Path())), "");
}

TEST_F(CopyFileOverTest, TargetThatMustStayIsLeftAsItWas) {
    WriteTextFile(Path("download.exe"), "new");
    WriteTextFile(Path("read-only.exe"), "old");
    WriteTextFile(Path("running.exe"), "old");
    WriteTextFile(Path("same.exe"), "new");
    WriteTextFile(Path("copy-blocked.exe"), "old");
    ASSERT_TRUE(MakeFolder(Path("copy-blocked.exe.verif-tmp")));
    ASSERT_TRUE(MakeFolder(Path("folder.exe")));
    ASSERT_TRUE(SetReadOnly(Path("read-only.exe")));
    HeldFile running(Path("running.exe"), HeldFile::kInUse);
    ASSERT_TRUE(running.Held());
    const FileTree before = ReadTree(folder_.Path());

    const struct {
        const char* target;
        FileStatus status;
        unsigned long error;
    } cases[] = {
        {"read-only.exe", FileStatus::kReadOnly, 0},
        {"running.exe", FileStatus::kInUse, ERROR_SHARING_VIOLATION},
        {"no-such-folder\\new.exe", FileStatus::kMissing, ERROR_PATH_NOT_FOUND},
        // Neither folder is the copy's to remove.
        {"folder.exe", FileStatus::kFolderInTheWay, ERROR_ACCESS_DENIED},
        {"copy-blocked.exe", FileStatus::kFolderInTheWay, ERROR_ACCESS_DENIED},
        // Already the download's bytes: nothing to replace, and nothing to announce.
        {"same.exe", FileStatus::kUnchanged, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const FileResult copy = Copy(Path("download.exe"), Path(c.target));
        EXPECT_EQ(copy.status, c.status);
        EXPECT_EQ(copy.error, c.error);
    }
    EXPECT_EQ(TreeDifferences(before, ReadTree(folder_.Path())), "");
}

// A program's end is looked at, and its checksum summed, in the copy's one pass: a program
// whose zeros at its end reach back over its last section is refused unless its checksum
// matches or a signature covered it; zeros within that section are its own; a checksum that
// does not match refuses nothing by itself.
TEST_F(CopyFileOverTest, ProgramEndingInZerosIsRefusedUnlessShownWhole) {
    ProgramShape shape;
    shape.sectionBytes = (3 << 20) / 2 + 1;
    const std::string program = WithPeChecksum(ProgramImage(shape));
    // The last section's raw data ends in 511 bytes of padding: the most file alignment adds.
    ASSERT_EQ(program.size() - 1 - program.find_last_not_of('\0'), 511u);
    const std::size_t at = PeHeadersAt(program) + kPeChecksum;
    const std::size_t lastSectionAt = program.size() - (shape.sectionBytes + 511);
    // A cut that zeros the whole last section and 600 bytes before it.
    const std::size_t cut = program.size() - lastSectionAt + 600;
    // The last count bytes of image zeroed, as a download cut off after its size was set.
    const auto endingInZeros = [](std::string image, std::size_t count) {
        std::fill(image.end() - static_cast<std::ptrdiff_t>(count), image.end(), '\0');
        return image;
    };
    constexpr std::size_t kBuffer = fileio::kCopyBufferSize;
    std::string changed = program;
    changed[kBuffer + 4097] ^= 0x40;
    // The zeros straddle a buffer's end: 412 bytes in it, 100 after it.
    const std::string straddling = endingInZeros(program.substr(0, 4 * kBuffer + 100), 512);
    const struct {
        const char* fault;
        std::string download;
        bool checked; // a program, not an image
        bool whole;   // a verified signature covers it
        FileStatus status;
    } cases[] = {
        {"a whole program, ending in padding, is refused", program, true, false, FileStatus::kDone},
        {"a checksum that does not match refuses a program", changed, true, false,
         FileStatus::kDone},
        {"a program cut off is installed", endingInZeros(program, cut), true, false,
         FileStatus::kRefused},
        {"a program whose last section ends in zeros is refused", endingInZeros(program, 600), true,
         false, FileStatus::kDone},
        {"zeros across two reads are not seen", straddling, true, false, FileStatus::kRefused},
        {"a checksum summed wrongly past the first buffer refuses a whole program",
         WithPeChecksum(endingInZeros(program, cut)), true, false, FileStatus::kDone},
        {"a verified signature does not show the file whole", endingInZeros(program, cut), true,
         true, FileStatus::kDone},
        {"an image is judged as a program", endingInZeros(program, cut), false, false,
         FileStatus::kDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        WriteTextFile(Path("download.exe"), c.download);
        WriteTextFile(Path("installed.exe"), "old");
        ProgramHeaders headers;
        std::memcpy(&headers.checksum, &c.download[at], 4);
        headers.checksumAt = at;
        headers.lastSectionAt = lastSectionAt;
        ProgramBodyCheck body(headers, c.whole);
        LockedFile download;
        ASSERT_EQ(download.Open(Path("download.exe").c_str()).status, FileStatus::kDone);
        EXPECT_EQ(CopyFileOver(download, Path("installed.exe").c_str(),
                               Path("installed.exe.verif-tmp").c_str(), c.checked ? &body : nullptr)
                      .status,
                  c.status);
        download.Close();
        const FileTree expected = {
            {"download.exe", c.download},
            {"installed.exe", c.status == FileStatus::kDone ? c.download : "old"}};
        EXPECT_EQ(TreeDifferences(expected, ReadTree(folder_.Path())), "");
    }
}

// Windows' CopyFileA gives the copy the source's attributes (Wine's does not): a read-only
// download would make a read-only launcher, and every later update of it would be refused.
TEST_F(CopyFileOverTest, ReadOnlyDownloadDoesNotMakeTheTargetReadOnly) {
    WriteTextFile(Path("download.exe"), "new");
    WriteTextFile(Path("installed.exe"), "old");
    ASSERT_TRUE(SetReadOnly(Path("download.exe")));

    EXPECT_EQ(Copy(Path("download.exe"), Path("installed.exe")).status, FileStatus::kDone);
    EXPECT_FALSE(IsReadOnly(Path("installed.exe")));
    EXPECT_EQ(ReadTextFile(Path("installed.exe")), "new");
}

// Only writers are shut out: a program that merely reads the download (a virus scanner)
// does not hold the update back.
TEST_F(CopyFileOverTest, DownloadOpenForReadingIsCopied) {
    WriteTextFile(Path("download.exe"), "new");
    HeldFile reader(Path("download.exe"), HeldFile::kInUse);
    ASSERT_TRUE(reader.Held());

    EXPECT_EQ(Copy(Path("download.exe"), Path("installed.exe")).status, FileStatus::kDone);
    EXPECT_EQ(ReadTextFile(Path("installed.exe")), "new");
}

// The installer holds the download from its checks through the copy: nobody may swap it in
// between, yet the copy itself reads it, and the installer then removes it, read-only or
// not.
TEST_F(CopyFileOverTest, LockedFileShutsOutWritersRenamesAndDeletionButNotTheCopy) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only download" : "download");
        WriteTextFile(Path("download.exe"), "checked");
        WriteTextFile(Path("other.exe"), "swapped");
        if (readOnly) {
            ASSERT_TRUE(SetReadOnly(Path("download.exe")));
        }
        LockedFile download;
        ASSERT_EQ(download.Open(Path("download.exe").c_str()).status, FileStatus::kDone);
        EXPECT_EQ(download.Size(), 7u);

        EXPECT_FALSE(WriteOver(Path("download.exe"), "swapped"));
        EXPECT_FALSE(RenameOver(Path("other.exe"), Path("download.exe")));
        EXPECT_FALSE(RenameOver(Path("download.exe"), Path("moved.exe")));
        EXPECT_FALSE(DeleteFileW(LongForm(Path("download.exe")).c_str()));
        const std::string installed = Path(readOnly ? "installed-2.exe" : "installed.exe");
        EXPECT_EQ(
            CopyFileOver(download, installed.c_str(), (installed + kTemporary).c_str()).status,
            FileStatus::kDone);
        EXPECT_EQ(ReadTextFile(installed), "checked");

        EXPECT_EQ(download.Remove().status, FileStatus::kDone);
        EXPECT_FALSE(download.IsOpen());
        EXPECT_FALSE(PathExists(Path("download.exe")));
    }
}

// A download is removed as a name: a file it shares with names outside keeps them, every
// byte and its attributes. A reader that shuts out deletion when the download is held
// leaves it held for reading only, and the download then stays: no other handle than the
// one checked removes it. Wine shows a symbolic link to a file as the file itself and
// deletes that file through the link, where Windows takes the link away: links are left
// out here.
TEST_F(CopyFileOverTest, RemovalTakesTheDownloadsNameOnly) {
    TempFolder outside("verif-outside");
    const struct {
        const char* fault;
        bool secondName; // the download is a hard link of a file outside
        bool readOnly;
        bool reader; // shuts out deletion while the download is held, gone before removal
        FileStatus status;
        unsigned long error;
        bool linkedWhileHeld = false; // the second name is made once the download is held
    } cases[] = {
        {"empties the file outside", true, false, false, FileStatus::kDone, 0},
        {"keeps a read-only download, or the outside file loses its attribute", true, true, false,
         FileStatus::kDone, 0},
        {"removes a download through another handle than the one checked", true, false, true,
         FileStatus::kFailed, ERROR_SHARING_VIOLATION},
        {"takes the names a read-only download had when it was held for all it has, and the "
         "outside file loses its attribute",
         true, true, false, FileStatus::kDone, 0, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string download = Path("download" + std::to_string(++index) + ".jpg");
        const std::string other = outside.Path() + std::to_string(index) + ".jpg";
        const std::string bytes = PatternBytes(5000, index);
        const bool linkedFirst = c.secondName && !c.linkedWhileHeld;
        WriteTextFile(linkedFirst ? other : download, bytes);
        if (linkedFirst) {
            ASSERT_TRUE(MakeHardLink(download, other));
        }
        if (c.readOnly) {
            ASSERT_TRUE(SetReadOnly(download));
        }
        std::unique_ptr<HeldFile> reader;
        if (c.reader) {
            reader = std::make_unique<HeldFile>(download, HeldFile::kInUse);
            ASSERT_TRUE(reader->Held());
        }
        LockedFile held;
        ASSERT_EQ(held.Open(download.c_str()).status, FileStatus::kDone);
        reader.reset();
        if (c.linkedWhileHeld) {
            ASSERT_TRUE(MakeHardLink(other, download));
        }

        const FileResult removed = held.Remove();
        EXPECT_EQ(removed.status, c.status);
        EXPECT_EQ(removed.error, c.error);
        EXPECT_FALSE(held.IsOpen());
        EXPECT_EQ(PathExists(download), c.status != FileStatus::kDone);
        if (c.secondName) {
            EXPECT_EQ(ReadTextFile(other), bytes);
            EXPECT_EQ(IsReadOnly(other), c.readOnly);
        }
    }
}

// A copy never writes through a name that stood where its temporary file goes: a second
// name of a file outside goes as a name, read-only or not, and that file keeps its bytes
// and its attributes. A read-only name in the way would otherwise refuse every update.
TEST_F(CopyFileOverTest, TemporaryNameThatIsASecondNameIsNotWrittenThrough) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        TempFolder outside("verif-outside");
        const std::string bytes = PatternBytes(7000, 3);
        WriteTextFile(outside.Path() + "other.bin", bytes);
        WriteTextFile(Path("download.exe"), "new");
        WriteTextFile(Path("installed.exe"), "old");
        ASSERT_TRUE(MakeHardLink(Path("installed.exe.verif-tmp"), outside.Path() + "other.bin"));
        if (readOnly) {
            ASSERT_TRUE(SetReadOnly(outside.Path() + "other.bin"));
        }

        const FileResult copied = Copy(Path("download.exe"), Path("installed.exe"));
        EXPECT_EQ(copied.status, FileStatus::kDone);
        EXPECT_EQ(copied.error, 0u);
        EXPECT_EQ(ReadTextFile(outside.Path() + "other.bin"), bytes);
        EXPECT_EQ(IsReadOnly(outside.Path() + "other.bin"), readOnly);
        const FileTree expected = {{"download.exe", "new"}, {"installed.exe", "new"}};
        EXPECT_EQ(TreeDifferences(expected, ReadTree(folder_.Path())), "");
    }
}

// A download that is the target under a second name is already in place: the caller's own
// hold, or the attribute they share, must not pass for a target that must stay.
TEST_F(CopyFileOverTest, DownloadThatIsTheTargetIsTheSameFile) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        const std::string target = Path(readOnly ? "read-only.exe" : "installed.exe");
        const std::string download = target + ".download";
        WriteTextFile(target, "installed");
        ASSERT_TRUE(MakeHardLink(download, target));
        if (readOnly) {
            ASSERT_TRUE(SetReadOnly(target));
        }
        EXPECT_EQ(Copy(download, target).status, FileStatus::kSameFile);
        EXPECT_EQ(ReadTextFile(target), "installed");
        EXPECT_FALSE(PathExists(target + kTemporary));
    }
}

// Missing is what the installer takes for "not downloaded": only a file that is surely not
// there may be missing, and a folder in its place counts as none.
TEST_F(CopyFileOverTest, MissingDownloadCannotBeHeldAndNothingMoves) {
    WriteTextFile(Path("installed.exe"), "old");
    ASSERT_TRUE(MakeFolder(Path("folder.exe")));
    const FileTree before = ReadTree(folder_.Path());

    const struct {
        const char* download;
        unsigned long error;
    } cases[] = {
        {"download.exe", ERROR_FILE_NOT_FOUND},
        {"no-such-folder\\download.exe", ERROR_PATH_NOT_FOUND},
        {"folder.exe", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.download);
        LockedFile download;
        const FileResult opened = download.Open(Path(c.download).c_str());
        EXPECT_EQ(opened.status, FileStatus::kMissing);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_NE(CopyFileOver(download, Path("installed.exe").c_str(),
                               Path("installed.exe.verif-tmp").c_str())
                      .status,
                  FileStatus::kDone);
    }
    EXPECT_EQ(TreeDifferences(before, ReadTree(folder_.Path())), "");
}

TEST_F(CopyFileOverTest, LockedFileRefusesADownloadStillBeingWritten) {
    WriteTextFile(Path("download.exe"), "half");
    HeldFile writer(Path("download.exe"), HeldFile::kWriting);
    ASSERT_TRUE(writer.Held());

    LockedFile download;
    const FileResult opened = download.Open(Path("download.exe").c_str());
    EXPECT_EQ(opened.status, FileStatus::kBeingWritten);
    EXPECT_EQ(opened.error, static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(download.IsOpen());
}
