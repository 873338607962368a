#pragma once

// Strict standard Base64 (RFC 4648 alphabet, "=" padding). The text must be
// whole groups of four alphabet characters; "=" may only pad the last group
// ("xx==" or "xxx="). Anything else, whitespace included, is refused. The
// empty text decodes to no bytes.

#include <optional>
#include <string>
#include <string_view>

namespace mirval {

std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace mirval
