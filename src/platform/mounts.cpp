/*
 * Finds drives in three steps: read_mount_points loads the system's table, parse_mount_points
 * filters and decodes its lines, and reachable_mounts turns the paths into Drive records. Only the
 * last step asks the platform whether a path exists.
 */
#include "platform/mounts.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/path_text.h"

namespace mirval {

namespace {

std::string decode_octal(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: \040 gives 0*64 + 4*8 + 0 = 32, a
    // blank, and \377 gives 255. An incomplete escape is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool under(std::string_view path, std::string_view folder) {
  // The slash check rejects /mntx, and the length check demands a name after it: /mnt/usb passes,
  // /mnt and /mnt/ do not.
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

}  // namespace

std::vector<std::string> parse_mount_points(std::string_view table) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    std::string_view line = table.substr(start, end - start);
    start = end + 1;
    // device mount-point type options dump pass
    std::size_t a = line.find(' ');
    if (a == std::string_view::npos) continue;
    std::size_t b = line.find(' ', a + 1);
    if (b == std::string_view::npos) b = line.size();
    // Decoding comes after the split at blanks, so a blank inside a mount point cannot be taken
    // for a field separator.
    std::string point = decode_octal(line.substr(a + 1, b - a - 1));
    if (point != "/" && !under(point, "/media") && !under(point, "/run/media") &&
        !under(point, "/mnt")) {
      continue;
    }
    if (std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
  }
  return out;
}

std::vector<std::string> read_mount_points() {
  std::ifstream in("/proc/self/mounts");
  if (!in) return {"/"};
  std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> points = parse_mount_points(table);
  // The root is added when the table does not list it, so the result is never empty.
  if (std::find(points.begin(), points.end(), "/") == points.end())
    points.insert(points.begin(), "/");
  return points;
}

std::vector<Drive> reachable_mounts(const std::vector<std::string>& mount_points,
                                    const Platform& platform) {
  std::vector<std::string> ordered = mount_points;
  // The partition is stable, so the other mount points keep their given order behind the root.
  std::stable_partition(ordered.begin(), ordered.end(),
                        [](const std::string& p) { return p == "/"; });
  std::vector<Drive> out;
  for (const std::string& point : ordered) {
    if (!platform.exists(point)) continue;
    std::string letter =
        point == "/" ? "/" : path_text::split_folder_and_name(PathStyle::posix, point).second;
    out.push_back(Drive{"Yerel Disk (" + point + ")", point, letter});
  }
  return out;
}

}  // namespace mirval
