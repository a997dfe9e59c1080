// A temporary working folder for a test: created empty, made current, removed afterwards.
#pragma once

#include <filesystem>

namespace lpda::testing {

class TempDir {
  public:
    /// Creates a fresh folder; with `enter`, makes it the current directory until destroyed.
    explicit TempDir(bool enter = true);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool entered_ = false;
};

}  // namespace lpda::testing
