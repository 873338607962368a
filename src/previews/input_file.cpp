#include "previews/input_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/utf8_text.h"

namespace mirval {

std::optional<InputFile> InputFile::open(const std::string& utf8_path) {
  try {
    const std::filesystem::path path = fs_path(utf8_path);
    std::error_code error;
    // file_size refuses anything but a regular file, so a pipe or a device
    // with a drawing's name is never opened (opening a pipe would block).
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) return std::nullopt;
    return InputFile(std::move(stream), static_cast<std::uint64_t>(size));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> InputFile::read_at(std::uint64_t offset,
                                              std::uint64_t max_len) {
  try {
    const std::uint64_t available = offset < size_ ? size_ - offset : 0;
    std::string bytes(static_cast<std::size_t>(max_len < available ? max_len : available), '\0');
    const auto count = read_into(offset, bytes.data(), bytes.size());
    if (!count) return std::nullopt;
    // A file that shrank since it was opened gives what it still holds.
    bytes.resize(static_cast<std::size_t>(*count));
    return bytes;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::uint64_t> InputFile::read_into(std::uint64_t offset, char* buffer,
                                                  std::uint64_t max_len) {
  try {
    if (offset >= size_ || max_len == 0) return 0;
    const std::uint64_t available = size_ - offset;
    const std::uint64_t len = max_len < available ? max_len : available;
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!stream_) return std::nullopt;
    stream_.read(buffer, static_cast<std::streamsize>(len));
    if (stream_.bad()) return std::nullopt;
    return static_cast<std::uint64_t>(stream_.gcount());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace mirval
