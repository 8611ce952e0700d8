#include "platform/FileSystem.h"

#include "tests/support/FileTree.h"
#include "tests/support/Printers.h"
#include "tests/support/TempFolder.h"

#include <windows.h>
#undef DeleteFile

#include <gtest/gtest.h>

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

// CopyFileOver on its own: what the installer's cases cannot show.
class CopyFileOverTest : public testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder_.Path() + name; }

    TempFolder folder_{"verif-copy"};
};

TEST_F(CopyFileOverTest, TargetGetsEveryByteAndNothingIsLeftBeside) {
    constexpr std::size_t kMiB = 1 << 20;
    const struct {
        const char* fault;
        std::size_t sourceSize;
        std::size_t targetSize; // 0: no target yet
    } cases[] = {
        {"keeps the tail of a longer target", 5000, 3 * kMiB},
        {"drops or repeats a chunk past the first buffer", 2 * kMiB + 12345, 0},
        {"stops short at exactly one buffer", kMiB, 100},
        {"fails on an empty download", 0, 5000},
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
        EXPECT_EQ(CopyFileOver(folder + "source.bin", folder + "target.bin").status,
                  CopyStatus::kCopied);
        const FileTree expected = {{"source.bin", source}, {"target.bin", source}};
        EXPECT_EQ(TreeDifferences(expected, ReadTree(folder)), "");
    }
}

// Windows' CopyFileA gives the copy the source's attributes (Wine's does not): a read-only
// download would make a read-only launcher, and every later update of it would be refused.
TEST_F(CopyFileOverTest, ReadOnlyDownloadDoesNotMakeTheTargetReadOnly) {
    WriteTextFile(Path("download.exe"), "new");
    WriteTextFile(Path("installed.exe"), "old");
    ASSERT_TRUE(SetReadOnly(Path("download.exe")));

    EXPECT_EQ(CopyFileOver(Path("download.exe"), Path("installed.exe")).status,
              CopyStatus::kCopied);
    EXPECT_FALSE(IsReadOnly(Path("installed.exe")));
    EXPECT_EQ(ReadTextFile(Path("installed.exe")), "new");
}

// Only writers are shut out: a program that merely reads the download (a virus scanner)
// does not hold the update back.
TEST_F(CopyFileOverTest, DownloadOpenForReadingIsCopied) {
    WriteTextFile(Path("download.exe"), "new");
    HeldFile reader(Path("download.exe"), HeldFile::kInUse);
    ASSERT_TRUE(reader.Held());

    EXPECT_EQ(CopyFileOver(Path("download.exe"), Path("installed.exe")).status,
              CopyStatus::kCopied);
    EXPECT_EQ(ReadTextFile(Path("installed.exe")), "new");
}

TEST_F(CopyFileOverTest, MissingSourceLeavesTargetAndFolderAsTheyWere) {
    WriteTextFile(Path("installed.exe"), "old");
    const FileTree before = ReadTree(folder_.Path());

    for (const char* target : {"installed.exe", "new.exe"}) {
        const CopyResult copy = CopyFileOver(Path("download.exe"), Path(target));
        EXPECT_EQ(copy.status, CopyStatus::kFailed);
        EXPECT_EQ(copy.error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_EQ(TreeDifferences(before, ReadTree(folder_.Path())), "");
}

// The installer holds the download from its publisher check through the copy: nobody may
// swap it in between, yet the copy itself must still read it.
TEST_F(CopyFileOverTest, ReadLockShutsOutWritersRenamesAndDeletionButNotTheCopy) {
    WriteTextFile(Path("download.exe"), "checked");
    WriteTextFile(Path("other.exe"), "swapped");
    FileReadLock lock;
    ASSERT_TRUE(lock.Acquire(Path("download.exe")));

    EXPECT_FALSE(WriteOver(Path("download.exe"), "swapped"));
    EXPECT_FALSE(RenameOver(Path("other.exe"), Path("download.exe")));
    EXPECT_FALSE(RenameOver(Path("download.exe"), Path("moved.exe")));
    EXPECT_FALSE(DeleteFile(Path("download.exe")));
    EXPECT_EQ(CopyFileOver(Path("download.exe"), Path("installed.exe")).status,
              CopyStatus::kCopied);
    EXPECT_EQ(ReadTextFile(Path("installed.exe")), "checked");

    lock.Release();
    EXPECT_TRUE(DeleteFile(Path("download.exe")));
}

TEST_F(CopyFileOverTest, ReadLockRefusesADownloadStillBeingWritten) {
    WriteTextFile(Path("download.exe"), "half");
    HeldFile writer(Path("download.exe"), HeldFile::kWriting);
    ASSERT_TRUE(writer.Held());

    FileReadLock lock;
    EXPECT_FALSE(lock.Acquire(Path("download.exe")));
}
