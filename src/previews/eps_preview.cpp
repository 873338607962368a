#include "previews/eps_preview.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "previews/base64.h"
#include "previews/bitmap_header.h"
#include "previews/byte_search.h"
#include "previews/input_file.h"

namespace mirval {

namespace {

constexpr std::uint64_t kScanWindow = 4194304;
constexpr std::string_view kDosMagic("\xC5\xD0\xD3\xC6", 4);
constexpr std::size_t kDosHeaderFields = 28;

bool is_base64_or_line_end(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=' || c == '\r' || c == '\n';
}

// Illustrator writes the line breaks of the Base64 text as character
// references, not as the characters themselves.
constexpr std::array<std::string_view, 6> kLineBreakReferences = {
    "&#xA;", "&#xa;", "&#xD;", "&#xd;", "&#10;", "&#13;",
};

std::size_t line_break_reference_at(std::string_view text, std::size_t at) {
  if (text[at] != '&') return 0;
  for (std::string_view reference : kLineBreakReferences) {
    if (text.substr(at, reference.size()) == reference) return reference.size();
  }
  return 0;
}

// An XMP thumbnail element: where its Base64 content starts and ends.
struct XmpElement {
  std::size_t content = 0;
  std::size_t end = 0;
};

// The thumbnail element, in one pass over every "GImg:image>" in the window.
// The first element of the strict form wins: "<xmpGImg:image>", one or more
// Base64 letters, CRs and LFs, then "</xmpGImg:image>". Only when there is
// none anywhere does the first element of the form older and current
// Illustrator versions write count: the prefix "xmp" or "xap", and line
// breaks also written as character references. Content cannot hold "<", so
// no element is scanned twice and the pass stays linear.
std::optional<XmpElement> find_xmp_thumbnail(std::string_view window) {
  static constexpr std::string_view kName = "GImg:image>";
  std::optional<XmpElement> strict;
  std::optional<XmpElement> lenient;
  for_each_occurrence(window, kName, 0, [&](std::size_t name) {
    if (name < 4) return false;
    const std::string_view prefix = window.substr(name - 4, 4);
    if (prefix != "<xmp" && prefix != "<xap") return false;
    const std::size_t content = name + kName.size();
    std::size_t end = content;
    bool references = false;
    while (end < window.size()) {
      if (is_base64_or_line_end(window[end])) {
        ++end;
      } else if (const std::size_t skip = line_break_reference_at(window, end)) {
        end += skip;
        references = true;
      } else {
        break;
      }
    }
    const std::string_view rest = window.substr(end);
    if (end == content || !rest.starts_with("</") || rest.substr(2, 3) != prefix.substr(1) ||
        !rest.substr(5).starts_with(kName)) {
      return false;
    }
    if (prefix == "<xmp" && !references) {
      strict = XmpElement{content, end};
      return true;
    }
    if (!lenient) lenient = XmpElement{content, end};
    return false;
  });
  return strict ? strict : lenient;
}

// The element's Base64 letters with every line break taken out.
std::string base64_letters(std::string_view content) {
  std::string letters;
  letters.reserve(content.size());
  for (std::size_t at = 0; at < content.size();) {
    const char c = content[at];
    if (c == '\r' || c == '\n') {
      ++at;
    } else if (const std::size_t skip = line_break_reference_at(content, at)) {
      at += skip;
    } else {
      letters.push_back(c);
      ++at;
    }
  }
  return letters;
}

MaybePreview read_dos_section(InputFile& file, std::uint32_t offset, std::uint32_t length,
                              const char* mime_type) {
  auto bytes = file.read_at(offset, length);
  if (!bytes) return std::nullopt;
  return Preview{std::move(*bytes), mime_type};
}

}  // namespace

MaybePreview extract_eps_ai_thumbnail(const std::string& file_path) {
  try {
    auto file = InputFile::open(file_path);
    if (!file) return std::nullopt;
    const auto head = file->read_at(0, 32);
    if (!head) return std::nullopt;

    if (std::string_view(*head).substr(0, 4) == kDosMagic) {
      if (head->size() < kDosHeaderFields) return std::nullopt;
      const std::uint32_t wmf_offset = read_le32(*head, 12);
      const std::uint32_t wmf_length = read_le32(*head, 16);
      const std::uint32_t tiff_offset = read_le32(*head, 20);
      const std::uint32_t tiff_length = read_le32(*head, 24);
      if (tiff_offset > 0 && tiff_length > 0) {
        return read_dos_section(*file, tiff_offset, tiff_length, "image/tiff");
      }
      if (wmf_offset > 0 && wmf_length > 0) {
        return read_dos_section(*file, wmf_offset, wmf_length, "image/wmf");
      }
    }

    const auto window_bytes = file->read_at(0, kScanWindow);
    if (!window_bytes) return std::nullopt;
    const std::string_view window(*window_bytes);

    std::size_t jpeg = find_bytes(window, "\xFF\xD8\xFF\xE0");
    if (jpeg == std::string_view::npos) jpeg = find_bytes(window, "\xFF\xD8\xFF\xE1");
    if (jpeg != std::string_view::npos) {
      const std::size_t end = find_bytes(window, "\xFF\xD9", jpeg);
      if (end != std::string_view::npos) {
        return Preview{std::string(window.substr(jpeg, end + 2 - jpeg)), "image/jpeg"};
      }
    }

    const auto element = find_xmp_thumbnail(window);
    if (!element) return std::nullopt;
    auto jpeg_bytes = decode_base64_strict(
        base64_letters(window.substr(element->content, element->end - element->content)));
    if (!jpeg_bytes) return std::nullopt;
    return Preview{std::move(*jpeg_bytes), "image/jpeg"};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace mirval
