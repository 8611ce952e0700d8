#include "tests/support/ProductFolder.h"

ProductFolder::ProductFolder(const std::string& name, std::size_t length)
    : path_(root_.Path() + name) {
    // Each folder's name is at most 100 characters, since a name may not pass 255. When one
    // character is missing, the last name grows by one instead, since a name may not be
    // empty.
    while (path_.size() < length) {
        const std::size_t rest = length - path_.size() - 1;
        path_ += rest == 0 ? std::string("p") : "\\" + std::string(rest > 100 ? 100 : rest, 'p');
    }
    path_ += "\\";
    MakeFolder(path_);
}
