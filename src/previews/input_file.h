#pragma once

// Bounded reading of one file for the preview readers. The file is named by
// UTF-8 text and opened through the platform (Platform::open_for_reading):
// a regular file only, read through the very descriptor that was checked,
// closed when the InputFile goes away. Nothing here throws: failures are
// empty optionals.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace mirval {

class InputFile {
 public:
  // Opens a regular file for reading bytes. Anything else (missing, a
  // folder, a pipe, a device, unreadable) gives no file; nothing is waited
  // on, so nothing can block.
  static std::optional<InputFile> open(const std::string& utf8_path);

  // The size the open file reported when it was opened.
  std::uint64_t size() const { return file_->metadata().size; }

  // Up to max_len bytes from offset: fewer where the file ends first, none at
  // all from an offset at or past its end. Only what the file can supply is
  // ever allocated. No value when reading fails.
  std::optional<std::string> read_at(std::uint64_t offset, std::uint64_t max_len);

  // The same into a buffer of max_len bytes; the count of bytes read.
  std::optional<std::uint64_t> read_into(std::uint64_t offset, char* buffer, std::uint64_t max_len);

 private:
  explicit InputFile(std::shared_ptr<ReadableFile> file) : file_(std::move(file)) {}

  std::shared_ptr<ReadableFile> file_;
};

}  // namespace mirval
