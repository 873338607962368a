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

// Makes a symbolic link at `link` to `target` (a folder link when `folder`).
// False, having made nothing, where this host's library cannot make links
// (the Windows build's C++ library has no symbolic links); other failures
// throw. Tests of links skip themselves then, saying so; their other cases
// stand in tests of their own. CreateSymbolicLinkW is no way round it under
// Wine 8: it answers success and makes nothing, and junctions are refused
// (ERROR_NOT_SUPPORTED).
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link,
                  bool folder = false);
inline constexpr const char* kNoLinksHere = "this host's C++ library cannot make symbolic links";
std::string read_file(const std::string& utf8_path);

}  // namespace mirval::testing
