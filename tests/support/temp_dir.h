#pragma once

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.

#include <filesystem>
#include <string>

namespace mirval::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder as UTF-8 text, the form paths take in the engine.
  std::string str() const;
  // `relative` under the folder, as UTF-8 text.
  std::string sub(const std::string& relative) const;
  // Writes `content` to `relative` (folders created), returns its path text.
  std::string write(const std::string& relative, const std::string& content) const;
  std::string mkdir(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

std::filesystem::path fs_path(const std::string& utf8);
std::string read_file(const std::string& utf8_path);

}  // namespace mirval::testing
