/*
 * Gives each test a folder of its own and small helpers to fill, link and read files in it.
 * Callers pass and receive paths as UTF-8 text, which is converted to a filesystem path just
 * before use. The folder lives as long as its TempDir, so paths handed out by write, sub and mkdir
 * name nothing after that.
 */
#include "support/temp_dir.h"

#include "platform/utf8_text.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace mirval::testing {

namespace fs = std::filesystem;

fs::path fs_path(const std::string& utf8) { return mirval::fs_path(utf8); }

bool make_symlink(const fs::path& target, const fs::path& link, bool folder) {
  std::error_code ec;
  if (folder) {
    fs::create_directory_symlink(target, link, ec);
  } else {
    fs::create_symlink(target, link, ec);
  }
  if (!ec) return true;
  // A host without links is an answer for the caller; anything else, such as a denied permission
  // or a name already taken, throws below.
  if (ec == std::errc::function_not_supported || ec == std::errc::operation_not_supported ||
      ec == std::errc::not_supported) {
    return false;
  }
  throw fs::filesystem_error("cannot make a symbolic link", target, link, ec);
}

std::string read_file(const std::string& utf8_path) {
  std::ifstream in(fs_path(utf8_path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + utf8_path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("mirval-test-" + std::to_string(rd()));
    std::error_code ec;
    // False also when the name is already taken, so an existing folder is never adopted; the loop
    // then draws another number.
    if (fs::create_directory(candidate, ec)) {
      // Resolved, so paths compare equal to what the engine reports.
      path_ = fs::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor; what could not
  // be removed is left behind.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::str() const { return utf8_text(path_); }

std::string TempDir::sub(const std::string& relative) const {
  // In the host's own separators, as the host's platform joins paths.
  return utf8_text((path_ / fs_path(relative)).make_preferred());
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
  fs::path p = path_ / fs_path(relative);
  fs::create_directories(p.parent_path());
  // An existing file is emptied first. The stream closes on return, so the caller can set the
  // file's time at once without a later flush changing it.
  std::ofstream out(p, std::ios::binary);
  out << content;
  return sub(relative);
}

std::string TempDir::mkdir(const std::string& relative) const {
  fs::create_directories(path_ / fs_path(relative));
  return sub(relative);
}

}  // namespace mirval::testing
