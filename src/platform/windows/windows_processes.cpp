// The program, its arguments and environment, and starting processes.

#include <windows.h>
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/path_text.h"
#include "platform/windows/windows_platform.h"

namespace mirval {

namespace {

// A path the system gave with the long-path prefix, in its plain form.
std::string without_long_prefix(std::string path) {
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

std::string WindowsPlatform::program_directory() const {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.assign(buffer.size() * 2, L'\0');  // cut short: ask again with more room
  }
  return path_text::parent(PathStyle::windows, without_long_prefix(narrow_text(buffer)));
}

std::string WindowsPlatform::current_directory() const {
  DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring buffer(n, L'\0');
  n = ::GetCurrentDirectoryW(n, buffer.data());
  buffer.resize(n);
  return without_long_prefix(narrow_text(buffer));
}

std::vector<std::string> WindowsPlatform::command_line_arguments() const {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(narrow_text(argv[i]));
  ::LocalFree(argv);
  return args;
}

std::optional<std::string> WindowsPlatform::get_env(const std::string& name) const {
  const std::wstring wide_name = wide_text(name);
  std::wstring buffer(256, L'\0');
  while (true) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                        static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      return narrow_text(buffer);
    }
    buffer.assign(n, L'\0');  // n counts the ending NUL when it did not fit
  }
}

Status WindowsPlatform::start_process(const std::string& executable,
                                      const std::vector<std::string>& arguments) {
  // The program is named by its path, never looked up; its arguments are
  // quoted so that it reads back each one whole.
  std::wstring line = wide_text(command_line(executable, arguments));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(wide_path(executable).c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info)) {
    return {false, win32_error_text(::GetLastError()) + ": '" + executable + "'"};
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return {true, {}};
}

}  // namespace mirval
