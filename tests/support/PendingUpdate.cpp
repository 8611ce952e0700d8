/*
 * Turns a PendingUpdate into the list of entries a product folder should hold, and writes that
 * list to disk. Both functions use the same tree, so what is laid out and what a test expects
 * agree.
 */
#include "tests/support/PendingUpdate.h"

namespace {

// Empty bytes stand for a file that is absent, so no entry is made.
void AddFile(FileTree& tree, const std::string& path, const std::string& bytes) {
    if (!bytes.empty()) {
        tree[path] = bytes;
    }
}

} // namespace

FileTree PendingUpdateTree(const PendingUpdate& update) {
    FileTree tree = {{"Download", kFolderEntry}};
    AddFile(tree, "lanceur.exe", update.installedLauncher);
    AddFile(tree, "Download\\lanceur.exe", update.downloadedLauncher);
    for (std::size_t row = 0; row < std::size(kImages); ++row) {
        const std::string folder = kImages[row].folder;
        // ReadTree lists every folder on the way as an entry of its own.
        for (std::size_t end = folder.find('\\'); end != std::string::npos;
             end = folder.find('\\', end + 1)) {
            tree[folder.substr(0, end)] = kFolderEntry;
        }
        AddFile(tree, folder + kImages[row].file, update.installedImages[row]);
        AddFile(tree, std::string("Download\\") + kImages[row].file, update.downloadedImages[row]);
    }
    return tree;
}

bool LayOutPendingUpdate(const std::string& productFolder, const PendingUpdate& update) {
    return WriteTree(productFolder, PendingUpdateTree(update));
}
