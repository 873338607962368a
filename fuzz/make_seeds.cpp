// Writes crafted seed inputs for the fuzzers: one small file for each
// structure the readers look for, and requests that reach every rule of the
// request path, so the fuzzers start from inputs that reach every branch
// rather than from noise.
//   make_preview_seeds OUT_DIR   (writes OUT_DIR/{dwg,cdr,eps,card,request,image}/...)

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/previews/preview_fixtures.h"
#include "support/bombs.h"

namespace {

using mirval::test::le32;
using mirval::test::put;
namespace fs = std::filesystem;

// Creates the folder first, since opening a stream does not. A file already there under that name
// is replaced.
void write(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// The fields written come to 18 bytes, and resize then pads with 'p' or cuts to size. A size of 14
// therefore drops the last field and leaves a bare BMP file header, which main puts before a DIB;
// the default pixel offset of 54 is that header plus a 40-byte info header.
std::string bitmap_file(std::uint32_t size, std::uint32_t pixel_offset = 54) {
  std::string bytes = "BM" + le32(size) + le32(0) + le32(pixel_offset) + le32(40);
  bytes.resize(size, 'p');
  return bytes;
}

// Lays out a 64-byte header, the directory and then the contents, with the directory's position
// stored at byte 13. Each entry is a code, an absolute offset and a length. The entry count is a
// single byte, so it must stay below 256.
std::string dwg_directory(const std::vector<std::pair<char, std::string>>& entries) {
  std::string bytes(64, '\0');
  put(bytes, 0, "AC1018");
  put(bytes, 13, le32(64));
  std::string directory("\x1F\x25\x6D\x07\xD4\x36\x28\x28\x9D\x57\xCA\x3F\x9D\x44\x10\x2B", 16);
  directory += le32(0) + std::string(1, static_cast<char>(entries.size()));
  // Offsets count from the start of the file, so the whole directory's size must be known before
  // the first entry is written. It has 21 fixed bytes and 9 per entry: with two entries the
  // contents start at 64 + 21 + 18 = 103, and after 80 bytes of the first the second starts at
  // 183.
  std::uint32_t data = 64 + static_cast<std::uint32_t>(directory.size() + 9 * entries.size());
  std::string payload;
  for (const auto& [code, content] : entries) {
    directory += std::string(1, code) + le32(data + static_cast<std::uint32_t>(payload.size())) +
                 le32(static_cast<std::uint32_t>(content.size()));
    payload += content;
  }
  return bytes + directory + payload;
}

// The size field counts the four-byte form type and the chunks, but not the RIFF tag or itself: 20
// bytes of chunks give 24 in a file of 32.
std::string riff(const std::string& chunks) {
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "CDRB" + chunks;
}

// RIFF chunks start on even offsets, so odd data gets a padding byte that the size field leaves
// out: "abc" declares 3 and takes 4 + 4 + 3 + 1 = 12 bytes.
std::string chunk(const std::string& id, const std::string& data) {
  std::string out = id + le32(static_cast<std::uint32_t>(data.size())) + data;
  if (data.size() % 2 != 0) out.push_back('\0');
  return out;
}

void write_zip(const fs::path& dir, const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& members) {
  fs::create_directories(dir);
  const std::string path = (dir / name).string();
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  if (archive == nullptr) return;
  for (const auto& [member, content] : members) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only in zip_close,
    // so the contents must outlive this loop; binding by reference to members ensures that, where
    // a copy per turn would not.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_file_add(archive, member.c_str(), source, ZIP_FL_ENC_UTF_8);
  }
  zip_close(archive);
}

// The header is 4 + 6 * 4 + 2 = 30 bytes, so body begins at offset 30. The caller's offsets count
// from the start of the file, and 0, 0 stands for a part that is absent.
std::string dos_eps(std::uint32_t wmf_offset, std::uint32_t wmf_length, std::uint32_t tiff_offset,
                    std::uint32_t tiff_length, const std::string& body) {
  return std::string("\xC5\xD0\xD3\xC6", 4) + le32(30) + le32(0) + le32(wmf_offset) +
         le32(wmf_length) + le32(tiff_offset) + le32(tiff_length) + "\xFF\xFF" + body;
}

std::string xmp(const std::string& base64, const std::string& prefix = "xmpGImg") {
  return "<" + prefix + ":image>" + base64 + "</" + prefix + ":image>";
}

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Wraps from the inside out: a depth of 2 gives {"k":{"k":"leaf"}}.
std::string nested_objects(std::size_t depth) {
  std::string text = "\"leaf\"";
  for (std::size_t i = 0; i < depth; ++i) text = "{\"k\":" + text + "}";
  return text;
}

const char* const kHost = "Host: 127.0.0.1:53830\r\n";

// Content-Length is taken from body in bytes, so the parser finds the request complete. Lines in
// extra must bring their own CRLF.
std::string post_json(const std::string& target, const std::string& body,
                      const std::string& extra = "") {
  return "POST " + target + " HTTP/1.1\r\n" + kHost + extra +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\n" + kHost + extra + "\r\n";
}

void write_requests(const fs::path& dir) {
  write(dir, "get_index", get("/"));
  write(dir, "get_file", get("/css/app.css?v=2"));
  // The slashes are escaped, so the path climbs out of its folder only once it is decoded.
  write(dir, "get_escape", get("/..%2F..%2Fetc/passwd"));
  write(dir, "get_nul", get("/index.html%00.png"));
  write(dir, "get_api_empty", get("/api/nothing/here"));
  // Repeats path in the query, with escaped UTF-8 in one value and a plus sign in the other, and
  // sends no Host, as HTTP/1.0 permits.
  write(dir, "head_subdirs",
        "HEAD /api/subdirs?path=%2Fhome%2F%C3%A7i%C4%9Fdem&path=x+y HTTP/1.0\r\n\r\n");
  // The query gives sort and the body gives the other two parameters. The body is exactly the 30
  // bytes declared, so a change to it needs a new length.
  write(dir, "query_then_body",
        "GET /api/load-folder?sort=name HTTP/1.1\r\n" + std::string(kHost) +
            "Content-Type: Application/JSON; charset=utf-8\r\nContent-Length: 30\r\n\r\n"
            "{\"path\": \"/x\", \"degrees\": -90}");
  // Puts values at the edges of JSON's types side by side: a negative zero, a number beyond a
  // double's range, a surrogate pair and the largest unsigned 64-bit integer.
  write(
      dir, "body_types",
      post_json(
          "/api/rotate",
          R"({"path": null, "sort": [1, 2.5, -0.0, 1e400, "\u00e7\ud83d\ude00"], "degrees": 18446744073709551615})"));
  write(dir, "body_not_object", post_json("/api/rotate", "[1]"));
  write(dir, "body_invalid", post_json("/api/rotate", "{\"path\": "));
  // The enclosing object is a level too, so 63 arrays make 64 levels here and the next seed has
  // 65.
  write(dir, "nested_64", post_json("/api/load-folder", "{\"sort\": " + nested_arrays(63) + "}"));
  write(dir, "nested_65", post_json("/api/load-folder", "{\"sort\": " + nested_arrays(64) + "}"));
  write(dir, "nested_objects", post_json("/api/rotate", nested_objects(70)));
  write(dir, "nested_deep",
        post_json("/api/load-folder", "{\"path\": " + nested_arrays(52734) + "}"));
  std::string many = "[";
  // Mixes integers and fractions: 0, 7919.5, 15838.5, 23757 and so on. Each turn leaves a comma,
  // so the closing 0 is needed to keep the array valid.
  for (int i = 0; i < 20000; ++i) many += std::to_string(i * 7919) + (i % 3 ? ".5," : ",");
  many += "0]";
  write(dir, "huge_array", post_json("/api/rotate", "{\"sort\": " + many + "}"));
  write(dir, "huge_text",
        post_json("/api/rotate", "{\"path\": \"" + std::string(60000, 'a') + "\\n\\u0001ç\"}"));
  // The chunk sizes, 5 and 9, match their data, and the break falls inside the key "path", so the
  // body parses only after the chunks are joined.
  write(dir, "chunked",
        "POST /api/rotate HTTP/1.1\r\n" + std::string(kHost) +
            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
            "5\r\n{\"pat\r\n9\r\nh\": \"/a\"}\r\n0\r\n\r\n");
  // get already sends kHost, so passing it again makes two Host lines.
  write(dir, "two_hosts", get("/", kHost));
  write(dir, "no_host", "GET / HTTP/1.1\r\n\r\n");
  write(dir, "origins",
        get("/api/subdirs?path=a",
            "Origin: http://127.0.0.1:53830\r\nOrigin: http://evil.example\r\n"));
  write(dir, "fetch_metadata",
        get("/",
            "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: "
            "document\r\n"));
  write(dir, "fetch_image",
        get("/image-stream?path=/a.png",
            "Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n"));
  // No route of the request fuzzer accepts PUT.
  write(dir, "put", "PUT / HTTP/1.1\r\n" + std::string(kHost) + "Content-Length: 0\r\n\r\n");
}

}  // namespace

