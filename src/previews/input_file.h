#pragma once

// Bounded reading of one file for the preview readers. The file is named by
// UTF-8 text and opened without the narrow locale; it is closed when the
// InputFile goes away. Nothing here throws: failures are empty optionals.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace mirval {

class InputFile {
 public:
  // Opens a regular file for reading bytes. Anything else (missing, a
  // folder, a device, unreadable) gives no file; a folder or a pipe is never
  // opened, so nothing can block.
  static std::optional<InputFile> open(const std::string& utf8_path);

  // The size the file system gave when the file was opened.
  std::uint64_t size() const { return size_; }

  // Up to max_len bytes from offset: fewer where the file ends first, none at
  // all from an offset at or past its end. Only what the file can supply is
  // ever allocated. No value when reading fails.
  std::optional<std::string> read_at(std::uint64_t offset, std::uint64_t max_len);

  // The same into a buffer of max_len bytes; the count of bytes read.
  std::optional<std::uint64_t> read_into(std::uint64_t offset, char* buffer, std::uint64_t max_len);

 private:
  InputFile(std::ifstream stream, std::uint64_t size)
      : stream_(std::move(stream)), size_(size) {}

  std::ifstream stream_;
  std::uint64_t size_;
};

}  // namespace mirval
