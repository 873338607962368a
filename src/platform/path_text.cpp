/*
 * Works on paths as text alone, never asking the file system, so ".." is resolved without regard
 * to symbolic links. Most functions use parse to split a path into drive, root flag and
 * components, choose which components to keep, and let assemble write them back, which drops
 * repeated and trailing separators. join, split_folder_and_name and the extension functions work
 * on the raw text instead.
 */
#include "platform/path_text.h"

#include <cctype>
#include <vector>

namespace mirval::path_text {

bool is_separator(PathStyle style, char c) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

char separator(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

namespace {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Splits the text after the drive into its root separator (if any) and its
// components.
struct Parsed {
  std::string drive;
  // Tells C:\a (rooted) from C:a, which is relative to a folder on that drive.
  bool rooted = false;
  // Views into the text given to parse, which must outlive them.
  std::vector<std::string_view> parts;
};

Parsed parse(PathStyle style, std::string_view path) {
  Parsed out;
  std::size_t drive = drive_length(style, path);
  // The drive is copied because its slashes may be rewritten: //srv/share becomes \\srv\share.
  out.drive.assign(path.substr(0, drive));
  if (style == PathStyle::windows) {
    for (char& c : out.drive) {
      if (c == '/') c = '\\';
    }
  }
  std::string_view rest = path.substr(drive);
  if (!rest.empty() && is_separator(style, rest.front())) out.rooted = true;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_separator(style, rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !is_separator(style, rest[i])) ++i;
    if (i > start) out.parts.push_back(rest.substr(start, i - start));
  }
  return out;
}

// Takes the components separately so that callers can pass a filtered list with the drive and root
// flag of p. With nothing in any of them the result is empty, which callers turn into ".".
std::string assemble(PathStyle style, const Parsed& p, const std::vector<std::string_view>& parts) {
  std::string out = p.drive;
  if (p.rooted) out += separator(style);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator(style);
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

// Returns how many leading characters form the drive, 0 for none: 2 for C:\a, and 11 for
// \\srv\share\x, where the share ends. A UNC prefix with no share counts as no drive.
std::size_t drive_length(PathStyle style, std::string_view path) {
  if (style != PathStyle::windows) return 0;
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') return 2;
  // UNC: two separators, a server, a separator, a share.
  if (path.size() >= 2 && is_separator(style, path[0]) && is_separator(style, path[1]) &&
      (path.size() == 2 || !is_separator(style, path[2]))) {
    std::size_t i = 2;
    while (i < path.size() && !is_separator(style, path[i])) ++i;
    if (i >= path.size()) return 0;
    ++i;
    std::size_t share = i;
    while (i < path.size() && !is_separator(style, path[i])) ++i;
    if (i == share) return 0;
    return i;
  }
  return 0;
}

bool is_absolute(PathStyle style, std::string_view path) {
  if (style == PathStyle::posix) return !path.empty() && path.front() == '/';
  std::size_t drive = drive_length(style, path);
  if (drive == 0) return false;
  // A nonzero drive length guarantees at least two characters, so this index is in range; in a UNC
  // path the second one is a separator.
  if (path[1] != ':') return true;  // UNC
  return path.size() > 2 && is_separator(style, path[2]);
}

std::string join(PathStyle style, std::string_view first, std::string_view second) {
  if (is_absolute(style, second)) return std::string(second);
  std::string out(first);
  // No separator goes after a bare drive: C: joined with x stays C:x, while C:\x would name the
  // drive's root. An empty first part adds none either, so a relative second part stays relative.
  if (!out.empty() && !is_separator(style, out.back()) &&
      !(style == PathStyle::windows && out.size() == drive_length(style, out) && out.size() == 2)) {
    out += separator(style);
  }
  out.append(second);
  return out;
}

std::string normalize(PathStyle style, std::string_view path) {
  Parsed p = parse(style, path);
  std::vector<std::string_view> kept;
  for (std::string_view part : p.parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." removes the component before it unless that is itself a kept "..": a/../../b
      // becomes ../b. Above a root it is dropped, so /../a becomes /a.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!p.rooted) {
        kept.push_back(part);  // a relative path may climb above its start
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = assemble(style, p, kept);
  if (out.empty()) return ".";
  return out;
}

// Unlike normalize, this keeps "..": a/./../b becomes a/../b.
std::string details_form(PathStyle style, std::string_view path) {
  Parsed p = parse(style, path);
  std::vector<std::string_view> kept;
  for (std::string_view part : p.parts) {
    if (part != ".") kept.push_back(part);
  }
  std::string out = assemble(style, p, kept);
  return out.empty() ? "." : out;
}

std::pair<std::string, std::string> details_name_and_folder(PathStyle style,
                                                            std::string_view path) {
  Parsed p = parse(style, path);
  // With no component to serve as the name, as for a root, the path goes back unchanged as the
  // folder. A lone "." is treated the same way, while a/. gives the name "." in folder a.
  if (p.parts.empty() ||
      (p.parts.size() == 1 && p.parts[0] == "." && p.drive.empty() && !p.rooted)) {
    return {"", std::string(path)};
  }
  std::vector<std::string_view> parts(p.parts.begin(), p.parts.end() - 1);
  std::string folder = assemble(style, p, parts);
  return {std::string(p.parts.back()), folder.empty() ? "." : folder};
}

std::string make_absolute(PathStyle style, std::string_view current_folder, std::string_view path) {
  if (is_absolute(style, path)) return normalize(style, path);
  if (style == PathStyle::windows) {
    std::size_t drive = drive_length(style, path);
    std::size_t cwd_drive = drive_length(style, current_folder);
    // With the current folder C:\a, the path \x becomes C:\x.
    if (drive == 0 && !path.empty() && is_separator(style, path.front())) {
      // Rooted on the current folder's drive.
      return normalize(style, std::string(current_folder.substr(0, cwd_drive)) + std::string(path));
    }
    if (drive == 2) {
      // "X:rest": relative to the current folder when it is on that drive,
      // else to the drive's root.
      bool same = cwd_drive == 2 && std::toupper(static_cast<unsigned char>(current_folder[0])) ==
                                        std::toupper(static_cast<unsigned char>(path[0]));
      // Drive letters compare without regard to case: from C:\a, c:x gives C:\a\x, while D:x gives
      // D:\x. The added backslash roots the second form, since D: alone would stay relative.
      std::string base = same ? std::string(current_folder) : std::string(path.substr(0, 2)) + "\\";
      return normalize(style, join(style, base, path.substr(2)));
    }
  }
  return normalize(style, join(style, current_folder, path));
}

bool is_root(PathStyle style, std::string_view normalized_path) {
  Parsed p = parse(style, normalized_path);
  return p.rooted && p.parts.empty();
}

std::string parent(PathStyle style, std::string_view normalized_path) {
  Parsed p = parse(style, normalized_path);
  // A root is its own parent, so a loop that climbs must test for that to end.
  if (p.parts.empty()) return assemble(style, p, p.parts);
  std::vector<std::string_view> parts(p.parts.begin(), p.parts.end() - 1);
  std::string out = assemble(style, p, parts);
  return out.empty() ? "." : out;
}

// Accepts text that is not normalized and treats ".." as an ordinary last component, so a/.. gives
// a.
std::string argument_parent(PathStyle style, std::string_view argument) {
  Parsed p = parse(style, argument);
  std::vector<std::string_view> kept;
  for (std::string_view part : p.parts) {
    if (part != ".") kept.push_back(part);
  }
  if (!kept.empty()) kept.pop_back();
  std::string out = assemble(style, p, kept);
  return out.empty() ? "." : out;
}

std::pair<std::string, std::string> split_folder_and_name(PathStyle style, std::string_view path) {
  std::size_t drive = drive_length(style, path);
  std::size_t name_start = drive;
  for (std::size_t i = drive; i < path.size(); ++i) {
    if (is_separator(style, path[i])) name_start = i + 1;
  }
  std::string_view folder = path.substr(0, name_start);
  std::string name(path.substr(name_start));
  // Separators before the name are trimmed from the folder, never into the drive: /a//b gives /a
  // and b. A path that ends in a separator has an empty name.
  std::size_t end = folder.size();
  while (end > drive && is_separator(style, folder[end - 1])) --end;
  if (end == drive && folder.size() > drive) end = drive + 1;  // the root keeps its separator
  return {std::string(folder.substr(0, end)), name};
}

std::string path_extension(PathStyle style, std::string_view path) {
  std::size_t start = drive_length(style, path);
  for (std::size_t i = start; i < path.size(); ++i) {
    if (is_separator(style, path[i])) start = i + 1;
  }
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < start) return {};
  // Some character other than a dot must stand before the last dot: a.tar.gz gives .gz, while
  // .profile and ..a give nothing. A trailing dot counts, so a. gives a single dot.
  for (std::size_t i = start; i < dot; ++i) {
    if (path[i] != '.') return std::string(path.substr(dot));
  }
  return {};
}

std::string name_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // Differs from path_extension in two cases: a. gives nothing here, and ..a gives .a, because
  // only a dot in first place is ruled out.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return std::string(name.substr(dot));
}

}  // namespace mirval::path_text