// Builds each fixture picture once and wraps the same bytes in the different containers, then
// writes one folder of seeds per fuzzer.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const std::string png = mirval::test::make_png(16, 9);
  const std::string dib8 = mirval::test::make_dib(8, 4, 8);
  const std::string dib24 = mirval::test::make_dib(5, 3, 24);
  const std::string jpeg = mirval::test::make_jpeg(12, 7);

  const fs::path dwg = out / "dwg";
  write(dwg, "directory_bitmap", dwg_directory({{1, std::string(80, 'h')}, {2, dib8}}));
  write(dwg, "directory_png", dwg_directory({{1, std::string(80, 'h')}, {6, png}}));
  write(dwg, "directory_mixed", dwg_directory({{3, "wmf"}, {2, dib24}, {6, png}}));
  write(dwg, "directory_header_only", dwg_directory({{1, std::string(80, 'h')}}));
  // The bytes at offset 13 are zero, so no directory is given and the picture must be found by its
  // signature. Two false BM marks come first; the bytes after them, read as sizes, run far past
  // the end.
  write(dwg, "scan_bitmap",
        std::string("AC1015") + std::string(40, '\0') + "BMBM" + bitmap_file(260));
  // 1078 is 14 + 40 + 256 * 4: both headers and a full palette before the pixels.
  write(dwg, "scan_bitmap_1078",
        std::string("AC1015") + std::string(20, '\0') + bitmap_file(1200, 1078));
  write(dwg, "scan_png", std::string("AC1015") + std::string(30, '\0') + png + "tail");
  // Loses three of the four CRC bytes that end a PNG.
  write(dwg, "scan_png_cut", std::string("AC1015") + png.substr(0, png.size() - 3));

  const fs::path cdr = out / "cdr";
  write(cdr, "riff_disp", riff(chunk("vrsn", "\x6e\x04") + chunk("DISP", le32(8) + dib8)));
  write(cdr, "riff_bm", riff(chunk("data", bitmap_file(150)) + chunk("tail", "pad")));
  // The odd chunk before DISP puts it at 12 + 12 = 24; a reader that forgets the padding byte
  // would look at 23.
  write(cdr, "riff_disp_odd", riff(chunk("odd1", "abc") + chunk("DISP", le32(8) + dib24)));
  write_zip(cdr, "zip_png",
            {{"content/root.dat", "RIFF....CDRH"}, {"previews/thumbnail.png", png}});
  write_zip(cdr, "zip_case", {{"Previews/Thumbnail.JPG", jpeg}, {"thumbnail.png", png}});
  write_zip(cdr, "zip_metadata_bmp", {{"metadata/thumbnails/thumbnail.bmp", bitmap_file(300)}});
  // No member is a thumbnail by name; the only picture is inside the nested RIFF.
  write_zip(cdr, "zip_none", {{"content/riffData.cdr", riff(chunk("DISP", le32(8) + dib8))}});

  const fs::path eps = out / "eps";
  const std::string base64 = mirval::test::encode_base64(jpeg);
  write(eps, "dos_tiff", dos_eps(0, 0, 30, 8, "II*\x00TIFF%!PS-Adobe-3.0"));
  // The WMF range is the eight bytes of WMFDATA!, directly after the header.
  write(eps, "dos_wmf", dos_eps(30, 8, 0, 0, "WMFDATA!%!PS-Adobe-3.0"));
  write(eps, "dos_none_jpeg", dos_eps(0, 0, 0, 0, jpeg));
  // The file ends with its 30-byte header, so the declared TIFF range lies wholly past the end.
  write(eps, "dos_truncated", dos_eps(0, 0, 26594, 11692, "").substr(0, 32));
  write(eps, "jpeg_e1", "%!PS-Adobe-3.0\n" + mirval::test::make_jpeg(4, 4, '\xE1') + "\n%%EOF\n");
  write(eps, "xmp_strict",
        "%!PS-Adobe-3.0\n" + xmp(base64.substr(0, 8) + "\r\n" + base64.substr(8)) + "\n");
  // The same break as in the seed before, written as a character reference that must be resolved
  // before the base64 is decoded.
  write(eps, "xmp_references",
        "%!PS-Adobe-3.0\n" + xmp(base64.substr(0, 8) + "&#xA;" + base64.substr(8)) + "\n");
  write(eps, "xmp_older_prefix", "%!PS-Adobe-3.0\n" + xmp(base64, "xapGImg") + "\n");

  const fs::path card = out / "card";
  // The explicit length keeps the NUL and the extension, which a bare literal would lose: 8 + 1 +
  // 4 = 13.
  write(card, "dwg", std::string("plan.dwg\0.dwg", 13));
  write(card, "long_turkish", std::string("çok uzun bir çizim adı ğüşİ ıö & <x>.cdr\0.CDR", 47));
  write(card, "other", std::string("a\0.xyz", 6));

  write_requests(out / "request");

  // Pictures whose headers declare far more than they hold, beside small
  // real ones of each format the fixtures make.
  const fs::path image = out / "image";
  write(image, "png", png);
  write(image, "jpeg", jpeg);
  write(image, "bmp", bitmap_file(14) + dib24);
  // 65535 is the most a GIF's 16-bit sides can declare. Even at one byte per pixel that is about 4
  // GB, against the image fuzzer's budget of 48 MiB.
  write(image, "gif_65535", mirval::testing::gif_declaring(65535, 65535));
  write(image, "gif_frames", mirval::testing::gif_of_frames(300, 200, 400));
  write(image, "png_65535", mirval::testing::png_declaring(65535, 65535));
  write(image, "png_interlaced", mirval::testing::png_declaring(65535, 65535, true));
  write(image, "png_small", mirval::testing::png_declaring(40, 30, true));
  write(image, "jpeg_65500", mirval::testing::jpeg_declaring(65500, 65500));
  write(image, "jpeg_progressive", mirval::testing::jpeg_declaring(65500, 65500, true));
  write(image, "jpeg_small", mirval::testing::jpeg_declaring(48, 32, true));
  write(image, "tiff_65535", mirval::testing::tiff_declaring(65535, 65535));
  write(image, "tiff_small", mirval::testing::tiff_declaring(4, 4));
  write(image, "webp_canvas", mirval::testing::webp_canvas_declaring(16383, 16383));
  write(image, "webp_small", mirval::testing::webp_canvas_declaring(30, 20));
  return 0;
}
