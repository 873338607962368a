#include "previews/cdr_preview.h"

#include <zip.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/letter_case.h"
#include "previews/bitmap_header.h"
#include "previews/byte_search.h"
#include "previews/input_file.h"

namespace mirval {

namespace {

constexpr std::uint64_t kScanWindow = 2097152;
constexpr std::uint64_t kMaxSection = 5242880;

// A preview member larger than this is no thumbnail; a crafted archive must
// not make the viewer inflate gigabytes into memory.
constexpr std::uint64_t kMaxMember = std::uint64_t{64} * 1024 * 1024;

// In order of preference. X5 archives keep their preview under the last name.
constexpr std::array<std::string_view, 6> kPreviewMembers = {
    "previews/thumbnail.png",
    "previews/thumbnail.bmp",
    "previews/thumbnail.jpg",
    "thumbnail.png",
    "metadata/thumbnails/thumbnail.png",
    "metadata/thumbnails/thumbnail.bmp",
};

std::string mime_type_of_member(std::string_view lower_name) {
  if (lower_name.ends_with(".png")) return "image/png";
  if (lower_name.ends_with(".bmp")) return "image/bmp";
  return "image/jpeg";
}

// A read-only libzip source over our own file, so the archive is opened by
// the same UTF-8 path rules as every other reader.
struct ZipFileSource {
  InputFile* file;
  std::uint64_t position = 0;
  zip_error_t error;
};

zip_int64_t zip_file_source_callback(void* state, void* data, zip_uint64_t len,
                                     zip_source_cmd_t command) {
  auto& source = *static_cast<ZipFileSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: source.position = 0; return 0;
    case ZIP_SOURCE_READ: {
      const auto count = source.file->read_into(source.position, static_cast<char*>(data), len);
      if (!count) {
        zip_error_set(&source.error, ZIP_ER_READ, 0);
        return -1;
      }
      source.position += *count;
      return static_cast<zip_int64_t>(*count);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &source.error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = source.file->size();
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source.error, data, len);
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t target = zip_source_seek_compute_offset(
          source.position, source.file->size(), data, len, &source.error);
      if (target < 0) return -1;
      source.position = static_cast<std::uint64_t>(target);
      return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(source.position);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                            -1);
    default: zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
  void operator()(zip_file_t* member) const { zip_fclose(member); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Member = std::unique_ptr<zip_file_t, MemberCloser>;

MaybePreview read_zip_form(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<std::string> lower_names;
  lower_names.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    lower_names.push_back(name != nullptr ? to_lower(name) : std::string());
  }

  for (std::string_view candidate : kPreviewMembers) {
    for (std::size_t i = 0; i < lower_names.size(); ++i) {
      if (lower_names[i] != candidate) continue;
      // The first match is the answer: any failure from here on is final.
      Member member(zip_fopen_index(archive, i, 0));
      if (!member) return std::nullopt;
      std::string bytes;
      std::array<char, 65536> chunk;
      while (true) {
        const zip_int64_t got = zip_fread(member.get(), chunk.data(), chunk.size());
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        if (bytes.size() + static_cast<std::uint64_t>(got) > kMaxMember) return std::nullopt;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
      }
      return Preview{std::move(bytes), mime_type_of_member(lower_names[i])};
    }
  }
  return std::nullopt;
}

// The DISP chunk among the top-level chunks: clipboard format 8 (a DIB)
// followed by that DIB. RIFF CorelDRAW files keep their preview there and
// hold no "BM" at all. Headers are walked inside the window only; the chunk's
// data may run past it, but no further than the file's end or 5 MiB. The
// RIFF size field is not trusted to bound the walk; some writers leave it stale.
MaybePreview read_disp_chunk(InputFile& file, std::string_view window) {
  std::uint64_t p = 12;
  while (p + 8 <= window.size()) {
    const std::string_view id = window.substr(static_cast<std::size_t>(p), 4);
    const std::uint64_t size = read_le32(window, static_cast<std::size_t>(p) + 4);
    const std::uint64_t data = p + 8;
    if (data + size > file.size()) return std::nullopt;
    if (id == "DISP" && size >= 4 && size <= kMaxSection) {
      const auto bytes = file.read_at(data, size);
      if (!bytes || bytes->size() != size) return std::nullopt;
      if (read_le32(*bytes, 0) == 8) {
        if (auto bmp = bmp_file_from_dib(std::string_view(*bytes).substr(4))) {
          return Preview{std::move(*bmp), "image/bmp"};
        }
      }
    }
    p = data + size + (size & 1);
  }
  return std::nullopt;
}

MaybePreview read_riff_form(InputFile& file) {
  const auto window = file.read_at(0, kScanWindow);
  if (!window || std::string_view(*window).substr(0, 4) != "RIFF") return std::nullopt;
  if (auto preview = read_disp_chunk(file, *window)) return preview;

  // Only the first "BM" counts, and only its size field is examined.
  const std::size_t p = find_bytes(*window, "BM");
  if (p == std::string::npos || window->size() - p < 6) return std::nullopt;
  const std::uint32_t size = read_le32(*window, p + 2);
  if (size > 100 && size < window->size() - p) {
    return Preview{window->substr(p, size), "image/bmp"};
  }
  return std::nullopt;
}

}  // namespace

MaybePreview extract_cdr_thumbnail(const std::string& file_path) {
  try {
    auto file = InputFile::open(file_path);
    if (!file) return std::nullopt;

    ZipFileSource state{&*file, 0, {}};
    zip_error_init(&state.error);
    std::unique_ptr<zip_error_t, decltype(&zip_error_fini)> error_guard(&state.error,
                                                                        &zip_error_fini);
    zip_source_t* source = zip_source_function_create(zip_file_source_callback, &state, nullptr);
    if (source == nullptr) return std::nullopt;
    zip_error_t open_error;
    zip_error_init(&open_error);
    std::unique_ptr<zip_error_t, decltype(&zip_error_fini)> open_error_guard(&open_error,
                                                                             &zip_error_fini);
    Archive archive(zip_open_from_source(source, ZIP_RDONLY, &open_error));
    if (archive) return read_zip_form(archive.get());
    zip_source_free(source);
    // Only a file without a ZIP directory is read as RIFF; a damaged archive
    // is still an archive.
    if (zip_error_code_zip(&open_error) != ZIP_ER_NOZIP) return std::nullopt;
    return read_riff_form(*file);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace mirval
