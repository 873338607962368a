/*
 * Lists one folder without descending, handing each name and type to the visitor as it is read, so
 * entries may already have been visited when an error is thrown. An entry whose type cannot be
 * found is passed on as unknown.
 */
#include "platform/folder_walk.h"

#include <filesystem>
#include <system_error>

#include "platform/utf8_text.h"

namespace mirval {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::error_code& ec, const std::string& folder) {
  throw PlatformError(ec.message() + ": '" + folder + "'");
}

EntryType entry_type(const fs::directory_entry& entry) {
  // These three use the type the read reported; only an unreported one costs
  // a call of its own.
  std::error_code ec;
  // Links are tested first because is_directory follows them and would report a link to a folder
  // as a folder.
  if (entry.is_symlink(ec)) return EntryType::link;
  if (ec) return EntryType::unknown;
  if (entry.is_directory(ec)) return EntryType::folder;
  if (ec) return EntryType::unknown;
  if (entry.is_regular_file(ec)) return EntryType::regular;
  if (ec) return EntryType::unknown;
  return EntryType::other;
}

}  // namespace

void walk_folder(const std::string& folder, const FolderVisitor& visit) {
  std::error_code ec;
  fs::directory_iterator it(fs_path(folder), ec);
  if (ec) fail(ec, folder);
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) fail(ec, folder);
    visit(utf8_text(it->path().filename()), entry_type(*it));
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is caught here.
  if (ec) fail(ec, folder);
}

}  // namespace mirval
