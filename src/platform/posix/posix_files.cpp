// Paths, metadata, folder listings and replacing a file whole.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_walk.h"
#include "platform/path_text.h"
#include "platform/posix/posix_platform.h"
#include "platform/temporary_name.h"

namespace mirval {

namespace {

Status failure(int err, const std::string& path) { return Status::system_failure(err, path); }

// Flushes a folder's entries (a rename in it) to disk; best effort.
void sync_folder(const std::string& file) {
  std::string folder = path_text::parent(PathStyle::posix, file);
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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
  out.kind = S_ISDIR(st.st_mode)   ? FileKind::folder
             : S_ISREG(st.st_mode) ? FileKind::regular
                                   : FileKind::other;
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  out.modified_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  out.file_id = static_cast<std::uint64_t>(st.st_ino);
  return out;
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
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(failure(errno, path));
  if (options.durable) sync_folder(target);
  return {true, {}};
}

bool PosixPlatform::folder_is_writable(const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string probe = temporary_name_beside(PathStyle::posix, path_text::join(PathStyle::posix, folder, "write-test"));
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
