// UTF-8 and UTF-16, long paths, and the system's error texts.

#include <windows.h>

#include "platform/windows/windows_platform.h"

namespace mirval {

std::wstring wide_text(std::string_view utf8) {
  // The early return above is needed because MultiByteToWideChar treats a length of zero as an
  // error.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // The first call only measures. With an explicit length, n counts no ending NUL, and NULs inside
  // the text are carried over.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

std::string narrow_text(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

namespace {

// True when the long-path prefix may stand before `path`: it turns off the
// system's own normalisation, so only a path that needs none can take it.
bool takes_long_prefix(std::wstring_view path) {
  if (path.find(L'/') != std::wstring_view::npos) return false;
  // An end at the last character sets start to size + 1, which stops the loop; a trailing
  // backslash gives one more, empty part, which passes. "C:\a\..\b" is refused at its third part.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    std::wstring_view part = path.substr(start, end - start);
    if (part == L"." || part == L"..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::wstring wide_path(std::string_view utf8_path) {
  std::wstring path = wide_text(utf8_path);
  // The limit is 260 - 12 = 248 UTF-16 units, the point at which creating a folder by its plain
  // path already fails, so 247 units stay plain.
  if (path.size() < MAX_PATH - 12 || !takes_long_prefix(path)) return path;
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  // "\\server\share\x" loses its two backslashes and becomes "\\?\UNC\server\share\x". Paths that
  // already start with "\\?\" or "\\.\" are left alone, and so is a long relative path, since the
  // prefix needs a full one.
  if (path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' &&
      path[2] != L'.') {
    return L"\\\\?\\UNC\\" + path.substr(2);
  }
  return path;
}

std::string win32_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, which is why it is freed with LocalFree below. Inserts such
  // as %1 stay in the text, because no arguments are passed to fill them.
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (n != 0 && buffer != nullptr) text.assign(buffer, n);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  // hresult_failure recognises an unknown code by the leading "Win32 error ", so the two must
  // change together.
  if (text.empty()) return "Win32 error " + std::to_string(code);
  return narrow_text(text);
}

std::string system_error_text(int code) {
  return win32_error_text(static_cast<unsigned long>(code));
}

}  // namespace mirval
