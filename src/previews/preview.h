#pragma once

#include <optional>
#include <string>

namespace mirval {

// A picture cut out of a file, or a generated card: its bytes and MIME type.
// A preview may hold no bytes at all; it is still a preview and is sent as is.
struct Preview {
  std::string bytes;
  std::string mime_type;
};

// What a reader yields: a preview, or nothing when it finds none.
using MaybePreview = std::optional<Preview>;

}  // namespace mirval
