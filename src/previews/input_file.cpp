/*
 * Catches whatever the platform throws and returns an empty optional instead. open creates the
 * shared handle that both reads use; each read names its own offset, so no position carries over
 * between calls.
 */
#include "previews/input_file.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace mirval {

std::optional<InputFile> InputFile::open(const std::string& utf8_path) {
  try {
    OpenedFile opened = default_platform().open_for_reading(utf8_path);
    if (!opened.file) return std::nullopt;
    return InputFile(std::move(opened.file));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> InputFile::read_at(std::uint64_t offset, std::uint64_t max_len) {
  try {
    // A file that shrank since it was opened gives what it still holds.
    return file_->read_bytes(offset,
                             static_cast<std::size_t>(std::min<std::uint64_t>(max_len, SIZE_MAX)));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::uint64_t> InputFile::read_into(std::uint64_t offset, char* buffer,
                                                  std::uint64_t max_len) {
  try {
    // Tested first so the subtraction below cannot wrap. End of file is a count of 0, unlike the
    // empty optional of a failure. With size 100 and offset 90, a request for 64 becomes 10.
    if (offset >= size() || max_len == 0) return 0;
    const std::uint64_t len = std::min(max_len, size() - offset);
    return file_->read_at(offset, buffer, static_cast<std::size_t>(len));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace mirval
