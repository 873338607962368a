#include <algorithm>

#include "platform/platform.h"

namespace mirval {

std::string ReadableFile::read_bytes(std::uint64_t offset, std::size_t length) const {
  const std::uint64_t size = metadata_.size;
  // Only what the file can hold is allocated, however much is asked.
  const std::uint64_t available = offset < size ? size - offset : 0;
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(length, available)), '\0');
  out.resize(read_at(offset, out.data(), out.size()));
  return out;
}

}  // namespace mirval
