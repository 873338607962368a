#pragma once

// The operating-system seam. The engine, the service and the shell reach the
// host only through a Platform, so that tests can substitute a fake that
// records what it was asked, and a Windows build needs new files under
// platform/windows rather than edits across the tree.
//
// Paths cross this interface as UTF-8 text in the host's own form.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/path_style.h"

namespace mirval {

// Thrown by operations whose failure the caller must see (a link loop while
// resolving a path, say). what() is the platform's own wording with context.
class PlatformError : public std::exception {
 public:
  explicit PlatformError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A mounted file system or drive, as the navigation tree lists it.
struct Drive {
  std::string name;    // "Yerel Disk (C:)", "Yerel Disk (/media/usb)"
  std::string path;    // "C:\\", "/media/usb"
  std::string letter;  // "C", "usb", "/"
};

// What a folder's listing says of one of its entries, links not followed.
enum class EntryType { folder, regular, link, other, unknown };

// What a path names, links followed.
enum class FileKind { missing, folder, regular, other };

struct FileMetadata {
  FileKind kind = FileKind::missing;
  std::uint64_t size = 0;
  // Last modification, seconds since 1970-01-01 UTC rounded down, and the
  // nanoseconds past that second (0 to 999999999).
  std::int64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;
};

// Called once per entry of a folder, with its name as the folder lists it.
using FolderVisitor = std::function<void(const std::string& name, EntryType type)>;

// A simple outcome for shell actions: ok, or the platform's own message.
struct PlatformResult {
  bool ok = false;
  std::string message;
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual PathStyle style() const = 0;

  // The folder that holds the running executable, absolute.
  virtual std::string program_directory() const = 0;
  // The process's current folder, absolute.
  virtual std::string current_directory() const = 0;
  // The arguments after the program's name, as UTF-8.
  virtual std::vector<std::string> command_line_arguments() const = 0;
  // An environment variable; nullopt when it is unset (set but empty is "").
  virtual std::optional<std::string> get_env(const std::string& name) const = 0;

  // True when a file-system object of any kind is at `path`; false also when
  // it cannot be tested.
  virtual bool exists(const std::string& path) const = 0;

  // Replaces every link along an absolute, already normalised path by its
  // target and gives the form the file system reports for the object
  // (letter case as stored on hosts that fold case). Where the path does not
  // exist, its longest leading part that does is resolved and the rest is
  // appended unchanged. Throws PlatformError for a link loop or a path that
  // cannot be represented (a NUL character).
  virtual std::string resolve_links(const std::string& absolute_path) const = 0;

  // What `path` names, links followed, in one metadata call. `missing` when
  // nothing is there: the path or a component on its way is not found or is
  // no folder, its name is invalid, or its drive is not ready. Any other
  // failure (access denied, a link loop) throws PlatformError.
  virtual FileMetadata file_metadata(const std::string& path) const = 0;

  // Calls `visit` for each entry of `folder`, without "." and "..", in the
  // order the file system lists them. Throws PlatformError, with the
  // platform's text and the path, when the folder cannot be opened or its
  // listing breaks off; the entries visited before stay visited.
  virtual void list_folder(const std::string& folder, const FolderVisitor& visit) const = 0;

  // The fixed picture folders tested before the user's own ("D:\\Pictures",
  // "D:\\Resimler" on Windows; none elsewhere). Existence is not tested here.
  virtual std::vector<std::string> fixed_picture_folders() const = 0;
  // The drives or mounted file systems that can be reached, in order.
  virtual std::vector<Drive> drives() const = 0;

  // The browser executables that can show the page as an app window, in the
  // order they are tried; existence is not tested here.
  virtual std::vector<std::string> browser_candidates() const = 0;
  // The browser's profile folder of the program's own.
  virtual std::string browser_profile_folder() const = 0;
  // Switches the host needs before the two app-window switches (Chromium
  // refuses to start as root on Linux without --no-sandbox).
  virtual std::vector<std::string> browser_extra_arguments() const = 0;
  // Starts `executable` with `arguments` as a new process, directly, without
  // a command interpreter, and does not wait for it. It inherits the
  // environment and the current folder.
  virtual PlatformResult start_process(const std::string& executable,
                                       const std::vector<std::string>& arguments) = 0;

  // Opens the embedded web-view window and runs it until it is closed.
  // Returns false, having shown nothing, when the web-view component or a
  // display is not available.
  virtual bool run_web_view(const std::string& title, const std::string& url,
                            int width, int height) = 0;
};

// The host's own implementation, shared by the whole process.
Platform& default_platform();

// USERPROFILE on every host; on hosts without it, HOME stands in.
std::optional<std::string> user_profile(const Platform& platform);
// The user's home folder: USERPROFILE, else HOMEDRIVE + HOMEPATH when
// HOMEPATH is set; on hosts without these, HOME.
std::optional<std::string> home_folder(const Platform& platform);

}  // namespace mirval
