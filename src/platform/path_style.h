#pragma once

namespace mirval {

// The path conventions of a host. The text rules of paths are written once
// and take the style as an argument, so both are tested on any host.
enum class PathStyle { windows, posix };
// The host's own style is the platform's: Platform::style().

}  // namespace mirval
