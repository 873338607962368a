#include "previews/input_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace mirval {

std::optional<InputFile> InputFile::open(const std::string& utf8_path) {
  try {
    const std::filesystem::path path(std::u8string(
        reinterpret_cast<const char8_t*>(utf8_path.data()), utf8_path.size()));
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
    if (offset >= size_) return std::string();
    const std::uint64_t available = size_ - offset;
    const std::uint64_t len = max_len < available ? max_len : available;
    std::string bytes(static_cast<std::size_t>(len), '\0');
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!stream_) return std::nullopt;
    stream_.read(bytes.data(), static_cast<std::streamsize>(len));
    // A file that shrank since it was opened gives what it still holds.
    if (stream_.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(stream_.gcount()));
    return bytes;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace mirval
