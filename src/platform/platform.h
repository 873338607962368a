#pragma once

// The operating-system seam. The engine, the service and the shell reach the
// host only through a Platform, so that tests can substitute a fake that
// records what it was asked, and a Windows build needs new files under
// platform/windows rather than edits across the tree.
//
// Paths cross this interface as UTF-8 text in the host's own form. Calls
// that change something answer a Status; calls that give a value throw a
// PlatformError carrying one, and say which failures they answer instead
// (absence, mostly).
//
// Threads: every call may be made from any thread, also from several at
// once (the thumbnail workers share the instance with the handler thread).
// An implementation keeps no unguarded state of its own, and takes the
// host's error texts and environment in ways that are safe beside other
// threads (strerror_r, not strerror; no setenv while threads run).
//
// A user's file is read only through open_for_reading: opened without
// waiting on whatever is at the path, refused unless the open object is a
// regular file, and then read through that same open file, so a pipe or a
// device put in a picture's place can neither block a thread nor be read.
// The program's own files (the page, the settings, the cache's entries) may
// be read with std::ifstream by a path converted with fs_path. Everything
// that changes the file system, tells what a path names, lists a folder or
// resolves links goes through here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/path_style.h"

namespace mirval {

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
  // The file's identity on its volume (the inode; the file index on
  // Windows): a file replaced by a rename has a new one.
  std::uint64_t file_id = 0;
};

// The one failure type of the seam: the outcome of a call, ok or why not.
// A failure carries the host's own text for people, the path it concerns
// (empty when none does) and the host's code (errno, GetLastError; 0 when
// the failure is not the host's, a writer's own text say).
struct Status {
  // The failures a caller tells apart, to word them for the user or to act
  // on them; every other failure is `other`.
  enum class Reason {
    other,
    not_regular_file,   // a folder, pipe, socket or device where a file was to be read
    changed_meanwhile,  // replace_file: the file is no longer the version read
    too_large,          // the image library: the picture needs more memory than it may take
  };

  bool ok = false;
  // The whole text: the host's wording, then ": '<path>'" where there is a path.
  std::string message{};
  std::string path{};
  int code = 0;
  Reason reason = Reason::other;

  static Status success() { return {true, {}, {}, 0}; }
  // A failure in words of our own (or a library's), about `path`.
  static Status failure(std::string text, std::string path = {});
  // The host's failure `code` on `path`, in the host's own words:
  // "<text>: '<path>'".
  static Status system_failure(int code, std::string path);
};

// The host's own text for its error code (errno on Linux, a Win32 error
// code on Windows). Safe from any thread.
std::string system_error_text(int code);

// Thrown, carrying its Status, by the calls that give a value and whose
// failure the caller must see (a link loop while resolving a path, say).
class PlatformError : public std::exception {
 public:
  explicit PlatformError(Status status) : status_(std::move(status)) {}
  explicit PlatformError(std::string message) : status_(Status::failure(std::move(message))) {}
  const char* what() const noexcept override { return status_.message.c_str(); }
  const Status& status() const { return status_; }

 private:
  Status status_;
};

// A regular file open for reading, made by Platform::open_for_reading, and
// what its open descriptor (handle) told of it: the version that is read,
// whatever happens at its path later. Closed when it goes away. Reads never
// move the descriptor's own position, so a library given the descriptor
// (or a duplicate of it) reads undisturbed beside them. Safe to read from
// several threads at once.
class ReadableFile {
 public:
  // `handle` (a descriptor on Linux, a HANDLE on Windows) is owned from now on.
  ReadableFile(std::intptr_t handle, std::string path, FileMetadata metadata)
      : handle_(handle), path_(std::move(path)), metadata_(metadata) {}
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // The path it was opened by, for texts.
  const std::string& path() const { return path_; }
  // Kind (always regular), size, modification time and identity, as the
  // open file reported them when it was opened.
  const FileMetadata& metadata() const { return metadata_; }
  // The host's handle, still owned here: a descriptor on Linux, a HANDLE
  // on Windows.
  std::intptr_t native_handle() const { return handle_; }
  // A name that opens this very file again for a library that takes only
  // names (/proc/self/fd/N on Linux, which names the open file, not the
  // path); the path it was opened by where the host has no such name.
  std::string name_for_libraries() const;

