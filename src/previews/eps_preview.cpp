#include "previews/eps_preview.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "previews/base64.h"
#include "previews/bitmap_header.h"
#include "previews/input_file.h"

namespace mirval {

namespace {

constexpr std::uint64_t kScanWindow = 4194304;
constexpr std::string_view kDosMagic("\xC5\xD0\xD3\xC6", 4);
constexpr std::size_t kDosHeaderFields = 28;

bool is_base64_or_line_end(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '/' || c == '=' || c == '\r' || c == '\n';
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

// The Base64 letters between the tags, with the breaks taken out.
struct XmpThumbnail {
  std::string base64;
};

// The first "<xmpGImg:image>" whose content is one or more Base64 letters,
// CRs and LFs and which is closed directly after them. Content cannot hold
// "<", so no element is scanned twice and the search stays linear.
std::optional<XmpThumbnail> find_strict_xmp(std::string_view window) {
  static constexpr std::string_view kOpen = "<xmpGImg:image>";
  static constexpr std::string_view kClose = "</xmpGImg:image>";
  std::size_t from = 0;
  while (true) {
    const std::size_t open = window.find(kOpen, from);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t content = open + kOpen.size();
    std::size_t end = content;
    while (end < window.size() && is_base64_or_line_end(window[end])) ++end;
    if (end > content && window.substr(end).starts_with(kClose)) {
      XmpThumbnail thumbnail;
      for (char c : window.substr(content, end - content)) {
        if (c != '\r' && c != '\n') thumbnail.base64.push_back(c);
      }
      return thumbnail;
    }
    from = end > open + 1 ? end : open + 1;
  }
}

// The same element as older Illustrator versions (prefix "xap") and every
// current one (breaks written as references) store it.
std::optional<XmpThumbnail> find_lenient_xmp(std::string_view window) {
  static constexpr std::string_view kName = "GImg:image>";
  std::size_t from = 0;
  while (true) {
    const std::size_t name = window.find(kName, from);
    if (name == std::string_view::npos) return std::nullopt;
    from = name + 1;
    if (name < 4) continue;
    const std::string_view prefix = window.substr(name - 4, 4);
    if (prefix != "<xmp" && prefix != "<xap") continue;

    const std::size_t content = name + kName.size();
    std::size_t end = content;
    XmpThumbnail thumbnail;
    while (end < window.size()) {
      const char c = window[end];
      if (is_base64_or_line_end(c)) {
        if (c != '\r' && c != '\n') thumbnail.base64.push_back(c);
        ++end;
      } else if (const std::size_t skip = line_break_reference_at(window, end)) {
        end += skip;
      } else {
        break;
      }
    }
    const std::string close = "</" + std::string(prefix.substr(1)) + std::string(kName);
    if (end > content && window.substr(end).starts_with(close)) return thumbnail;
    if (end > from) from = end;
  }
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

    std::size_t jpeg = window.find(std::string_view("\xFF\xD8\xFF\xE0", 4));
    if (jpeg == std::string_view::npos) jpeg = window.find(std::string_view("\xFF\xD8\xFF\xE1", 4));
    if (jpeg != std::string_view::npos) {
      const std::size_t end = window.find(std::string_view("\xFF\xD9", 2), jpeg);
      if (end != std::string_view::npos) {
        return Preview{std::string(window.substr(jpeg, end + 2 - jpeg)), "image/jpeg"};
      }
    }

    auto thumbnail = find_strict_xmp(window);
    if (!thumbnail) thumbnail = find_lenient_xmp(window);
    if (!thumbnail) return std::nullopt;
    auto jpeg_bytes = decode_base64_strict(thumbnail->base64);
    if (!jpeg_bytes) return std::nullopt;
    return Preview{std::move(*jpeg_bytes), "image/jpeg"};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace mirval
