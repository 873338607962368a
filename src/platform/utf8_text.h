#pragma once

// UTF-8 text as the system carries it: every path and name crosses JSON and
// the file system as UTF-8, converted to std::filesystem::path only at the
// file-system call and back, never through the narrow locale.

#include <filesystem>
#include <string>
#include <string_view>

namespace mirval {

bool is_valid_utf8(std::string_view text);
// The text with each ill-formed sequence replaced by U+FFFD.
std::string with_replacement_characters(std::string_view text);

std::filesystem::path fs_path(std::string_view utf8);
std::string utf8_text(const std::filesystem::path& path);

}  // namespace mirval
