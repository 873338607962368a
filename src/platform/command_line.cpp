/*
 * Writes and reads command lines by counting runs of backslashes, because their meaning depends on
 * whether a double quote follows. quote_argument doubles what split_command_line halves, so the
 * two must change together. explorer_select_command_line builds its text without either of them.
 */
#include "platform/command_line.h"

namespace mirval {

std::string quote_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Doubled backslashes stay literal and the extra one escapes the quote: a\"b is written with
      // three backslashes, which split_command_line reads as one backslash and a literal quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Without the doubling, an argument ending in a backslash would escape the closing quote and
  // swallow what follows.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string command_line(std::string_view program, const std::vector<std::string>& arguments) {
  std::string out = quote_argument(program);
  for (const std::string& a : arguments) {
    out += ' ';
    out += quote_argument(a);
  }
  return out;
}

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (true) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(line[i]))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
          ++i;
        } else {
          // A grouping quote adds no character, so "" yields an empty argument and a"b c"d yields
          // ab cd.
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || !blank(line[i]))) arg += line[i++];
      }
    }
    out.push_back(std::move(arg));
  }
  return out;
}

}  // namespace mirval

namespace mirval {

std::optional<std::string> explorer_select_command_line(std::string_view path) {
  // A NUL is refused too, since a C string would end there.
  if (path.find('"') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return "explorer /select,\"" + std::string(path) + "\"";
}

}  // namespace mirval
