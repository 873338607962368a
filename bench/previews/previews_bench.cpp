// The preview readers on the inputs that cost them most, beside reading the
// same bytes with no scan at all. The files are written once at start into
// BENCH_DIR (default: the system's temporary folder) and kept, so that
// bench/previews/run can time `cat` on the very same files.
//
//   dwg_bm_candidates    2 MiB drawing: "BM" at every second byte, each
//                        refused; no preview directory, no PNG
//   eps_no_source_text   4 MiB of PostScript text, no source of any kind
//   eps_no_source_traps  4 MiB of near-misses: FF D8 FF DB, unclosed and
//                        ill-formed XMP elements, stray "&" and "GImg:image>"
//   eps_no_source_ff     4 MiB of 0xFF bytes (white image data), no source
//   eps_xmp_near_end     4 MiB of PostScript text whose only source is an
//                        Illustrator XMP thumbnail (breaks as "&#xA;") near
//                        the end

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "previews/dwg_preview.h"
#include "previews/eps_preview.h"

namespace {

namespace fs = std::filesystem;

fs::path bench_dir() {
  const char* dir = std::getenv("BENCH_DIR");
  fs::path path =
      dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "mirval-previews-bench";
  fs::create_directories(path);
  return path;
}

std::string write_once(const std::string& name, const std::string& bytes) {
  const fs::path path = bench_dir() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path.string();
}

std::string repeat_to(std::string_view unit, std::size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  out.resize(size);
  return out;
}

std::string postscript_text(std::size_t size) {
  return repeat_to(
      "%%Page: 1 1\r\n0.5 0 0 0.5 120.25 340.75 cm 1 0 0 1 0 0 Tm /F1 12 Tf (Plan) Tj\r\n"
      "newpath 12.5 14.25 moveto 220 14.25 lineto 220 180 lineto closepath stroke\r\n",
      size);
}

std::string base64_lines(std::size_t letters) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < letters; ++i) {
    if (i != 0 && i % 76 == 0) out += "&#xA;";
    out.push_back(kLetters[(i * 37) % 64]);
  }
  return out;
}

const std::string& dwg_bm_candidates() {
  static const std::string path = [] {
    std::string bytes = repeat_to("BM", 2097152);
    bytes.replace(0, 6, "AC1015");
    return write_once("dwg_bm_candidates.dwg", bytes);
  }();
  return path;
}

const std::string& eps_no_source_text() {
  static const std::string path = write_once(
      "eps_no_source_text.eps", "%!PS-Adobe-3.0 EPSF-3.0\r\n" + postscript_text(4194304 - 25));
  return path;
}

const std::string& eps_no_source_traps() {
  static const std::string path =
      write_once("eps_no_source_traps.eps",
                 repeat_to("\xFF\xD8\xFF\xDB <xmpGImg:image>QUJD QUJD</xmpGImg:image> "
                           "<xapGImg:image>QUJD&#xB;</xapGImg:image> & GImg:image> "
                           "<xmpGImg:image></xmpGImg:image>\n",
                           4194304));
  return path;
}

const std::string& eps_no_source_ff() {
  static const std::string path = write_once("eps_no_source_ff.eps", std::string(4194304, '\xFF'));
  return path;
}

const std::string& eps_xmp_near_end() {
  static const std::string path = [] {
    const std::string element = "<xmpGImg:image>" + base64_lines(12632) + "</xmpGImg:image>";
    std::string bytes = "%!PS-Adobe-3.0 EPSF-3.0\r\n" + postscript_text(4194304);
    bytes.replace(4194304 - element.size() - 4096, element.size(), element);
    bytes.resize(4194304);
    return write_once("eps_xmp_near_end.eps", bytes);
  }();
  return path;
}

// Reading the file's bytes into memory and nothing else: the floor.
void read_bytes(benchmark::State& state, const std::string& (*file)()) {
  const std::string& path = file();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

template <typename Reader>
void extract(benchmark::State& state, const std::string& (*file)(), Reader reader,
             bool expect_preview) {
  const std::string& path = file();
  if (reader(path).has_value() != expect_preview) {
    state.SkipWithError("the input does not give the expected result");
    return;
  }
  for (auto _ : state) {
    auto preview = reader(path);
    benchmark::DoNotOptimize(preview);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

BENCHMARK_CAPTURE(read_bytes, dwg_bm_candidates, dwg_bm_candidates)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, dwg_bm_candidates, dwg_bm_candidates, mirval::extract_dwg_thumbnail,
                  false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_bytes, eps_no_source_text, eps_no_source_text)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, eps_no_source_text, eps_no_source_text, mirval::extract_eps_ai_thumbnail,
                  false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_bytes, eps_no_source_traps, eps_no_source_traps)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, eps_no_source_traps, eps_no_source_traps,
                  mirval::extract_eps_ai_thumbnail, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_bytes, eps_no_source_ff, eps_no_source_ff)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, eps_no_source_ff, eps_no_source_ff, mirval::extract_eps_ai_thumbnail,
                  false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_bytes, eps_xmp_near_end, eps_xmp_near_end)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, eps_xmp_near_end, eps_xmp_near_end, mirval::extract_eps_ai_thumbnail,
                  true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
