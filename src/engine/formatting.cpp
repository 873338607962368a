#include "engine/formatting.h"

#include <charconv>

namespace mirval {

std::string _format_size(std::uint64_t size_bytes) {
  // to_chars, not printf: the decimal mark must stay a full stop whatever
  // locale a window toolkit may have set for the process.
  char buf[64];
  auto fixed = [&buf](double value, int decimals, const char* unit) {
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr) + unit;
  };
  if (size_bytes < 1024) return std::to_string(size_bytes) + " B";
  if (size_bytes < 1048576) return fixed(static_cast<double>(size_bytes) / 1024.0, 1, " KB");
  return fixed(static_cast<double>(size_bytes) / 1048576.0, 2, " MB");
}

}  // namespace mirval
