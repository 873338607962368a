/*
 * Turns the lowest 26 bits of a mask into Drive records, calling root_exists only for set bits, in
 * ascending order.
 */
#include "platform/drive_mask.h"

namespace mirval {

std::vector<Drive> drives_from_mask(std::uint32_t mask,
                                    const std::function<bool(const std::string&)>& root_exists) {
  std::vector<Drive> out;
  for (unsigned n = 0; n < 26; ++n) {
    // Mask 12 has bits 2 and 3 set, giving C and D.
    if ((mask & (std::uint32_t{1} << n)) == 0) continue;
    const std::string letter(1, static_cast<char>('A' + n));
    const std::string root = letter + ":\\";
    if (!root_exists(root)) continue;
    out.push_back(Drive{"Yerel Disk (" + letter + ":)", root, letter});
  }
  return out;
}

}  // namespace mirval
