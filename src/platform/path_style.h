#pragma once

namespace mirval {

// The path conventions of a host. The text rules of paths are written once
// and take the style as an argument, so both are tested on any host.
enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::posix;
#endif

}  // namespace mirval
