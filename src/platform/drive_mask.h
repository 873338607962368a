#pragma once

// The Windows drive list from the mask that GetLogicalDrives gives: bit n set
// means the letter n places after A is in use (bit 0 is A, bit 25 is Z; the
// bits above are never looked at). Pure, so it is tested on every host.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace mirval {

// One Drive per set bit whose root ("C:\\") passes `root_exists`, in letter
// order: name "Yerel Disk (C:)", path "C:\\", letter "C". A drive whose root
// cannot be reached (no medium, a network drive that is away) is left out.
std::vector<Drive> drives_from_mask(std::uint32_t mask,
                                    const std::function<bool(const std::string&)>& root_exists);

}  // namespace mirval
