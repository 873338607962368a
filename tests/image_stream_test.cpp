// The picture route over loopback HTTP.

#include <gtest/gtest.h>

#include <filesystem>

#include <zip.h>

#include "engine/mirval_engine.h"
#include "support/fake_platform.h"
#include "support/http_client.h"
#include "support/served_app.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using testing::FakePlatform;
using testing::RawReply;
using testing::ServedApp;
using testing::TempDir;
using testing::url_encode;

// Joins the names without looking at the disk. The test that uses it first checks that the folder
// exists and skips otherwise.
std::string sample(const std::string& name) { return std::string(MIRVAL_SAMPLES_DIR) + "/" + name; }

// Each test gets its own server over two fresh folders: one for the program, and one for the
// user's files, which is also the current folder.
class ImageStream : public ::testing::Test {
 protected:
  ImageStream() {
    // The platform's folders are filled in before the app is built on it, so the app starts with
    // these values.
    platform.program_dir = program.str();
    platform.cwd = files.str();
    served = std::make_unique<ServedApp>(platform, program.str());
  }
  RawReply stream(const std::string& path) const {
    // The path is encoded because names here hold spaces and letters outside ASCII, as in "Çiçek
    // Bahçesi.JPG", which could not stand in a request line as they are.
    return served->server.request("GET", "/image-stream?path=" + url_encode(path));
  }

  // The folders and the platform are declared before served, so the server is torn down first,
  // while what it works on still exists.
  TempDir program, files;
  FakePlatform platform;
  // A pointer, so that the app can be made in the constructor's body, once the platform is set up.
  std::unique_ptr<ServedApp> served;
};

TEST_F(ImageStream, NothingToSendIsNotFound) {
  // A missing parameter, an empty one and one of another name all count as no path.
  for (std::string target : {"/image-stream", "/image-stream?path=", "/image-stream?other=1"}) {
    RawReply r = served->server.request("GET", target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "Not Found");
  }
  EXPECT_EQ(stream(files.sub("missing.jpg")).status, 404);
  // A missing drawing is a 404 too: the card stands in for a missing preview, not for a missing
  // file.
  EXPECT_EQ(stream(files.sub("missing.dwg")).status, 404);
}

// A user's .html or scripted .svg opened through the stream must not run as
// a page of the service: every reply is sandboxed, its type not sniffed.
TEST_F(ImageStream, EveryReplyIsSandboxedAndNotSniffed) {
  files.write("evil.html", "<script>fetch('/api/initial-folder')</script>");
  files.write("evil.svg",
              "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>");
  files.write("plan.dwg", "not a drawing");
  files.write("photo.jpg", "\xFF\xD8jpeg");
  // The targets cover a stored page, a stored SVG, a generated card, a stored picture and, with
  // the empty path, a 404, so error replies must carry the same headers.
  for (std::string target : {"/image-stream?path=" + url_encode(files.sub("evil.html")),
                             "/image-stream?path=" + url_encode(files.sub("evil.svg")),
                             "/image-stream?path=" + url_encode(files.sub("plan.dwg")),
                             "/image-stream?path=" + url_encode(files.sub("photo.jpg")),
                             std::string("/image-stream?path=")}) {
    RawReply r = served->server.request("GET", target);
    EXPECT_EQ(r.headers["content-security-policy"], "sandbox; frame-ancestors 'none'") << target;
    EXPECT_EQ(r.headers["x-content-type-options"], "nosniff") << target;
    EXPECT_EQ(r.headers["x-frame-options"], "DENY") << target;
  }
  // The file's own type still stands: the sandbox, not the type, disarms it.
  EXPECT_EQ(stream(files.sub("evil.html")).headers["content-type"], "text/html; charset=UTF-8");
}

TEST_F(ImageStream, RasterSvgAndOtherFilesGoOutAsStored) {
  struct Case {
    std::string name, content, type;
  } cases[] = {
      {"Çiçek Bahçesi.JPG", "\xFF\xD8jpegbytes", "image/jpeg"},
      {"a.png", "\x89PNGbytes", "image/png"},
      {"notes.txt", "hello", "text/plain; charset=UTF-8"},
      {"drawing.svg", "<svg/>", "image/svg+xml"},
      {"UPPER.SVG", "<svg/>", "image/svg+xml"},
      {"..dwg", "not a drawing", "application/octet-stream"},  // no extension: sent as stored
      {"noext", "raw", "application/octet-stream"},
  };
  // The type follows the name in any letter case, not the content: these bytes are no real
  // pictures. The body must match byte for byte.
  for (const auto& c : cases) {
    RawReply r = stream(files.write(c.name, c.content));
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.headers["content-type"], c.type) << c.name;
    EXPECT_EQ(r.body, c.content) << c.name;
  }
}

