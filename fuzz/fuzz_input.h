#pragma once

// The readers take a path, so each fuzz input is written to one scratch file
// per process (in memory where /dev/shm exists) and read back from there.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace mirval::fuzz {

inline const std::string& scratch_path(const char* ext) {
  static const std::string path = [&] {
    std::filesystem::path dir = "/dev/shm";
    if (!std::filesystem::is_directory(dir)) dir = std::filesystem::temp_directory_path();
    return (dir / ("mirval-fuzz-" + std::to_string(getpid()) + ext)).string();
  }();
  return path;
}

inline const std::string& write_input(const char* ext, const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratch_path(ext);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return path;
}

// A broken promise of a reader: stop the run so libFuzzer keeps the input.
inline void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace mirval::fuzz
