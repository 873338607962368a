#pragma once

// How the engine's replies write numbers for people.

#include <cstdint>
#include <string>

namespace mirval {

// A byte count as "512 B", "1.5 KB", "2.25 MB": below 1024 the count, below
// 1048576 kibibytes with one decimal, else mebibytes with two, however
// large; the unit is chosen before rounding (1048575 B is "1024.0 KB"). The
// decimal mark is a full stop under every locale.
std::string _format_size(std::uint64_t size_bytes);

}  // namespace mirval
