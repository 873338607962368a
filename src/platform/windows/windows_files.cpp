// Paths, metadata, folder listings, reading a regular file and replacing a
// file whole.

#include <windows.h>

#include <algorithm>
#include <optional>
#include <random>

#include "platform/path_text.h"
#include "platform/temporary_name.h"
#include "platform/windows/windows_platform.h"

namespace mirval {

namespace {

constexpr PathStyle kStyle = PathStyle::windows;

Status failure(DWORD code, const std::string& path) {
  return Status::system_failure(static_cast<int>(code), path);
}

[[noreturn]] void fail(DWORD code, const std::string& path) {
  throw PlatformError(Status::system_failure(static_cast<int>(code), path));
}

// The failures that mean "nothing is there" rather than "something is there
// that cannot be reached".
bool names_nothing(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER: return true;
    default: return false;
  }
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (ok()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Opens whatever is at `path` (a folder too), links followed, for reading
// its attributes only.
HANDLE open_for_attributes(const std::string& path) {
  return ::CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The path the file system reports for an open object, without the
// long-path prefix: "\\\\?\\C:\\x" gives "C:\\x", "\\\\?\\UNC\\srv\\share"
// gives "\\\\srv\\share". Empty when it cannot be asked.
std::string final_path(HANDLE h) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.assign(n + 1, L'\0');
  }
  std::wstring_view out = buffer;
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + narrow_text(out.substr(8));
  if (out.rfind(L"\\\\?\\", 0) == 0) return narrow_text(out.substr(4));
  return narrow_text(out);
}

bool starts_with_ignoring_case(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  return ::CompareStringOrdinal(wide_text(text.substr(0, prefix.size())).c_str(), -1,
                                wide_text(prefix).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A mapped network drive is reported as the share it maps ("\\\\srv\\pub\\x"
// for "Z:\\x"): the drive letter the path was given is put back.
std::string keep_drive_letter(const std::string& given, std::string resolved) {
  if (given.size() < 2 || given[1] != ':' || resolved.rfind("\\\\", 0) != 0) return resolved;
  const std::string drive_root = given.substr(0, 2) + "\\";
  Handle root(open_for_attributes(drive_root));
  if (!root.ok()) return resolved;
  std::string share = final_path(root.get());
  if (share.empty()) return resolved;
  if (share.back() != '\\') share += '\\';
  if (starts_with_ignoring_case(resolved + "\\", share)) {
    std::string rest = resolved.size() > share.size() ? resolved.substr(share.size()) : "";
    return drive_root + rest;
  }
  return resolved;
}

std::int64_t unix_seconds_and_nanos(const FILETIME& ft, std::uint32_t& nanoseconds) {
  // 100-nanosecond steps since 1601-01-01 UTC.
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
  constexpr std::int64_t kTicksPerSecond = 10000000LL;
  std::int64_t since = ticks - kTicksTo1970;
  std::int64_t seconds = since / kTicksPerSecond;
  std::int64_t rest = since % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  nanoseconds = static_cast<std::uint32_t>(rest * 100);
  return seconds;
}

// A file's identity: its 64-bit index on the volume, with the volume's
// serial number folded into the upper half. The fold is the same for every
// file of one volume, so two files there never share an identity, and one
// file on two volumes seldom does.
std::uint64_t file_identity(const BY_HANDLE_FILE_INFORMATION& info) {
  const std::uint64_t index =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return index ^ (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 32);
}

FileMetadata metadata_of(const BY_HANDLE_FILE_INFORMATION& info) {
  FileMetadata out;
  out.kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::regular;
  out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.modified_seconds = unix_seconds_and_nanos(info.ftLastWriteTime, out.modified_nanoseconds);
  out.file_id = file_identity(info);
  return out;
}

// What the path names now, links followed; nullopt when nothing is there.
std::optional<FileMetadata> version_at(const std::string& path) {
  Handle h(open_for_attributes(path));
  if (!h.ok()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return metadata_of(info);
}

bool same_version(const FileMetadata& a, const FileMetadata& b) {
  return a.kind == b.kind && a.file_id == b.file_id && a.size == b.size &&
         a.modified_seconds == b.modified_seconds &&
         a.modified_nanoseconds == b.modified_nanoseconds;
}

Status changed_meanwhile(const std::string& path) {
  Status status = Status::failure(
      "the file changed while the new version was being made: '" + path + "'", path);
  status.reason = Status::Reason::changed_meanwhile;
  return status;
}

Status not_regular(const char* kind, const std::string& path) {
  Status status = Status::failure(std::string(kind) + ", not a regular file: '" + path + "'", path);
  status.reason = Status::Reason::not_regular_file;
  return status;
}

}  // namespace

OpenedFile WindowsPlatform::open_for_reading(const std::string& path) const {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return {nullptr, failure(ERROR_FILE_NOT_FOUND, path)};
  }
  // Backup semantics let a folder open too, so that it is refused by name.
  HANDLE h = ::CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {nullptr, failure(::GetLastError(), path)};
  // A device (CON, a serial port) or a pipe answers to a file's name too.
  const DWORD type = ::GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return {nullptr, not_regular(type == FILE_TYPE_PIPE ? "a pipe" : "a device", path)};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    return {nullptr, failure(err, path)};
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    ::CloseHandle(h);
    return {nullptr, not_regular("a folder", path)};
  }
  return {std::make_shared<ReadableFile>(reinterpret_cast<std::intptr_t>(h), path,
                                         metadata_of(info)),
          Status::success()};
}

ReadableFile::~ReadableFile() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

std::string ReadableFile::name_for_libraries() const { return path_; }

std::size_t ReadableFile::read_at(std::uint64_t offset, void* buffer, std::size_t length) const {
  std::size_t total = 0;
  char* out = static_cast<char*>(buffer);
  while (total < length) {
    // An offset of its own for each read: the handle's position is never used.
    OVERLAPPED at{};
    const std::uint64_t where = offset + total;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const DWORD step = static_cast<DWORD>(std::min<std::size_t>(length - total, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), out + total, step, &n, &at)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      throw PlatformError(Status::system_failure(static_cast<int>(err), path_));
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

bool WindowsPlatform::exists(const std::string& path) const {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  // A link names something only when its target is there.
  Handle h(open_for_attributes(path));
  return h.ok();
}

std::string WindowsPlatform::resolve_links(const std::string& absolute_path) const {
  if (absolute_path.find('\0') != std::string::npos) {
    throw PlatformError("embedded null character in path");
  }
  // Resolve the longest leading part that can be opened, then append the rest.
  std::string head = absolute_path;
  std::string tail;
  while (true) {
    Handle h(open_for_attributes(head));
    if (h.ok()) {
      std::string out = final_path(h.get());
      if (!out.empty()) {
        out = keep_drive_letter(head, out);
        return tail.empty() ? out : path_text::join(kStyle, out, tail);
      }
    } else if (::GetLastError() == ERROR_CANT_RESOLVE_FILENAME) {
      fail(ERROR_CANT_RESOLVE_FILENAME, absolute_path);  // a link loop
    }
    if (head.empty() || path_text::is_root(kStyle, head) || !path_text::is_absolute(kStyle, head)) {
      return absolute_path;  // nothing along it can be opened
    }
    auto [folder, name] = path_text::split_folder_and_name(kStyle, head);
    if (folder == head) return absolute_path;
    tail = tail.empty() ? name : path_text::join(kStyle, name, tail);
    head = folder;
  }
}

FileMetadata WindowsPlatform::file_metadata(const std::string& path) const {
  FileMetadata out;
  if (path.empty() || path.find('\0') != std::string::npos) return out;
  DWORD attributes = 0;
  FILETIME written{};
  std::uint64_t size = 0;
  // Opened for its attributes (links followed), the object tells its
  // identity as well.
  Handle h(open_for_attributes(path));
  if (h.ok()) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) fail(::GetLastError(), path);
    attributes = info.dwFileAttributes;
    written = info.ftLastWriteTime;
    size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out.file_id = file_identity(info);
  } else {
    const DWORD open_error = ::GetLastError();
    if (names_nothing(open_error)) return out;
    // Some files cannot be opened even for their attributes (the paging
    // file); their folder still tells what they are, without an identity.
    // A link whose target cannot be opened is not one of them.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) {
      const DWORD err = ::GetLastError();
      if (names_nothing(err)) return out;
      fail(err, path);
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) fail(open_error, path);
    attributes = data.dwFileAttributes;
    written = data.ftLastWriteTime;
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    out.kind = FileKind::folder;
    size = 0;
  } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
    out.kind = FileKind::other;
  } else {
    out.kind = FileKind::regular;
  }
  out.size = size;
  out.modified_seconds = unix_seconds_and_nanos(written, out.modified_nanoseconds);
  return out;
}

void WindowsPlatform::list_folder(const std::string& folder, const FolderVisitor& visit) const {
  if (folder.find('\0') != std::string::npos) fail(ERROR_INVALID_NAME, folder);
  const std::string pattern = path_text::join(kStyle, folder, "*");
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileExW(wide_path(pattern).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return;  // an empty drive root has not even "."
    fail(err, folder);
  }
  struct Closer {
    HANDLE h;
    ~Closer() { ::FindClose(h); }
  } closer{find};
  do {
    std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD a = data.dwFileAttributes;
    EntryType type = EntryType::regular;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) && (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                                               data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
      type = EntryType::link;
    } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
      type = EntryType::folder;
    } else if (a & FILE_ATTRIBUTE_DEVICE) {
      type = EntryType::other;
    }
    visit(narrow_text(name), type);
  } while (::FindNextFileW(find, &data));
  DWORD err = ::GetLastError();
  if (err != ERROR_NO_MORE_FILES) fail(err, folder);
}

