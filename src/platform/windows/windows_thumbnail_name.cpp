// The shared thumbnail name on Windows: the file's URI written as the
// desktop's file managers write theirs (file:///C:/... or, for a share,
// file://server/share/...), its UTF-8 bytes percent-encoded, and the MD5 of
// that URI from the system's own hash provider.

#include <windows.h>
#include <bcrypt.h>

#include <string>
#include <string_view>

#include "platform/shared_thumbnail_name.h"

namespace mirval {

namespace {

// The bytes a path keeps as they are in a file URI: the unreserved ones
// and "!$&'()*+,/:=@"; every other byte (';', '#', '%', space, non-ASCII)
// is written as %XX.
bool kept_in_uri(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,/:=@").find(static_cast<char>(c)) != std::string_view::npos;
}

void append_encoded(std::string& uri, std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (c == '\\') c = '/';
    if (kept_in_uri(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_separator(char c) { return c == '\\' || c == '/'; }

// The file URI of an absolute path; "" for any other.
std::string file_uri(std::string_view path) {
  if (path.substr(0, 4) == "\\\\?\\") {
    path.remove_prefix(4);
    if (path.substr(0, 4) == "UNC\\") {
      std::string unc = "\\\\" + std::string(path.substr(4));
      return file_uri(unc);
    }
  }
  std::string uri = "file://";
  if (path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_separator(path[2])) {
    uri += '/';
    append_encoded(uri, path);
    return uri;
  }
  if (path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
    // \\server\share\...: the server is the URI's host.
    append_encoded(uri, path.substr(2));
    return uri;
  }
  return {};
}

// Lower-case hex MD5 of `text`; "" when the provider fails.
std::string md5_hex(const std::string& text) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(
          ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
    return {};
  }
  unsigned char digest[16] = {};
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
              BCRYPT_SUCCESS(
                  ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())),
                                   static_cast<ULONG>(text.size()), 0)) &&
              BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, sizeof digest, 0));
  if (hash) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!done) return {};
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace

SharedThumbnailName shared_thumbnail_name(const std::string& absolute_path) {
  SharedThumbnailName name;
  std::string uri = file_uri(absolute_path);
  if (uri.empty()) return name;
  std::string digest = md5_hex(uri);
  if (digest.empty()) return name;
  name.uri = std::move(uri);
  name.file_name = digest + ".png";
  return name;
}

}  // namespace mirval
