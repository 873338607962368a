#pragma once

// The one rule for the program's temporary files, used by every write it
// makes (edits, settings, the thumbnail cache): a new file beside the one it
// will replace, hidden, keeping the extension (writers pick the format by
// it), with a random tag:
//
//   photo.jpg  ->  .photo.mirval-tmp-Ab12Cd.jpg
//
// Hidden by its leading dot on Linux; the Windows layer also gives it the
// hidden attribute, cleared on the final file. It is made with an exclusive
// create (O_EXCL, CREATE_NEW), so it is never another program's file.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/path_style.h"
#include "platform/platform.h"

namespace mirval {

// A new temporary name for the file at `path` (a path in `style`), in the
// same folder. Each call gives another random tag. Safe from any thread.
std::string temporary_name_beside(PathStyle style, const std::string& path);

// True when `file_name` (a name, no folder) is exactly of the form the rule
// above makes, and so a temporary file of ours.
bool is_temporary_name(std::string_view file_name);

// Removes from `folder` the temporary files of ours last modified before
// `older_than`: what a write cut off by a crash or a kill left behind.
// Only regular files with a name of exactly our form go, each through
// Platform::remove_file; a link, a folder or anything else of such a name
// stays, as does every other name. A folder that cannot be listed, and a
// file that cannot be examined or removed, are passed over. Gives the
// number of files removed.
std::size_t remove_stale_temporaries(Platform& platform, const std::string& folder,
                                     std::chrono::system_clock::time_point older_than);

}  // namespace mirval
