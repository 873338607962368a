/*
 * Checks extract_cdr_thumbnail on both forms of the format, ZIP archives and RIFF files, which the
 * tests build byte by byte and write to a temporary folder. The ZIP tests settle which member is
 * taken and that a failure on it is final. The RIFF tests cover two sources in order of
 * preference: a top-level DISP chunk holding a bitmap without its file header, then the first "BM"
 * in the first 2 MiB. The helpers riff, chunk and bm nest to form the RIFF inputs, and write_zip
 * forms the archives. A last test runs over sample files when their folder exists.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "fixtures/previews/preview_fixtures.h"
#include "previews/cdr_preview.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using test::le32;
using test::put;

// 2 * 1024 * 1024 bytes, the part of a RIFF file that is searched. Tests place data just before
// and across this mark.
constexpr std::size_t kWindow = 2097152;

struct Member {
  std::string name;
  // Must stay alive until the archive is closed, because write_zip hands libzip a pointer to it.
  std::string bytes;
  bool deflate = false;
  const char* password = nullptr;  // AES-256 when set
};

// Writes a ZIP archive with the members in the given order.
std::string write_zip(const testing::TempDir& dir, std::string_view file_name,
                      const std::vector<Member>& members) {
  const std::string path = dir.sub(std::string(file_name));
  int error = 0;
  // ZIP_TRUNCATE discards what an earlier call left under the same name, which matters because
  // tests write the same file name several times.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr) << "zip_open " << error;
  if (archive == nullptr) return path;
  for (const Member& member : members) {
    // The last argument 0 leaves ownership with the caller: libzip neither frees the buffer nor
    // needs it to be on the heap, and reads it only when the archive is closed.
    zip_source_t* source = zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << member.name;
    // Stored is the default, so a member's bytes appear unchanged in the archive. The tests that
    // alter or search for them rely on this.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             member.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    if (member.password != nullptr) {
      EXPECT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                        member.password),
                0);
    }
  }
  // The archive is written here, so errors in the members' data surface at this call and not when
  // they were added.
  EXPECT_EQ(zip_close(archive), 0) << zip_strerror(archive);
  return path;
}

// A RIFF CorelDRAW file: header, form type, then the given chunks.
std::string riff(std::string_view chunks, std::string_view form = "CDRB") {
  // The size field counts the form type and the chunks but not the first 8 bytes. riff("") is
  // therefore 12 bytes long with a size of 4, and the first chunk begins at offset 12.
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + std::string(form) +
         std::string(chunks);
}

// Builds one chunk: a four-character id, a little-endian size and the data. RIFF chunks start at
// even offsets, so odd data gets a pad byte that the size does not count: "abc" has size 3 and
// takes 12 bytes in all.
std::string chunk(std::string_view id, std::string_view data) {
  std::string out =
      std::string(id) + le32(static_cast<std::uint32_t>(data.size())) + std::string(data);
  if (data.size() % 2 != 0) out.push_back('\0');
  return out;
}

// "BM" and a size field, then filler up to `size` bytes.
std::string bm(std::uint32_t size, std::size_t length) {
  // The size field and the real length are separate, so a test can claim more than it writes. The
  // filler runs through consecutive letters from A to W and so never forms a second "BM".
  std::string out = "BM" + le32(size);
  for (std::size_t i = out.size(); i < length; ++i) out.push_back(static_cast<char>('A' + i % 23));
  return out;
}

// GoogleTest makes a new fixture object for each test, so each test has its own temporary folder.
// Calls within one test reuse the name drawing.cdr.
class CdrPreviewTest : public ::testing::Test {
 protected:
  MaybePreview extract_bytes(std::string_view bytes) {
    return extract_cdr_thumbnail(dir_.write("drawing.cdr", std::string(bytes)));
  }
  MaybePreview extract_zip(const std::vector<Member>& members) {
    return extract_cdr_thumbnail(write_zip(dir_, "drawing.cdr", members));
  }
  testing::TempDir dir_;
};

// --- ZIP form --------------------------------------------------------------

TEST_F(CdrPreviewTest, PreviewMemberIsChosenByNameOrder) {
  // The names are listed in archive order. Together the cases settle the ranking: in the previews
  // folder png, then bmp, then jpg, then the root thumbnail.png, with the metadata bmp after both
  // the root thumbnail and the metadata png. Between two spellings of one candidate, the earlier
  // member wins.
  struct Case {
    const char* what;
    std::vector<std::string> names;
    const char* chosen;  // nullptr: no preview
    const char* mime;
  } cases[] = {
      {"letter case is ignored", {"Previews/Thumbnail.PNG"}, "Previews/Thumbnail.PNG", "image/png"},
      {"candidate 3 before candidate 4",
       {"thumbnail.png", "previews/thumbnail.jpg"},
       "previews/thumbnail.jpg",
       "image/jpeg"},
      {"whatever the archive order",
       {"previews/thumbnail.jpg", "thumbnail.png"},
       "previews/thumbnail.jpg",
       "image/jpeg"},
      {"png before bmp",
       {"previews/thumbnail.bmp", "previews/thumbnail.png"},
       "previews/thumbnail.png",
       "image/png"},
      {"bmp before jpg",
       {"previews/thumbnail.jpg", "previews/thumbnail.bmp"},
       "previews/thumbnail.bmp",
       "image/bmp"},
      {"mime from the member's own ending",
       {"PREVIEWS/THUMBNAIL.JPG"},
       "PREVIEWS/THUMBNAIL.JPG",
       "image/jpeg"},
      {"root thumbnail", {"content/root.dat", "THUMBNAIL.png"}, "THUMBNAIL.png", "image/png"},
      {"metadata png",
       {"metadata/thumbnails/thumbnail.png"},
       "metadata/thumbnails/thumbnail.png",
       "image/png"},
      {"metadata bmp after the root thumbnail",
       {"metadata/thumbnails/thumbnail.bmp", "thumbnail.png"},
       "thumbnail.png",
       "image/png"},
      {"metadata bmp after the metadata png",
       {"metadata/thumbnails/thumbnail.bmp", "metadata/thumbnails/thumbnail.png"},
       "metadata/thumbnails/thumbnail.png",
       "image/png"},
      {"metadata bmp alone",
       {"metadata/thumbnails/page1.bmp", "metadata/thumbnails/thumbnail.bmp"},
       "metadata/thumbnails/thumbnail.bmp",
       "image/bmp"},
      {"first of two case variants",
       {"previews/THUMBNAIL.png", "PREVIEWS/thumbnail.png"},
       "previews/THUMBNAIL.png",
       "image/png"},
      {"whole name: a further folder in front", {"x/previews/thumbnail.png"}, nullptr, ""},
      {"whole name: a trailing space", {"previews/thumbnail.png "}, nullptr, ""},
      {"whole name: a leading slash", {"/thumbnail.png"}, nullptr, ""},
      {"none of the names", {"content/riffData.cdr", "previews/page1.png"}, nullptr, ""},
      {"dotted capital I is not i", {"prevİews/thumbnail.png"}, nullptr, ""},
      {"no members", {}, nullptr, ""},
  };
  for (const Case& c : cases) {
    std::vector<Member> members;
    // The content carries the member's name, so the returned bytes tell which member was read.
    for (const std::string& name : c.names) members.push_back({name, "content of " + name});
    const auto preview = extract_zip(members);
    if (c.chosen == nullptr) {
      EXPECT_FALSE(preview.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(preview.has_value()) << c.what;
    EXPECT_EQ(preview->bytes, std::string("content of ") + c.chosen) << c.what;
    EXPECT_EQ(preview->mime_type, c.mime) << c.what;
  }
}

TEST_F(CdrPreviewTest, MemberIsReadWholeAndDecompressed) {
  std::string big;
  // 300000 bytes that repeat every 15, so deflate shrinks them greatly and a reader that returned
  // compressed or partial data would not match.
  for (int i = 0; i < 300000; ++i) big += static_cast<char>("pixel"[i % 5] + i % 3);
  const auto preview = extract_zip({{"previews/thumbnail.png", big, true}});
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, big);
}

// A member of no bytes still counts as found. It gives a preview with empty bytes and does not
// pass the choice on.
TEST_F(CdrPreviewTest, EmptyMemberIsAnEmptyPreview) {
  const auto preview = extract_zip({{"previews/thumbnail.png", ""}});
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, "");
  EXPECT_EQ(preview->mime_type, "image/png");
}

TEST_F(CdrPreviewTest, FailureReadingTheMatchedMemberEndsTheReader) {
  // The stored member's bytes are altered after writing, so its CRC no
  // longer matches; the later candidate must not be tried.
  const std::string path = write_zip(dir_, "damaged.cdr",
                                     {{"previews/thumbnail.png", "ORIGINAL-PICTURE-BYTES"},
                                      {"thumbnail.png", "a sound picture"}});
  std::string bytes = testing::read_file(path);
  const std::size_t at = bytes.find("ORIGINAL-PICTURE-BYTES");
  ASSERT_NE(at, std::string::npos);
  // One byte is changed in place, so the length and every offset in the archive remain right and
  // only the checksum fails.
  bytes[at] = 'X';
  EXPECT_FALSE(extract_cdr_thumbnail(dir_.write("damaged.cdr", std::string(bytes))).has_value());
}

TEST_F(CdrPreviewTest, EncryptedMatchedMemberEndsTheReader) {
  const std::string path = write_zip(dir_, "locked.cdr",
                                     {{"previews/thumbnail.png", "secret", false, "password"},
                                      {"thumbnail.png", "a sound picture"}});
  zip_t* check = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  ASSERT_NE(check, nullptr);
  zip_stat_t stat;
  zip_stat_index(check, 0, 0, &stat);
  // The valid mask says which fields libzip filled in, so it is tested before the encryption
  // method is read.
  const bool encrypted =
      (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
  // Closes the handle without writing to the archive.
  zip_discard(check);
  if (!encrypted) GTEST_SKIP() << "this libzip cannot write encrypted members";
  EXPECT_FALSE(extract_cdr_thumbnail(path).has_value());
}

TEST_F(CdrPreviewTest, ArchiveIsNeverReadAsRiff) {
  // The member holds a RIFF file whose bitmap would pass, stored so that its
  // bytes stand in the archive as they are.
  const std::string inner = riff(bm(300, 300) + std::string(100, '\0'));
  EXPECT_FALSE(extract_zip({{"content/riffData.cdr", inner}}).has_value());
  // And a RIFF file with a damaged ZIP directory at its end is a damaged
  // archive, not a RIFF file.
  std::string damaged = riff(bm(300, 300) + std::string(100, '\0'));
  // An end-of-directory record of 22 bytes that announces one entry of 46 bytes at offset
  // 0x00FFFFFF, far past the end of the file. Its presence outweighs the leading "RIFF".
  damaged += "PK\x05\x06" + std::string(4, '\0') + test::le16(1) + test::le16(1) + le32(46) +
             le32(0x00FFFFFF) + test::le16(0);
  EXPECT_FALSE(extract_bytes(damaged).has_value());
}

TEST_F(CdrPreviewTest, ArchivePathIsUtf8Text) {
  const std::string path =
      write_zip(dir_, "Şablon ğüİ 図.cdt", {{"previews/thumbnail.png", "picture"}});
  const auto preview = extract_cdr_thumbnail(path);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, "picture");
}

// --- RIFF form -------------------------------------------------------------

TEST_F(CdrPreviewTest, RiffBitmapSizeBounds) {
  // The bitmap at p = 40 in a window of 1000 bytes: its size must exceed 100
  // and stay below 1000 - 40 = 960.
  struct Case {
    // The largest value guards the arithmetic: 40 + 0xFFFFFFFF wraps to 39 in 32 bits, so
    // comparing such a sum with the window length would accept it.
    std::uint32_t size;
    bool accepted;
  } cases[] = {{100, false}, {101, true},         {959, true},
               {960, false}, {0xFFFFFFFF, false}, {0, false}};
  for (const Case& c : cases) {
    std::string bytes = riff("");
    // The RIFF size field still says 4, so the accepted cases also show that the search is not
    // limited by it.
    bytes.resize(1000, '.');
    put(bytes, 40, bm(c.size, 20));
    const auto preview = extract_bytes(bytes);
    ASSERT_EQ(preview.has_value(), c.accepted) << c.size;
    if (c.accepted) {
      EXPECT_EQ(preview->mime_type, "image/bmp");
      EXPECT_EQ(preview->bytes, bytes.substr(40, c.size));
    }
  }
}

TEST_F(CdrPreviewTest, OnlyTheFirstBmCounts) {
  std::string bytes = riff("");
  put(bytes, 30, bm(50, 10));  // out of range
  // This one would pass alone, as 200 is above 100 and below the remaining 500. It must not be
  // reached, because the failed candidate at 30 ends the search.
  put(bytes, 100, bm(200, 200));
  bytes.resize(600, '\0');
  EXPECT_FALSE(extract_bytes(bytes).has_value());

  // In range, the bytes are returned as they are, header or not.
  std::string raw = riff("");
  put(raw, 30, "BM" + le32(150) + "not a bitmap header at all");
  raw.resize(400, '\0');
  const auto preview = extract_bytes(raw);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, raw.substr(30, 150));
}

TEST_F(CdrPreviewTest, BmWithoutAWholeSizeField) {
  // The file ends after "BM" and zero to three bytes of its size field, so the four-byte field
  // cannot be read whole.
  for (std::size_t tail = 2; tail < 6; ++tail) {
    std::string bytes = riff(std::string(100, '.')) + bm(150, 6).substr(0, tail);
    EXPECT_FALSE(extract_bytes(bytes).has_value()) << tail;
  }
}

TEST_F(CdrPreviewTest, RiffWindowIsTheFirstTwoMebibytes) {
  std::string crossing(kWindow + 1000, '\0');
  put(crossing, 0, riff(""));
  // The bitmap lies whole in the file but 100 of its 300 bytes fall past the mark. The limit is
  // the window and not the file.
  put(crossing, kWindow - 200, bm(300, 300));
  EXPECT_FALSE(extract_bytes(crossing).has_value());

  std::string inside(kWindow + 1000, '\0');
  put(inside, 0, riff(""));
  // 199 is the largest size accepted here, since the size must stay below the 200 bytes left in
  // the window.
  put(inside, kWindow - 200, bm(199, 199));
  const auto preview = extract_bytes(inside);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes.size(), 199u);
}

TEST_F(CdrPreviewTest, OtherFilesYieldNoPreview) {
  // With ten bytes after it, the bitmap satisfies the size bounds behind each of these heads, so
  // the refusal comes from the head alone.
  const std::string bitmap = bm(300, 300) + std::string(10, '\0');
  for (const std::string& head : {std::string("RIFX"), std::string("riff"), std::string(" RIFF"),
                                  std::string("PK\x03\x04"), std::string("")}) {
    EXPECT_FALSE(extract_bytes(head + "....CDRB" + bitmap).has_value()) << head;
  }
  EXPECT_FALSE(extract_bytes("").has_value());
  EXPECT_FALSE(extract_bytes("RIF").has_value());
  EXPECT_FALSE(extract_cdr_thumbnail(dir_.sub("absent.cdr")).has_value());
}

TEST_F(CdrPreviewTest, DispChunkHoldsTheRiffPreview) {
  const std::string dib = test::make_dib(128, 128, 8);
  // A DISP chunk carries a four-byte clipboard format, 8 for a DIB, and then the DIB without a
  // file header. The reader must put 14 bytes in front: "BM", the total size, a zero field and the
  // pixel offset. At 8 bits per pixel the colour table has 256 entries of 4 bytes, so the pixels
  // start at 14 + 40 + 1024 = 1078.
  const std::string expected = "BM" + le32(static_cast<std::uint32_t>(14 + dib.size())) + le32(0) +
                               le32(14 + 40 + 1024) + dib;
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"after other chunks",
       riff(chunk("vrsn", "\x6e\x04") + chunk("LIST", "docxstuff") + chunk("DISP", le32(8) + dib))},
      {"after an odd-sized chunk and its pad byte",
       riff(chunk("odd1", "abc") + chunk("DISP", le32(8) + dib))},
      {"wins over a passing \"BM\"",
       riff(chunk("data", bm(300, 300)) + chunk("DISP", le32(8) + dib))},
  };
  for (const Case& c : cases) {
    const auto preview = extract_bytes(c.file);
    ASSERT_TRUE(preview.has_value()) << c.what;
    EXPECT_EQ(preview->mime_type, "image/bmp") << c.what;
    EXPECT_EQ(preview->bytes, expected) << c.what;
  }
}

TEST_F(CdrPreviewTest, UnusableDispChunkLeavesTheBmRule) {
  const std::string dib = test::make_dib(4, 4, 24);
  const std::string bitmap = bm(300, 300);
  struct Case {
    const char* what;
    std::string chunks;
  } cases[] = {
      {"clipboard format other than DIB", chunk("DISP", le32(3) + dib)},
      {"DIB with an unknown header", chunk("DISP", le32(8) + le32(77) + std::string(100, 'x'))},
      {"DISP shorter than its format", chunk("DISP", "\x08")},
      {"DISP nested in a LIST is not top-level",
       chunk("LIST", "cdrl" + chunk("DISP", le32(8) + dib))},
  };
  for (const Case& c : cases) {
    // The three bytes "pad" are needed because a bitmap reaching exactly to the end is refused:
    // 300 must be less than what is left from its "BM" on.
    const auto preview = extract_bytes(riff(c.chunks + chunk("tail", bitmap + "pad")));
    ASSERT_TRUE(preview.has_value()) << c.what;
    EXPECT_EQ(preview->bytes, bitmap) << c.what;
  }
  // A chunk claiming more than the file holds ends the walk.
  std::string runaway = riff(chunk("LIST", "x"));
  // Offset 16 is the size field of the first chunk, whose id stands at 12. The DISP chunk behind
  // it can no longer be reached by stepping from chunk to chunk, while the "BM" search does not
  // depend on chunk sizes.
  put(runaway, 16, le32(0x7FFFFFFF));
  runaway += chunk("DISP", le32(8) + dib) + bitmap + "pad";
  const auto preview = extract_bytes(runaway);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, bitmap);
}

TEST_F(CdrPreviewTest, DispChunkMayRunPastTheWindow) {
  // Its header lies inside the first 2 MiB, its DIB runs beyond.
  std::string bytes = riff(chunk("fill", std::string(kWindow - 100, 'f')));
  const std::string dib = test::make_dib(64, 64, 24);
  bytes += chunk("DISP", le32(8) + dib);
  const auto preview = extract_bytes(bytes);
  ASSERT_TRUE(preview.has_value());
  // Skips the 14 bytes of the added file header and compares the whole DIB, including the part
  // beyond the mark.
  EXPECT_EQ(preview->bytes.substr(14), dib);
}

// --- Real files ------------------------------------------------------------

TEST(CdrPreviewSamples, RealFilesGiveTheirPreview) {
  if (!std::filesystem::is_directory(test::samples_dir())) {
    GTEST_SKIP() << "no samples folder at " << test::samples_dir();
  }
  struct Case {
    const char* file;
    const char* mime;
    test::PictureSize size;
  } cases[] = {
      {"cdr_riff_CDRB_v11_targetMark.cdr", "image/bmp", {128, 128}},
      {"cdr_zip_X5_CDRF_thumbnail_bmp.cdr", "image/bmp", {256, 256}},
      {"cdr_zip_X7_CDRH_thumbnail_png.cdr", "image/png", {256, 256}},
  };
  for (const Case& c : cases) {
    const std::string notes = test::manifest_notes(c.file);
    std::ostringstream size;
    size << c.size;
    // The size expected here must also be printed in the sample's manifest notes, so the table and
    // the manifest cannot drift apart unnoticed.
    ASSERT_NE(notes.find(size.str()), std::string::npos)
        << c.file << ": manifest lacks " << size.str();
    const auto preview = extract_cdr_thumbnail((test::samples_dir() / c.file).string());
    ASSERT_TRUE(preview.has_value()) << c.file;
    EXPECT_EQ(preview->mime_type, c.mime) << c.file;
    EXPECT_EQ(test::picture_size(preview->bytes), c.size) << c.file;
  }
}

}  // namespace
}  // namespace mirval