Status WindowsPlatform::replace_file(const std::string& path, const FileWriter& write,
                                     ReplaceOptions options) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return failure(ERROR_FILE_NOT_FOUND, path);
  }

  // A link is written through: the file it names is the one replaced.
  std::string target = path;
  DWORD old_attributes = ::GetFileAttributesW(wide_path(path).c_str());
  bool replacing = false;
  if (old_attributes != INVALID_FILE_ATTRIBUTES) {
    Handle h(open_for_attributes(path));
    if (!h.ok()) return failure(::GetLastError(), path);
    std::string real = final_path(h.get());
    if (!real.empty()) target = keep_drive_letter(path, real);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) return failure(::GetLastError(), path);
    old_attributes = info.dwFileAttributes;
    // A folder, or a file marked read-only, which the rename would refuse
    // only after everything was written.
    if (old_attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      return failure(ERROR_ACCESS_DENIED, path);
    }
    replacing = true;
    if (options.expected && !same_version(metadata_of(info), *options.expected)) {
      return changed_meanwhile(path);
    }
    // Refused before anything is written: a read-only file, one that another
    // program holds open without sharing it, or one this user may not write.
    Handle probe(::CreateFileW(wide_path(target).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.ok()) return failure(::GetLastError(), path);
  } else if (!names_nothing(::GetLastError())) {
    return failure(::GetLastError(), path);
  }
  if (options.expected && !replacing) return changed_meanwhile(path);

  std::string temp;
  bool created = false;
  for (int attempt = 0; attempt < 100 && !created; ++attempt) {
    temp = temporary_name_beside(kStyle, target);
    Handle fresh(::CreateFileW(wide_path(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (fresh.ok()) {
      created = true;
    } else if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return failure(::GetLastError(), path);
    }
  }
  if (!created) return failure(ERROR_FILE_EXISTS, temp);

  auto give_up = [&temp](Status result) {
    ::DeleteFileW(wide_path(temp).c_str());
    return result;
  };
  Status written;
  try {
    written = write(temp);
  } catch (const std::exception& e) {
    written = {false, e.what()};
  }
  if (!written.ok) return give_up(written);
  // Hidden until it takes the file's place, also when the writer made it
  // anew.
  ::SetFileAttributesW(wide_path(temp).c_str(), FILE_ATTRIBUTE_HIDDEN);

  if (options.durable) {
    // The writer may have made the file anew: its data is flushed as it is now.
    Handle h(::CreateFileW(wide_path(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return give_up(failure(::GetLastError(), temp));
    if (!::FlushFileBuffers(h.get())) return give_up(failure(::GetLastError(), temp));
  }
  // The final file loses the temporary's hidden mark and keeps the
  // attributes a user sets (hidden, not indexed, archive).
  const DWORD kept =
      replacing ? old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)
                : 0;
  ::SetFileAttributesW(wide_path(temp).c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
  // Windows has no exchange of two names (MoveFileEx and ReplaceFile both
  // only replace), so the version is checked just before the rename: a
  // writer that replaces the file between the two still loses its version.
  if (options.expected) {
    const std::optional<FileMetadata> now = version_at(target);
    if (!now || !same_version(*now, *options.expected)) return give_up(changed_meanwhile(path));
  }
  if (!::MoveFileExW(wide_path(temp).c_str(), wide_path(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | (options.durable ? MOVEFILE_WRITE_THROUGH : 0))) {
    return give_up(failure(::GetLastError(), path));
  }
  return {true, {}};
}

bool WindowsPlatform::folder_is_writable(const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string probe =
        temporary_name_beside(kStyle, path_text::join(kStyle, folder, "write-test"));
    // Gone again when closed, whatever happens in between.
    Handle h(::CreateFileW(wide_path(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (h.ok()) return true;
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

Status WindowsPlatform::create_folders(const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) {
    return failure(ERROR_PATH_NOT_FOUND, folder);
  }
  const DWORD attributes = ::GetFileAttributesW(wide_path(folder).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {true, {}};
    return failure(ERROR_DIRECTORY, folder);
  }
  const std::string parent = path_text::parent(kStyle, folder);
  if (!parent.empty() && parent != folder && parent != ".") {
    Status made = create_folders(parent);
    if (!made.ok) return made;
  }
  // The folder takes the access list its parent hands down (the user's own
  // under %APPDATA%).
  if (!::CreateDirectoryW(wide_path(folder).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return failure(::GetLastError(), folder);
  }
  return {true, {}};
}

}  // namespace mirval
