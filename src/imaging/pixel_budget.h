#pragma once

// The memory a picture may take, estimated from its header before any pixel
// is read. Neither libvips nor WIC has a limit of its own, and a header of a
// few bytes can declare 65535 x 65535 pixels: 12 GiB of RGB.
//
// Work that holds the picture in memory is bounded by bytes: an edit's
// in-memory copy, decoders that keep a whole frame (GIF's frame buffer, an
// interlaced PNG, a progressive JPEG's coefficients, WebP, HEIF,
// ImageMagick's BMP and ICO), and encoders that take a whole picture (GIF,
// WebP, HEIF, ImageMagick's). A shrink-on-load thumbnail streams a few rows
// at a time and needs no such bound; it is bounded by time instead
// (ThumbnailSpec::time_limit), so a 300-megapixel TIFF still gets its
// thumbnail.
//
// The limit is 1 GiB, or a quarter of the machine's memory where that is
// less: every camera picture fits (a 100-megapixel 16-bit RGB photo is
// 600 MB), and an edit together with the thumbnail workers' shared budget
// (the same figure) never takes more than half of a small machine.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "imaging/picture_format.h"

namespace mirval {

inline constexpr std::uint64_t kMemoryLimitCeiling = std::uint64_t{1} << 30;

// The limit for a machine with `physical_memory` bytes (0: unknown, the ceiling).
std::uint64_t memory_limit_for(std::uint64_t physical_memory);

// What a decoder's header says of the stored pixels.
struct PixelHeader {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  int bands = 0;
  int bytes_per_band = 1;
};

// width x height x bands x bytes per band x pages: the decoded picture.
std::uint64_t picture_bytes(const PixelHeader& header, std::uint64_t pages = 1);

// What the decoder of `file`'s format keeps in memory while the pixels come
// out of it, beyond the rows it hands over: its whole frame or coefficients,
// a TIFF strip; 0 for decoders that stream (baseline JPEG, plain PNG).
std::uint64_t decoder_bytes(const PictureFile& file, const PixelHeader& header);

// What the encoder of `format` holds of a picture of `header`'s size while
// it writes it: the whole picture for GIF, WebP, HEIF and ImageMagick's;
// 0 for those that take rows as they come (JPEG, PNG, TIFF).
std::uint64_t encoder_bytes(PictureFormat format, const PixelHeader& header);

// The fewest bytes a file of `file`'s format can hold `header`'s pixels in,
// with a wide margin below the format's best compression: a PNG's deflate
// never packs more than 1032 bytes into one (2048 here), a Huffman-coded
// JPEG spends at least two bits on each 8 x 8 block (half a bit here). 0
// where the format allows any ratio (arithmetic-coded JPEG, TIFF's fax
// codings) or where its decoder is bounded by bytes anyway. A file shorter
// than this is truncated for certain: its decoder would spend its whole
// time filling in missing rows.
std::uint64_t least_file_bytes(const PictureFile& file, const PixelHeader& header);

// The failure text for a file of `size` bytes that cannot hold `header`'s pixels.
std::string too_short_text(const PixelHeader& header, std::uint64_t size, const std::string& path);

// The failure text for a picture that needs `needed` bytes of `limit`.
std::string too_large_text(const PixelHeader& header, std::uint64_t needed, std::uint64_t limit,
                           const std::string& path);

// A budget of bytes shared by pictures decoded at once (the thumbnail
// workers'). A taker takes its whole estimate in one step, before any pixel
// is read, and holds nothing while it waits; the bytes come back when its
// grant goes. Takers are served in the order they came, except that those
// somebody is waiting for (urgent) go before the others; a taker that needs
// more than the whole budget is refused at once instead of waiting for ever,
// and one that needs nothing never waits. Safe from many threads at once.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t total) : total_(total) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  class Grant {
   public:
    Grant() = default;
    Grant(Grant&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
      other.budget_ = nullptr;
    }
    Grant& operator=(Grant&& other) noexcept;
    ~Grant() { give_back(); }
    std::uint64_t bytes() const { return bytes_; }

   private:
    friend class MemoryBudget;
    Grant(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    void give_back();
    MemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Waits until `bytes` fit beside what the others hold and it is this
  // taker's turn, then takes them. `urgent` (asked again while it waits)
  // says whether somebody waits for this taker's result now. nullopt, at
  // once, when `bytes` exceed the whole budget.
  std::optional<Grant> take(std::uint64_t bytes, const std::function<bool()>& urgent = {});

  std::uint64_t total() const { return total_; }
  // The bytes held now, and how many takers wait. For tests and benchmarks.
  std::uint64_t taken() const;
  std::size_t waiting() const;

 private:
  struct Taker {
    std::uint64_t bytes;
    const std::function<bool()>* urgent;
  };
  void give_back(std::uint64_t bytes);
  bool is_next(const Taker* taker) const;

  const std::uint64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t taken_ = 0;
  std::list<Taker*> waiting_;  // in the order they came
};

}  // namespace mirval
