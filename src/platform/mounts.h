#pragma once

// The Linux stand-in for the drive list: "/" and the file systems mounted
// under /media, /run/media and /mnt.

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace mirval {

// The mount points listed in a mounts table (the text of /proc/self/mounts),
// octal escapes decoded, in table order, duplicates dropped. Only "/" and
// mount points below /media, /run/media and /mnt are kept.
std::vector<std::string> parse_mount_points(std::string_view mounts_table);

// The mount points of this machine; "/" alone when the table cannot be read.
std::vector<std::string> read_mount_points();

// One Drive per mount point that can be reached: `path` the mount point,
// `letter` its last component ("/" for the root), `name`
// "Yerel Disk (" + mount point + ")". The root comes first.
std::vector<Drive> reachable_mounts(const std::vector<std::string>& mount_points,
                                    const Platform& platform);

}  // namespace mirval
