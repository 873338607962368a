// The Recycle Bin, removing one file, the wallpaper and revealing a file in
// Explorer, through the Windows shell.

#include <windows.h>
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/windows/windows_platform.h"

namespace mirval {

namespace {

bool names_nothing(const std::string& path) {
  return path.empty() || path.find('\0') != std::string::npos;
}

Status failure(DWORD code, const std::string& path) {
  return Status::system_failure(static_cast<int>(code), path);
}

}  // namespace

Status WindowsPlatform::move_to_trash(const std::string& path) {
  if (names_nothing(path)) return failure(ERROR_FILE_NOT_FOUND, path);
  // A list of one name, as received, ended by two NULs.
  std::wstring from = wide_text(path);
  from.push_back(L'\0');
  from.push_back(L'\0');
  SHFILEOPSTRUCTW request{};
  request.hwnd = nullptr;
  request.wFunc = FO_DELETE;
  request.pFrom = from.c_str();
  request.pTo = nullptr;
  request.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT;
  request.fAnyOperationsAborted = FALSE;
  request.hNameMappings = nullptr;
  request.lpszProgressTitle = nullptr;
  const int result = ::SHFileOperationW(&request);
  if (result == 0 && !request.fAnyOperationsAborted) return {true, {}};
  if (request.fAnyOperationsAborted) {
    return {false, "The Recycle Bin move was aborted: '" + path + "'"};
  }
  // The shell's codes are its own, not Win32 error codes.
  return {false, "The shell could not move '" + path + "' to the Recycle Bin (code " +
                     std::to_string(result) + ")"};
}

Status WindowsPlatform::remove_file(const std::string& path) {
  if (names_nothing(path)) return failure(ERROR_FILE_NOT_FOUND, path);
  const std::wstring wide = wide_path(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());  // the link itself
  if (attributes == INVALID_FILE_ATTRIBUTES) return failure(::GetLastError(), path);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A link to a folder (or a junction) is removed as the link it is; a
    // folder itself is refused, as DeleteFileW refuses it.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return failure(ERROR_ACCESS_DENIED, path);
    if (!::RemoveDirectoryW(wide.c_str())) return failure(::GetLastError(), path);
    return {true, {}};
  }
  if (!::DeleteFileW(wide.c_str())) return failure(::GetLastError(), path);
  return {true, {}};
}

void WindowsPlatform::set_wallpaper(const std::string& path) {
  if (path.find('\0') != std::string::npos) return;
  std::wstring wide = wide_text(path);
  // Whether Windows took the picture is not reported.
  ::SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, wide.data(),
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

void WindowsPlatform::reveal_in_file_manager(const std::string& path) {
  std::optional<std::string> line = explorer_select_command_line(path);
  if (!line) return;
  std::wstring windows(MAX_PATH, L'\0');
  UINT n = ::GetWindowsDirectoryW(windows.data(), MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  windows.resize(n);
  const std::wstring explorer = windows + L"\\explorer.exe";
  std::wstring command = wide_text(*line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Started directly, not waited for; whether it showed anything is not asked.
  if (::CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &info)) {
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
}

}  // namespace mirval