TEST_F(ImageStream, DrawingsWithoutAPreviewGetTheCard) {
  struct Case {
    std::string name, content, tag;
  } cases[] = {
      {"Plan.DWG", "AC1018 but nothing inside", ">DWG<"},
      {"site.dxf", "  0\nSECTION\n", ">DXF<"},
      {"logo.cdr", "not riff nor zip", ">CDR<"},
      {"poster.eps", "%!PS-Adobe-3.0 EPSF-3.0\n", ">EPS<"},
      {"art.ai", "%PDF-1.5", ">AI<"},
  };
  for (const auto& c : cases) {
    RawReply r = stream(files.write(c.name, c.content));
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.headers["content-type"], "image/svg+xml") << c.name;
    // The card is built in memory, so its length has to come from the body sent and not from the
    // size of the drawing on disk.
    EXPECT_EQ(r.headers["content-length"], std::to_string(r.body.size()));
    // The angle brackets tie the match to the label element's text. The upper-case extension in
    // the file's name alone would not satisfy it.
    EXPECT_NE(r.body.find(c.tag), std::string::npos) << c.name;
    EXPECT_NE(r.body.find(c.name), std::string::npos) << "the name in its own letter case";
  }
}

TEST_F(ImageStream, FoldersNamedLikeDrawingsGetTheCardOthers404) {
  files.mkdir("plans.dwg");
  files.mkdir("photos");
  // The card is chosen by the extension, even for a folder. A folder without such a name has
  // nothing to send.
  RawReply card = stream(files.sub("plans.dwg"));
  EXPECT_EQ(card.status, 200);
  EXPECT_EQ(card.headers["content-type"], "image/svg+xml");
  EXPECT_EQ(stream(files.sub("photos")).status, 404);
  // The same folder with a slash at the end is refused with 403 instead of 404.
  EXPECT_EQ(stream(files.sub("photos") + "/").status, 403);
}

TEST_F(ImageStream, AnArchivePreviewGoesOutWithItsOwnType) {
  std::string path = files.sub("brochure.cdr");
  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(archive, nullptr);
  static const char jpeg[] = "\xFF\xD8\xFF\xE0 jpeg preview";
  // The length leaves out the literal's closing zero. The last argument 0 tells libzip not to free
  // the buffer, which must live until zip_close reads it; being static, it does.
  zip_source_t* source = zip_source_buffer(archive, jpeg, sizeof jpeg - 1, 0);
  ASSERT_GE(zip_file_add(archive, "previews/thumbnail.jpg", source, ZIP_FL_ENC_UTF_8), 0);
  // libzip writes the archive to disk only on closing, so this has to come before the request.
  ASSERT_EQ(zip_close(archive), 0);
  RawReply r = stream(path);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "image/jpeg");
  EXPECT_EQ(r.body, std::string(jpeg, sizeof jpeg - 1));
}

TEST_F(ImageStream, RealDrawingsStreamTheirPreviews) {
  if (!std::filesystem::exists(MIRVAL_SAMPLES_DIR))
    GTEST_SKIP() << "no shared samples folder beside the repo";
  struct Case {
    std::string file, type;
  } cases[] = {
      {"dwg_AC1018_r2004_dib.dwg", "image/bmp"},
      {"dwg_AC1027_r2013_png.dwg", "image/png"},
      {"dwg_AC1032_no_thumbnail.dwg", "image/svg+xml"},
      {"cdr_zip_X7_CDRH_thumbnail_png.cdr", "image/png"},
      {"cdr_riff_CDRB_v11_targetMark.cdr", "image/bmp"},
      {"eps_dos_tiff_photoshop23.eps", "image/tiff"},
      {"ai_illustrator_cs6_xmp_thumb.ai", "image/jpeg"},
      {"svg_figma_no_prolog.svg", "image/svg+xml"},
      {"webp_lossy_vp8.webp", "image/webp"},
  };
  // The type is that of the preview found inside, so two .dwg files give BMP and PNG, and the one
  // with no thumbnail falls back to the SVG card.
  for (const auto& c : cases) {
    RawReply r = stream(sample(c.file));
    EXPECT_EQ(r.status, 200) << c.file;
    EXPECT_EQ(r.headers["content-type"], c.type) << c.file;
    EXPECT_FALSE(r.body.empty()) << c.file;
  }
  // A header that names a section past the end of the file: an empty preview.
  RawReply empty = stream(sample("eps_dos_header_truncated_32bytes.eps"));
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.headers["content-type"], "image/tiff");
  // An empty preview is still sent as a TIFF with status 200; it does not fall back to the card.
  EXPECT_EQ(empty.body, "");
}

}  // namespace
}  // namespace mirval