  // Reads up to `length` bytes from `offset` into `buffer`: the count read,
  // fewer where the file ends first, 0 at or past its end. Throws
  // PlatformError with the host's text when the read fails.
  std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t length) const;
  // Up to `length` bytes from `offset` (what the file holds of them).
  std::string read_bytes(std::uint64_t offset, std::size_t length) const;

 private:
  std::intptr_t handle_;
  std::string path_;
  FileMetadata metadata_;
};

// What open_for_reading gives: the file, or why there is none.
struct OpenedFile {
  std::shared_ptr<ReadableFile> file;  // set exactly when status.ok
  Status status;
};

// How replace_file settles the new file.
struct ReplaceOptions {
  // Flushed to disk before the rename, and the folder after it: what the
  // user's files and settings need. A cache, which can be made again, can
  // do without the wait.
  bool durable = true;
  // A file made anew (none was at the path) is the user's alone (0600 on
  // Linux) instead of taking the usual mode.
  bool private_file = false;
  // The version of the file the new one was made from (a ReadableFile's
  // metadata): the file is replaced only while the path still names that
  // very file (identity, size and modification time). When it changed or
  // is gone, nothing is written, the other version stays, and the reply
  // is a failure with Reason::changed_meanwhile. Unset: whatever is there
  // is replaced.
  std::optional<FileMetadata> expected{};
};

// What became of a move to the trash.
struct TrashOutcome {
  enum class Kind {
    moved,     // in the trash
    no_trash,  // this place has no trash that can take it; nothing was touched
    removed,   // the host removed it for good instead of trashing it (a
               // shell that decides so only as it goes), so it is gone
    failed,    // not moved, for another reason; the status says why
  };
  Kind kind = Kind::failed;
  // Success when moved; else the host's text and the path.
  Status status;
};

// Fills the new file at `temp_path` (which does not hold the old file's
// bytes). Returns {true} when the file is written whole, else {false, the
// writer's own failure text}.
using FileWriter = std::function<Status(const std::string& temp_path)>;

