#include "imaging/pixel_budget.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace mirval {

namespace {

// Saturating: a header's product of four 32-bit values may not fit.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

std::uint64_t pixels(const PixelHeader& h) { return times(h.width, h.height); }

std::uint64_t bytes_per_pixel(const PixelHeader& h) {
  return static_cast<std::uint64_t>(std::max(h.bands, 1)) *
         static_cast<std::uint64_t>(std::max(h.bytes_per_band, 1));
}

std::string mebibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

std::uint64_t memory_limit_for(std::uint64_t physical_memory) {
  if (physical_memory == 0) return kMemoryLimitCeiling;
  return std::min(kMemoryLimitCeiling, physical_memory / 4);
}

std::uint64_t picture_bytes(const PixelHeader& header, std::uint64_t pages) {
  return times(times(pixels(header), bytes_per_pixel(header)), std::max<std::uint64_t>(pages, 1));
}

std::uint64_t decoder_bytes(const PictureFile& file, const PixelHeader& header) {
  const HeaderFacts& facts = file.facts;
  switch (file.format) {
    case PictureFormat::gif:
      // The frame buffer is the whole canvas as RGBA, whatever is asked of it.
      return times(pixels(header), 4);
    case PictureFormat::png: return facts.interlaced ? picture_bytes(header) : 0;
    case PictureFormat::jpeg:
      // A progressive file's coefficients, two bytes each, all kept until
      // the last scan (fewer where the colour is subsampled).
      return facts.progressive
                 ? times(picture_bytes({header.width, header.height, header.bands, 1}), 2)
                 : 0;
    case PictureFormat::tiff: {
      const std::uint64_t rows = facts.tiff_rows_at_once == 0
                                     ? header.height
                                     : std::min(facts.tiff_rows_at_once, header.height);
      std::uint64_t width = header.width;
      if (facts.tiff_tile_width != 0) {
        const std::uint64_t tiles =
            width / facts.tiff_tile_width + (width % facts.tiff_tile_width != 0);
        width = times(tiles, facts.tiff_tile_width);
      }
      return times(times(width, rows), bytes_per_pixel(header));
    }
    case PictureFormat::webp: return times(pixels(header), 4);
    case PictureFormat::avif:
    case PictureFormat::heif: return picture_bytes(header);
    case PictureFormat::bmp:
    case PictureFormat::ico:
      // ImageMagick's pixel cache: four channels of 16 bits.
      return times(pixels(header), 8);
    case PictureFormat::unknown: break;
  }
  return picture_bytes(header);
}

std::uint64_t encoder_bytes(PictureFormat format, const PixelHeader& header) {
  switch (format) {
    case PictureFormat::gif:
      // The frame as RGBA and its palette indices.
      return times(pixels(header), 5);
    case PictureFormat::webp: return times(pixels(header), 4);
    case PictureFormat::avif:
    case PictureFormat::heif: return picture_bytes(header);
    case PictureFormat::bmp:
    case PictureFormat::ico: return times(pixels(header), 8);
    default: return 0;
  }
}

std::uint64_t least_file_bytes(const PictureFile& file, const PixelHeader& header) {
  switch (file.format) {
    case PictureFormat::png: {
      // Each row carries a filter byte.
      const std::uint64_t row = plus(times(header.width, bytes_per_pixel(header)), 1);
      return times(row, header.height) / 2048;
    }
    case PictureFormat::jpeg: {
      if (file.facts.arithmetic) return 0;
      const std::uint64_t blocks = times(header.width / 8 + 1, header.height / 8 + 1);
      return blocks / 16;
    }
    default: return 0;
  }
}

std::string too_short_text(const PixelHeader& header, std::uint64_t size, const std::string& path) {
  return "the file is too short for its picture: " + std::to_string(size) + " bytes cannot hold " +
         std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels: '" +
         path + "'";
}

std::string too_large_text(const PixelHeader& header, std::uint64_t needed, std::uint64_t limit,
                           const std::string& path) {
  return "the picture is too large: " + std::to_string(header.width) + " x " +
         std::to_string(header.height) + " pixels need " +
         (needed == UINT64_MAX ? std::string("more than 16 EiB") : mebibytes(needed)) +
         " of memory, more than the " + mebibytes(limit) + " a picture may take: '" + path + "'";
}

MemoryBudget::Grant& MemoryBudget::Grant::operator=(Grant&& other) noexcept {
  if (this != &other) {
    give_back();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
  }
  return *this;
}

void MemoryBudget::Grant::give_back() {
  if (budget_) budget_->give_back(bytes_);
  budget_ = nullptr;
}

std::uint64_t MemoryBudget::taken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

std::size_t MemoryBudget::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

void MemoryBudget::give_back(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken_ -= bytes;
  }
  changed_.notify_all();
}

// The taker whose turn it is: the first urgent one, else the first.
bool MemoryBudget::is_next(const Taker* taker) const {
  for (const Taker* t : waiting_) {
    if (t->urgent && *t->urgent && (*t->urgent)()) return t == taker;
  }
  return !waiting_.empty() && waiting_.front() == taker;
}

std::optional<MemoryBudget::Grant> MemoryBudget::take(std::uint64_t bytes,
                                                      const std::function<bool()>& urgent) {
  if (bytes > total_) return std::nullopt;
  if (bytes == 0) return Grant(nullptr, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  Taker self{bytes, &urgent};
  auto place = waiting_.insert(waiting_.end(), &self);
  // Whether a taker is urgent can change while it waits (a request comes
  // for a picture being made ahead), so the turn is asked again now and then.
  while (!(is_next(&self) && taken_ + bytes <= total_)) {
    changed_.wait_for(lock, std::chrono::milliseconds(50));
  }
  waiting_.erase(place);
  taken_ = plus(taken_, bytes);
  lock.unlock();
  // The next in line may fit beside this one.
  changed_.notify_all();
  return Grant(this, bytes);
}

}  // namespace mirval
