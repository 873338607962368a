#pragma once

// Pure text rules for paths, in either host style. Nothing here touches the
// file system: these are the rules the listing, the details, the image stream
// and the first folder apply to the text of a path, written once for both the
// windows style (backslash and forward slash separate, drive names) and the
// posix style ("/" alone separates, the root is "/").

#include <string>
#include <string_view>
#include <utility>

#include "platform/path_style.h"

namespace mirval::path_text {

bool is_separator(PathStyle style, char c);
char separator(PathStyle style);

// Length of the drive or share prefix in windows style ("C:" = 2,
// "\\\\server\\share" = its length); always 0 in posix style.
std::size_t drive_length(PathStyle style, std::string_view path);

// True for a path that names its place without a current folder: "/x" in
// posix style; "C:\\x" or a UNC path in windows style.
bool is_absolute(PathStyle style, std::string_view path);

// Joins two parts with one separator, none being added when the first is
// empty or already ends in a separator. An absolute second part replaces the
// first, as a file system would read it.
std::string join(PathStyle style, std::string_view first, std::string_view second);

// Normalises on the text alone: separators become the style's own, repeated
// ones are merged, a trailing one is dropped except a root's own, "."
// components go, and ".." drops itself with the component before it (never
// climbing above a root). A relative path that reduces to nothing gives ".".
std::string normalize(PathStyle style, std::string_view path);

// The form the details show a requested path in, on its text alone:
// separators become the style's own and runs of them one (a network path
// keeps its leading two), "." components and a trailing separator go (a root
// keeps its own), ".." components stay, and nothing is made absolute. The
// empty text, and a path that reduces to nothing, give ".".
std::string details_form(PathStyle style, std::string_view path);

// The last component of a path in details_form and the path without it:
// ("", path) for a root, a bare drive and "."; (name, ".") for a bare name.
std::pair<std::string, std::string> details_name_and_folder(PathStyle style, std::string_view path);

// Joins a relative path to `current_folder` and normalises the result.
std::string make_absolute(PathStyle style, std::string_view current_folder, std::string_view path);

// True when the normalised absolute path is a root ("/", "C:\\").
bool is_root(PathStyle style, std::string_view normalized_path);

// The parent of a normalised absolute path; a root is its own parent.
std::string parent(PathStyle style, std::string_view normalized_path);

// The folder part of a command-line argument in the argument's own form: the
// argument without its last component, separators in the style's form, no
// repeated separators or "." components, a root keeping its separator, and
// "." when there is no folder part. Not made absolute.
std::string argument_parent(PathStyle style, std::string_view argument);

// Splits a path into folder and file name: the name is the text after the
// last separator (or after a drive name with none after it); the folder is
// the text before it less its trailing separators, a root keeping its own.
std::pair<std::string, std::string> split_folder_and_name(PathStyle style, std::string_view path);

// The extension of a whole path, not yet lower-cased: from its last full
// stop to the end when that stop follows the last separator with at least
// one other character than a full stop between; otherwise empty. "a.b.eps"
// gives ".eps", "x." gives ".", ".svg" and "..dwg" give "".
std::string path_extension(PathStyle style, std::string_view path);

// The extension of a bare file name, not yet lower-cased: from its last "."
// when that dot is neither the first nor the last character; otherwise "".
std::string name_extension(std::string_view name);

}  // namespace mirval::path_text
