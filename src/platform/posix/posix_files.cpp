// Paths, metadata, folder listings, reading a regular file and replacing a
// file whole.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/folder_walk.h"
#include "platform/path_text.h"
#include "platform/posix/posix_platform.h"
#include "platform/temporary_name.h"

namespace mirval {

namespace {

Status failure(int err, const std::string& path) { return Status::system_failure(err, path); }

FileMetadata metadata_of(const struct stat& st) {
  FileMetadata out;
  out.kind = S_ISDIR(st.st_mode)   ? FileKind::folder
             : S_ISREG(st.st_mode) ? FileKind::regular
                                   : FileKind::other;
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  out.modified_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  out.file_id = static_cast<std::uint64_t>(st.st_ino);
  return out;
}

// The same file, unchanged: identity, size and modification time.
bool same_version(const FileMetadata& a, const FileMetadata& b) {
  return a.kind == b.kind && a.file_id == b.file_id && a.size == b.size &&
         a.modified_seconds == b.modified_seconds &&
         a.modified_nanoseconds == b.modified_nanoseconds;
}

// What is at `path` now, the link itself where it is one; nullopt when nothing is.
std::optional<FileMetadata> version_at(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return metadata_of(st);
}

Status changed_meanwhile(const std::string& path) {
  Status status = Status::failure(
      "the file changed while the new version was being made: '" + path + "'", path);
  status.reason = Status::Reason::changed_meanwhile;
  return status;
}

const char* kind_text(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

// Flushes a folder's entries (a rename in it) to disk; best effort.
void sync_folder(const std::string& file) {
  std::string folder = path_text::parent(PathStyle::posix, file);
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts the new file at `temp` (file id `ours`) in place of `target` only if
// what it replaces is the version `expected`. The two names are exchanged
// in one step, so no other writer's file can slip in between a look and
// the rename: what comes out at `temp` is exactly what was at the path, and
// if that is not the version read, a second exchange puts it back. Whatever
// is left at `temp` is removed only when it is the file we made (so a third
// writer's version is never removed by us). A file system without the
// exchange gets a look just before a plain rename instead.
Status exchange_if_unchanged(const std::string& temp, std::uint64_t ours, const std::string& target,
                             const FileMetadata& expected, const std::string& path) {
  auto remove_if_ours = [&] {
    const std::optional<FileMetadata> left = version_at(temp);
    if (left && left->file_id == ours) ::unlink(temp.c_str());
  };
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    const std::optional<FileMetadata> out = version_at(temp);
    if (out && same_version(*out, expected)) {
      ::unlink(temp.c_str());  // the version read, now replaced
      return Status::success();
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
      return failure(errno, path);  // both stay where they are: nothing of anyone's is removed
    }
    remove_if_ours();
    return changed_meanwhile(path);
  }
  const int err = errno;
  if (err == ENOENT) {
    remove_if_ours();  // deleted meanwhile: it stays deleted
    return changed_meanwhile(path);
  }
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    const std::optional<FileMetadata> now = version_at(target);
    if (now && same_version(*now, expected) && ::rename(temp.c_str(), target.c_str()) == 0) {
      return Status::success();
    }
    Status why =
        now && same_version(*now, expected) ? failure(errno, path) : changed_meanwhile(path);
    remove_if_ours();
    return why;
  }
  remove_if_ours();
  return failure(err, path);
}

}  // namespace

bool PosixPlatform::exists(const std::string& path) const {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;  // follows links: a broken one names nothing
}

std::string PosixPlatform::resolve_links(const std::string& absolute_path) const {
  if (absolute_path.find('\0') != std::string::npos) {
    throw PlatformError("embedded null character in path");
  }
  // Resolve the longest leading part that exists, then append the rest.
  std::string head = absolute_path;
  std::string tail;
  while (true) {
    char* resolved = ::realpath(head.c_str(), nullptr);
    if (resolved != nullptr) {
      std::string out(resolved);
      ::free(resolved);
      return tail.empty() ? out : path_text::join(PathStyle::posix, out, tail);
    }
    int err = errno;
    if (err == ELOOP) {
      throw PlatformError(Status::system_failure(err, absolute_path));
    }
    if (head.empty() || path_text::is_root(PathStyle::posix, head) ||
        !path_text::is_absolute(PathStyle::posix, head)) {
      return absolute_path;  // nothing along it exists
    }
    auto [folder, name] = path_text::split_folder_and_name(PathStyle::posix, head);
    tail = tail.empty() ? name : path_text::join(PathStyle::posix, name, tail);
    head = folder;
  }
}

FileMetadata PosixPlatform::file_metadata(const std::string& path) const {
  FileMetadata out;
  if (path.find('\0') != std::string::npos) return out;  // a name no file can have
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG) return out;
    throw PlatformError(Status::system_failure(err, path));
  }
  return metadata_of(st);
}

