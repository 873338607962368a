/*
 * Checks how a preview is picked from an EPS or AI file: a TIFF or WMF section named in the DOS
 * header comes first, then an embedded JPEG, then a base64 thumbnail in an XMP element. Small
 * helpers build the files in memory, and the fixture writes them to a temporary folder because the
 * extractor takes a path. Most tests are tables of cases whose expected value is the exact bytes,
 * or no value where there must be no preview. The strict base64 decoder is also tested alone, and
 * the last test runs real sample files against their manifest. The tests share only constants and
 * helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/previews/preview_fixtures.h"
#include "previews/base64.h"
#include "previews/eps_preview.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using namespace std::string_literals;
using test::le32;
using test::put;

// Equals 4 * 1024 * 1024 and has to match the extractor's own scan limit, since the tests below
// place data one byte to either side of it.
constexpr std::size_t kWindow = 4194304;

// A DOS EPS binary header (30 bytes with its checksum) followed by `body`.
std::string dos_eps(std::uint32_t wmf_offset, std::uint32_t wmf_length, std::uint32_t tiff_offset,
                    std::uint32_t tiff_length, std::string_view body = "") {
  // The mark fills bytes 0 to 3 and the six numbers bytes 4 to 27, with the WMF pair at 12 and the
  // TIFF pair at 20. Two checksum bytes follow, so the body starts at byte 30, and the offsets in
  // the tests count on that. The first number, 30, is also test data: its low byte 1E is expected
  // in the overlap case.
  return "\xC5\xD0\xD3\xC6"s + le32(30) + le32(10) + le32(wmf_offset) + le32(wmf_length) +
         le32(tiff_offset) + le32(tiff_length) + "\xFF\xFF"s + std::string(body);
}

// Has no binary header, so extraction goes straight to the scan. The text in front also keeps the
// embedded data away from the file's first byte.
std::string postscript(std::string_view inside) {
  return "%!PS-Adobe-3.0 EPSF-3.0\r\n%%Creator: test\r\n" + std::string(inside) + "\r\n%%EOF\r\n";
}

// Both tags get the same prefix, so the case with differing prefixes has to spell out its element
// by hand.
std::string xmp(std::string_view base64, std::string_view prefix = "xmpGImg") {
  return "<" + std::string(prefix) + ":image>" + std::string(base64) + "</" + std::string(prefix) +
         ":image>";
}

// Base64 text broken into lines of `width` letters by `line_break`.
std::string broken(std::string_view base64, std::string_view line_break, std::size_t width = 76) {
  // Breaks go between lines only: 200 letters at width 76 give lines of 76, 76 and 48 with two
  // breaks and none at the end. A case that needs a trailing break adds it itself. The width must
  // be above 0, or the loop would not advance.
  std::string out;
  for (std::size_t at = 0; at < base64.size(); at += width) {
    if (at != 0) out += line_break;
    out += base64.substr(at, width);
  }
  return out;
}

class EpsPreviewTest : public ::testing::Test {
 protected:
  // Each call uses the same file name, so a table of cases works on one file at a time. The view
  // carries its length, which lets headers full of zero bytes through whole.
  MaybePreview extract(std::string_view bytes) {
    return extract_eps_ai_thumbnail(dir_.write("drawing.eps", std::string(bytes)));
  }
  // GoogleTest builds a new fixture object for each test, so no test sees a file written by
  // another.
  testing::TempDir dir_;
};

// --- DOS EPS binary header -------------------------------------------------

TEST_F(EpsPreviewTest, HeaderSectionsInOrderOfPreference) {
  // Body from byte 30: "TIFFDATA" at 30, "WMFDATA!" at 38, then a JPEG.
  const std::string jpeg = test::make_jpeg(3, 2);
  const std::string body = "TIFFDATAWMFDATA!" + jpeg;
  // A section counts only when its offset and its length are both nonzero. One that counts settles
  // the result even if it lies past the end of the file: the preview is then present but empty,
  // and the JPEG at byte 46 is not tried. In the overlap case, offset 1 and length 4 give the last
  // three bytes of the mark and the 1E of the number 30.
  struct Case {
    const char* what;
    std::uint32_t wmf_offset, wmf_length, tiff_offset, tiff_length;
    std::string bytes, mime;
  } cases[] = {
      {"TIFF over WMF", 38, 8, 30, 8, "TIFFDATA", "image/tiff"},
      {"TIFF offset 0: no TIFF section", 38, 8, 0, 8, "WMFDATA!", "image/wmf"},
      {"TIFF length 0: no TIFF section", 38, 8, 30, 0, "WMFDATA!", "image/wmf"},
      {"neither section: the scan runs", 0, 8, 30, 0, jpeg, "image/jpeg"},
      {"WMF offset without length", 38, 0, 0, 0, jpeg, "image/jpeg"},
      {"TIFF cut at the file's end", 0, 0, 38, 1000, "WMFDATA!" + jpeg, "image/tiff"},
      {"TIFF beyond the file's end: empty, nothing else tried", 38, 8, 100000, 8, "", "image/tiff"},
      {"WMF beyond the file's end", 100000, 8, 0, 0, "", "image/wmf"},
      {"sections may overlap the header", 0, 0, 1, 4, "\xD0\xD3\xC6\x1E"s, "image/tiff"},
  };
  for (const Case& c : cases) {
    const auto preview =
        extract(dos_eps(c.wmf_offset, c.wmf_length, c.tiff_offset, c.tiff_length, body));
    // The assertion must come before the preview is dereferenced. It ends the whole test at the
    // first failing case, while the two checks after it let the loop go on.
    ASSERT_TRUE(preview.has_value()) << c.what;
    EXPECT_EQ(preview->mime_type, c.mime) << c.what;
    EXPECT_EQ(preview->bytes, c.bytes) << c.what;
  }
}

TEST_F(EpsPreviewTest, HugeSectionLengthIsBoundedByTheFile) {
  // Offset plus length does not fit in 32 bits: 30 + 0xFFFFFFFF would wrap to 29, before the
  // section's start. The expected result is the 4 bytes that the file really has from byte 30.
  const auto preview = extract(dos_eps(0, 0, 30, 0xFFFFFFFF, "tiny"));
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, "tiny");
}

TEST_F(EpsPreviewTest, HeaderCutBeforeByte28YieldsNoPreview) {
  // The TIFF section is bytes 4 to 7, inside the header itself. From size 8 on the section's data
  // is there, so what is missing in the loop is the header's numbers; at size 27 it is just the
  // last byte of the TIFF length.
  const std::string full = dos_eps(0, 0, 4, 4);
  for (std::size_t size = 4; size < 28; ++size) {
    EXPECT_FALSE(extract(full.substr(0, size)).has_value()) << size;
  }
  // 28 bytes hold all six numbers.
  const auto preview = extract(full.substr(0, 28));
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, full.substr(4, 4));
}

TEST_F(EpsPreviewTest, MagicOnlyCountsAtTheStart) {
  // Offset 31 allows for the leading space and would point exactly at TIFFDATA, so a wrong offset
  // cannot be the reason that no preview is found.
  const std::string file = " " + dos_eps(0, 0, 31, 8, "TIFFDATA");
  EXPECT_FALSE(extract(file).has_value());
}

TEST_F(EpsPreviewTest, ScanStartsAtTheFilesFirstByte) {
  // A header without sections, and a JPEG beginning within its 32 bytes.
  std::string file = dos_eps(0, 0, 0, 0).substr(0, 28);
  file += test::make_jpeg(9, 9);
  const auto preview = extract(file);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, test::make_jpeg(9, 9));
}

// --- Embedded JPEG ---------------------------------------------------------

TEST_F(EpsPreviewTest, JpegStartsAndEnds) {
  const std::string e0 = test::make_jpeg(10, 20, '\xE0');
  const std::string e1 = test::make_jpeg(30, 40, '\xE1');
  const std::string xmp_element = xmp(test::encode_base64("from xmp"));
  // The choice between E0 and E1 is made on the start marker alone. Once an E0 start is found, a
  // missing end leads on to XMP and not back to a complete E1 picture. The end is the first FF D9
  // after the start, so a nested picture cuts the outer one short.
  struct Case {
    const char* what;
    std::string file;
    std::optional<std::string> expected;
  } cases[] = {
      {"E0 start", postscript(e0), e0},
      {"E1 start when no E0 anywhere", postscript(e1), e1},
      {"E0 wins over an earlier E1", postscript(e1 + "----" + e0), e0},
      {"E0 without an end: no E1 search, on to XMP",
       postscript(e1 + "\xFF\xD8\xFF\xE0 no end"s + xmp_element), "from xmp"},
      {"E0 without an end and nothing else", postscript(e1 + "\xFF\xD8\xFF\xE0"s), std::nullopt},
      {"cut at the first FF D9, even inside the picture",
       postscript("\xFF\xD8\xFF\xE0 outer \xFF\xD8\xFF\xDB inner \xFF\xD9 rest \xFF\xD9"s),
       "\xFF\xD8\xFF\xE0 outer \xFF\xD8\xFF\xDB inner \xFF\xD9"s},
      {"FF D9 before the start does not count", "\xFF\xD9"s + postscript(e0), e0},
      {"SOI without APPn", postscript("\xFF\xD8\xFF\xDB data \xFF\xD9"s), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto preview = extract(c.file);
    ASSERT_EQ(preview.has_value(), c.expected.has_value()) << c.what;
    if (!c.expected) continue;
    EXPECT_EQ(preview->mime_type, "image/jpeg") << c.what;
    EXPECT_EQ(preview->bytes, *c.expected) << c.what;
  }
}

TEST_F(EpsPreviewTest, OnlyTheFirstFourMebibytesAreScanned) {
  const std::string jpeg = test::make_jpeg(10, 20);
  const std::string element = xmp(test::encode_base64("thumbnail"));

  // The JPEG's last byte is at index 4194303, the last one scanned. The 100 spaces after it make
  // the file longer than the window.
  std::string inside(kWindow - jpeg.size(), ' ');
  inside += jpeg + std::string(100, ' ');
  auto preview = extract(inside);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, jpeg);

  // The end marker just past the mark: the JPEG is incomplete, XMP is next.
  std::string crossing(kWindow - jpeg.size() + 1, ' ');
  crossing += jpeg;
  put(crossing, 100, element);
  preview = extract(crossing);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, "thumbnail");

  std::string beyond(kWindow, ' ');
  beyond += jpeg + element;
  // The element's final > falls on index 4194304, so the closing tag is incomplete within the
  // window, and the JPEG starts too late to be seen.
  put(beyond, kWindow - element.size() + 1, element);  // closing tag crosses the mark
  EXPECT_FALSE(extract(beyond).has_value());
}

// --- XMP thumbnail ---------------------------------------------------------

TEST_F(EpsPreviewTest, XmpThumbnailElement) {
  // The 200 extra bytes alone take 268 base64 letters, enough for several lines of 76, so the
  // break cases really contain breaks. They also follow the JPEG's end marker, which shows that a
  // decoded thumbnail is returned whole and not cut at FF D9.
  const std::string picture = test::make_jpeg(44, 256) + std::string(200, '\x5A');
  const std::string base64 = test::encode_base64(picture);
  const std::string other = test::encode_base64("the later one");
  // Elements with plain line breaks are looked for through the whole window before those with
  // character references, so a later plain one wins. An element that matches but fails to decode
  // ends the search. Content of only breaks does match and gives an empty preview, unlike an
  // element with no content.
  struct Case {
    const char* what;
    std::string inside;
    std::optional<std::string> expected;
  } cases[] = {
      {"one line", xmp(base64), picture},
      {"CRLF breaks", xmp(broken(base64, "\r\n")), picture},
      {"LF breaks and a trailing break", xmp(broken(base64, "\n") + "\n"), picture},
      {"CR breaks", xmp(broken(base64, "\r")), picture},
      {"spaces are not matched; a later element is", xmp(broken(base64, " ")) + xmp(other),
       "the later one"},
      {"tabs are not matched", xmp(broken(base64, "\t")), std::nullopt},
      {"empty content is not matched", xmp("") + xmp(other), "the later one"},
      {"strict element later beats a lenient earlier one",
       xmp(broken(base64, "&#xA;")) + xmp(other), "the later one"},
      {"line-break references", xmp(broken(base64, "&#xA;")), picture},
      {"other references", xmp(broken(base64, "&#xD;&#xa;") + "&#13;&#10;&#xd;"), picture},
      {"older prefix", xmp(broken(base64, "&#xA;"), "xapGImg"), picture},
      {"older prefix, plain breaks", xmp(broken(base64, "\n"), "xapGImg"), picture},
      {"older prefix, empty content is not matched",
       xmp("", "xapGImg") + xmp(broken(base64, "&#xA;"), "xapGImg"), picture},
      {"prefixes must agree", "<xapGImg:image>" + base64 + "</xmpGImg:image>", std::nullopt},
      {"unknown prefix", xmp(base64, "abcGImg"), std::nullopt},
      {"a tab reference is not a break", xmp(broken(base64, "&#x9;")), std::nullopt},
      {"escaped ampersand is not a break", xmp(broken(base64, "&amp;#xA;")), std::nullopt},
      {"whole groups only: refused, nothing later tried", xmp(base64 + "Q") + xmp(other),
       std::nullopt},
      {"pad inside the text is refused", xmp("QQ==" + other), std::nullopt},
      {"only breaks: decodes to nothing", xmp("\r\n"), ""},
  };
  for (const Case& c : cases) {
    // Base64 text holds no FF byte, so the JPEG scan finds nothing here and the XMP search decides
    // each case.
    const auto preview =
        extract(postscript("%%BeginMetadata\r\n" + c.inside + "\r\n%%EndMetadata"));
    ASSERT_EQ(preview.has_value(), c.expected.has_value()) << c.what;
    if (!c.expected) continue;
    EXPECT_EQ(preview->mime_type, "image/jpeg") << c.what;
    EXPECT_EQ(preview->bytes, *c.expected) << c.what;
  }
}

TEST_F(EpsPreviewTest, NoSourceYieldsNoPreview) {
  EXPECT_FALSE(extract("").has_value());
  EXPECT_FALSE(extract(postscript("0 0 moveto 10 10 lineto stroke")).has_value());
  // A long run of FF bytes keeps offering the first byte of a JPEG start without the D8 that must
  // follow.
  EXPECT_FALSE(extract(std::string(kWindow + 10, '\xFF')).has_value());
  // Nothing was written under this name: a file that cannot be opened gives no preview, like a
  // file without one.
  EXPECT_FALSE(extract_eps_ai_thumbnail(dir_.sub("absent.eps")).has_value());
}

TEST(StrictBase64, DecodesWholeGroupsOnly) {
  // Empty text is valid and gives empty bytes, which differs from a refusal. For "+/+/" the values
  // 62, 63, 62, 63 join to the bits 11111011 11111111 10111111, or FB FF BF. Line breaks are
  // refused here although the element cases accept them, so a caller has to strip them first.
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"+/+/", std::string("\xFB\xFF\xBF", 3)},
      {"AAAA", std::string(3, '\0')},
      {"QQ", std::nullopt},
      {"QQ=", std::nullopt},
      {"QUJDR", std::nullopt},
      {"Q===", std::nullopt},
      {"====", std::nullopt},
      {"QU=D", std::nullopt},
      {"QQ==QUJD", std::nullopt},
      {"QUJD\n", std::nullopt},
      {"QU D", std::nullopt},
      {"QUJ-", std::nullopt},
      {"QUJ_", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_base64_strict(c.text), c.bytes) << '"' << c.text << '"';
  }
}

// --- Real files ------------------------------------------------------------

TEST(EpsPreviewSamples, RealFilesGiveTheirPreview) {
  // The samples are optional: without their folder the test is reported as skipped, not failed.
  if (!std::filesystem::is_directory(test::samples_dir())) {
    GTEST_SKIP() << "no samples folder at " << test::samples_dir();
  }
  // Header sections: the bytes the manifest names, "offset/length".
  struct Section {
    const char* file;
    std::uint32_t offset, length;
  } sections[] = {
      {"eps_dos_tiff_photoshop23.eps", 30, 7746},
      {"eps_dos_tiff_coreldrawX5.eps", 35646, 152914},
      {"eps_dos_tiff_at_end_illustrator8.eps", 252722, 22300},
      {"eps_dos_tiff_at_end_illustrator_xmp.eps", 392674, 12796},
      {"eps_dos_tiff_with_jpeg_photoshopE9.eps", 30, 23782},
      {"eps_dos_header_truncated_32bytes.eps", 26594, 11692},
  };
  for (const Section& s : sections) {
    const std::string notes = test::manifest_notes(s.file);
    const std::string named = "TIFF " + std::to_string(s.offset) + "/" + std::to_string(s.length);
    // Ties the table to the manifest, so a number changed in one place only fails here, before the
    // extractor is blamed.
    ASSERT_NE(notes.find(named), std::string::npos) << s.file << ": manifest lacks " << named;
    const auto path = test::samples_dir() / s.file;
    const auto preview = extract_eps_ai_thumbnail(path.string());
    ASSERT_TRUE(preview.has_value()) << s.file;
    EXPECT_EQ(preview->mime_type, "image/tiff") << s.file;
    const std::string whole = test::read_file_bytes(path);
    // substr throws when the offset is past the end, hence the check. A sample that ends before
    // its section is expected to give a present but empty preview.
    const std::string expected = s.offset < whole.size() ? whole.substr(s.offset, s.length) : "";
    EXPECT_EQ(preview->bytes, expected) << s.file;
    if (!expected.empty()) {
      // The s suffix keeps the zero byte in the literal; without it the comparison would be with
      // the three characters II*.
      EXPECT_EQ(preview->bytes.substr(0, 4), "II*\0"s) << s.file;
    }
  }

  struct Thumbnail {
    const char* file;
    test::PictureSize size;  // 0x0: no preview
  } thumbnails[] = {
      {"eps_xmp_thumb_illustrator_no_dos.eps", {44, 256}},
      {"ai_illustrator_cs6_xmp_thumb.ai", {256, 256}},
      {"eps_plain_no_preview_gnuplot.eps", {0, 0}},
  };
  for (const Thumbnail& t : thumbnails) {
    const auto preview = extract_eps_ai_thumbnail((test::samples_dir() / t.file).string());
    // A width of 0 alone marks a sample that must give no preview; its manifest notes are not
    // consulted.
    if (t.size.width == 0) {
      EXPECT_FALSE(preview.has_value()) << t.file;
      continue;
    }
    // The size is turned into text by its own stream operator, so the manifest has to write it in
    // the same form.
    std::ostringstream size;
    size << t.size;
    ASSERT_NE(test::manifest_notes(t.file).find(size.str()), std::string::npos)
        << t.file << ": manifest lacks " << size.str();
    ASSERT_TRUE(preview.has_value()) << t.file;
    EXPECT_EQ(preview->mime_type, "image/jpeg") << t.file;
    EXPECT_EQ(test::picture_size(preview->bytes), t.size) << t.file;
  }
}

}  // namespace
}  // namespace mirval
