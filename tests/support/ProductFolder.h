#pragma once

// A product's installation folder for a test: a folder of the given name (UTF-8) inside a
// fresh temporary folder, removed with it. Given a length, the name is made longer, one
// folder inside another, until the folder's Windows path is that many characters long.
// What goes into it is each test's own.

#include "tests/support/Folders.h"

#include <cstddef>
#include <string>

class ProductFolder {
  public:
    explicit ProductFolder(const std::string& name = "Produit", std::size_t length = 0);
    std::string operator/(const std::string& relative) const { return path_ + relative; }
    const std::string& Path() const { return path_; } // ends with '\'

  private:
    TempFolder root_{"verif-product"};
    std::string path_;
};