OpenedFile PosixPlatform::open_for_reading(const std::string& path) const {
  if (path.empty() || path.find('\0') != std::string::npos) return {nullptr, failure(ENOENT, path)};
  // O_NONBLOCK: opening a pipe without a writer (or a device that waits for
  // a carrier) returns at once instead of holding the thread.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    // A socket cannot be opened at all; say what it is rather than ENXIO's words.
    struct stat st;
    if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      Status status = Status::failure(
          std::string(kind_text(st.st_mode)) + ", not a regular file: '" + path + "'", path);
      status.reason = Status::Reason::not_regular_file;
      return {nullptr, status};
    }
    return {nullptr, failure(err, path)};
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return {nullptr, failure(err, path)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    Status status = Status::failure(
        std::string(kind_text(st.st_mode)) + ", not a regular file: '" + path + "'", path);
    status.reason = Status::Reason::not_regular_file;
    return {nullptr, status};
  }
  // A regular file ignores the flag; cleared all the same, for whoever is
  // handed the descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return {std::make_shared<ReadableFile>(fd, path, metadata_of(st)), Status::success()};
}

ReadableFile::~ReadableFile() { ::close(static_cast<int>(handle_)); }

std::string ReadableFile::name_for_libraries() const {
  return "/proc/self/fd/" + std::to_string(handle_);
}

std::size_t ReadableFile::read_at(std::uint64_t offset, void* buffer, std::size_t length) const {
  std::size_t total = 0;
  char* out = static_cast<char*>(buffer);
  while (total < length) {
    const ssize_t n = ::pread(static_cast<int>(handle_), out + total, length - total,
                              static_cast<off_t>(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw PlatformError(Status::system_failure(errno, path_));
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

void PosixPlatform::list_folder(const std::string& folder, const FolderVisitor& visit) const {
  walk_folder(folder, visit);
}

Status PosixPlatform::replace_file(const std::string& path, const FileWriter& write,
                                   ReplaceOptions options) {
  if (path.empty() || path.find('\0') != std::string::npos) return failure(ENOENT, path);

  // A link is written through: the file it names is the one replaced.
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    ::free(real);
  } else if (errno != ENOENT) {
    return failure(errno, path);
  }

  struct stat old {};
  bool replacing = ::stat(target.c_str(), &old) == 0;
  // Changed before anything is written: no need to write at all.
  if (options.expected && (!replacing || !same_version(metadata_of(old), *options.expected))) {
    return changed_meanwhile(path);
  }
  if (replacing) {
    if (S_ISDIR(old.st_mode)) return failure(EISDIR, path);
    // Refused before anything is written, although a rename over a file that
    // cannot be opened for writing would succeed.
    int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return failure(errno, path);
    ::close(probe);
  }

  const mode_t new_mode = options.private_file ? 0600 : 0666;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temporary_name_beside(PathStyle::posix, target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, new_mode);
    if (fd < 0 && errno != EEXIST) return failure(errno, path);
  }
  if (fd < 0) return failure(EEXIST, temp);
  ::close(fd);

  auto give_up = [&temp](Status result) {
    ::unlink(temp.c_str());
    return result;
  };
  Status written;
  try {
    written = write(temp);
  } catch (const std::exception& e) {
    written = {false, e.what()};
  }
  if (!written.ok) return give_up(written);

  // The writer may have made the file anew: mode, owner and data are settled
  // on what is at the temporary name now.
  fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return give_up(failure(errno, temp));
  if (replacing) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::geteuid() == 0) (void)::fchown(fd, old.st_uid, old.st_gid);
  } else if (options.private_file) {
    ::fchmod(fd, 0600);  // a writer that made the file anew gave it the usual mode
  }
  if (options.durable && ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return give_up(failure(err, temp));
  }
  struct stat made {};
  ::fstat(fd, &made);
  ::close(fd);
  if (options.expected) {
    Status settled = exchange_if_unchanged(temp, static_cast<std::uint64_t>(made.st_ino), target,
                                           *options.expected, path);
    if (!settled.ok) return settled;
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    return give_up(failure(errno, path));
  }
  if (options.durable) sync_folder(target);
  return {true, {}};
}

bool PosixPlatform::folder_is_writable(const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string probe = temporary_name_beside(
        PathStyle::posix, path_text::join(PathStyle::posix, folder, "write-test"));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

Status PosixPlatform::create_folders(const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return failure(ENOENT, folder);
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Status{true, {}} : failure(ENOTDIR, folder);
  }
  std::string parent = path_text::parent(PathStyle::posix, folder);
  if (!parent.empty() && parent != folder) {
    Status made = create_folders(parent);
    if (!made.ok) return made;
  }
  // Private to the user: settings may name the user's folders.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failure(errno, folder);
  return {true, {}};
}

}  // namespace mirval