// Called once per entry of a folder, with its name as the folder lists it.
using FolderVisitor = std::function<void(const std::string& name, EntryType type)>;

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

  // Opens the file at `path` (links followed) for reading without waiting
  // on what is there (a pipe with no writer, a device), and keeps it only
  // when the open object is a regular file: a folder, pipe, socket or
  // device is refused with Reason::not_regular_file and a text that names
  // its kind, and nothing of it is read. A missing file or one that cannot
  // be opened fails with the host's text and the path.
  virtual OpenedFile open_for_reading(const std::string& path) const = 0;

  // Calls `visit` for each entry of `folder`, without "." and "..", in the
  // order the file system lists them. Throws PlatformError, with the
  // platform's text and the path, when the folder cannot be opened or its
  // listing breaks off; the entries visited before stay visited.
  virtual void list_folder(const std::string& folder, const FolderVisitor& visit) const = 0;

  // Writes the file at `path` anew, whole or not at all: `write` fills a new
  // file beside it, made exclusively under the one temporary-name rule
  // (platform/temporary_name.h: hidden, keeping the extension), which is
  // then flushed to disk and renamed over the file, and the folder flushed
  // (unless `options` says the file need not be durable). A link is written
  // through to the file it names, and that file keeps its mode. A file that
  // exists but cannot be opened for writing fails before anything is
  // written. On any failure the file is left as it was, no temporary file
  // stays behind, and the reply carries the failure's text. With
  // `options.expected`, the file at the path must still be that version
  // when the new one takes its place (see ReplaceOptions): on Linux the
  // new file is exchanged with the old in one step (renameat2
  // RENAME_EXCHANGE) and exchanged back unless what came out is the version
  // read; on Windows, which has no exchange, the check comes just before
  // the rename, and a writer that replaces the file in between loses its
  // version.
  virtual Status replace_file(const std::string& path, const FileWriter& write,
                              ReplaceOptions options = {}) = 0;

  // The home folder where none of the Windows variables names one: HOME on
  // Linux; none on Windows, which always has them.
  virtual std::optional<std::string> home_folder_fallback() const = 0;

  // The program's own folder among the user's settings: %APPDATA%\MIRVAL on
  // Windows; $XDG_CONFIG_HOME/mirval on Linux when that variable holds an
  // absolute path, else $HOME/.config/mirval. nullopt when the host names
  // none (no APPDATA, no HOME). Neither tested nor created here.
  virtual std::optional<std::string> user_config_folder() const = 0;
  // True when a new file can be made in `folder`: one is created under a
  // name of the program's own and removed again. Permission bits and access
  // lists are not read, since neither tells what the host allows (root on
  // Linux, ACLs on Windows). False also when the folder is missing.
  virtual bool folder_is_writable(const std::string& folder) = 0;
  // Creates `folder` and every missing folder on its way (private to the
  // user where the host has such modes). Ok when it exists afterwards as a
  // folder; else the platform's text with the path.
  virtual Status create_folders(const std::string& folder) = 0;
  // Makes `folder` a folder of the program's own data (the thumbnail
  // cache's): created where missing, as create_folders does, then refused
  // when it is a link (a junction on Windows) or no folder, and made the
  // user's alone (0700 on Linux, whatever mode it had; Windows keeps the
  // access list it inherits). Ok when it is such a folder afterwards; else
  // the platform's text with the path. The folders above it are not looked at.
  virtual Status make_private_folder(const std::string& folder) = 0;
  // True when `path` itself is a link (a symbolic link; on Windows also a
  // junction), not followed; false for anything else and for nothing there.
  virtual bool is_link(const std::string& path) const = 0;

  // The bytes of physical memory the machine has; 0 when it cannot be told.
  virtual std::uint64_t physical_memory() const = 0;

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
  virtual Status start_process(const std::string& executable,
                               const std::vector<std::string>& arguments) = 0;

  // Shell actions on one file or folder. `path` is taken as the caller
  // received it: not normalised, a relative one read from the process's
  // current folder. The empty text and a path holding a NUL character name
  // nothing here (a NUL would end the shell's list of names early and let a
  // second name through).

  // Moves what `path` names, a file or a folder, into the host's trash: the
  // Recycle Bin through the shell with undo allowed, no confirmation and no
  // progress shown, or the freedesktop trash (the home trash, or the
  // volume's own). `moved` only when the host reports the move done and
  // nothing aborted. Where the place has no trash that can take the file (a
  // drive without a Recycle Bin, a network share; a tmpfs, a stick whose
  // .Trash-UID cannot be made), `no_trash`, and the file stays: nothing is
  // removed for good here. `removed` is the one exception, and says so: a
  // shell that found out only while deleting that the item did not go to
  // the Recycle Bin.
  virtual TrashOutcome move_to_trash(const std::string& path) = 0;
  // Removes the one file at `path` for good: a regular file, or a link
  // itself (never what it names). A folder or any other kind of object is
  // refused, as are a missing path and a file that cannot be removed, each
  // with the platform's text and the path.
  virtual Status remove_file(const std::string& path) = 0;
  // Asks the desktop to show the picture at `path` as its wallpaper (the
  // empty text asks for none). Whether the desktop took the picture is not
  // reported, and where the host has no wallpaper setting this does nothing.
  // Returns without waiting for another process.
  virtual void set_wallpaper(const std::string& path) = 0;
  // Opens the host's file manager on the folder that holds `path` with that
  // entry selected (Explorer with its /select switch and the path as one
  // argument; the file manager of the desktop session elsewhere). `path` is
  // already normalised on its text. Returns at once: the work runs off the
  // caller's thread, nothing is waited for, and whether a file manager
  // showed anything is not reported.
  virtual void reveal_in_file_manager(const std::string& path) = 0;

  // Opens the embedded web-view window and runs it until it is closed (and
  // every window open_web_view_window opened beside it). Returns false,
  // having shown nothing, when the web-view component or a display is not
  // available.
  virtual bool run_web_view(const std::string& title, const std::string& url, int width,
                            int height) = 0;
  // While run_web_view runs (on another thread), opens one more window of
  // the same kind and returns at once; safe from any thread. False when no
  // web-view window is running.
  virtual bool open_web_view_window(const std::string& title, const std::string& url, int width,
                                    int height) = 0;
};

// The host's own implementation, shared by the whole process.
Platform& default_platform();

}  // namespace mirval
