#pragma once

// The folder walk that every host's Platform::list_folder can share: it goes
// through std::filesystem alone, so it needs no host headers.
//
// Entry types come from what the directory read itself reports (d_type on
// Linux), so a walk costs no metadata call per entry on file systems that
// report types; where they are not reported, the entry's own status is asked.

#include <string>

#include "platform/platform.h"

namespace mirval {

// Calls `visit` for each entry of `folder` in the order the file system lists
// them. Throws PlatformError ("<reason>: '<folder>'") when the folder cannot
// be opened or the listing breaks off.
void walk_folder(const std::string& folder, const FolderVisitor& visit);

}  // namespace mirval
