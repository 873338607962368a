// The details panel and the rotate and mirror actions of the engine, and
// their three routes over loopback HTTP.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/formatting.h"
#include "engine/mirval_engine.h"
#include "json/json_text.h"
#include "platform/local_time.h"
#include "support/clock_control.h"
#include "support/engine_test.h"
#include "support/pictures.h"
#include "support/served_app.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::EngineTest;
using testing::read_file;
using testing::set_modified_time;
using testing::shown_quarters;
using testing::write_quarters;

// Answers probes from a table, by path; edits are not its business.
class TableImages : public ImageLibrary {
 public:
  // The key is the exact path string the engine passes on. A test may replace an entry between
  // calls, and the next call answers from the new one.
  std::map<std::string, ImageProbe> probes;
  ImageProbe probe(const std::string& path) override {
    auto it = probes.find(path);
    // A path with no entry yields a default-constructed probe, not a failure, so a test lists only
    // the paths it asks about.
    return it == probes.end() ? ImageProbe{} : it->second;
  }
  // Refusing every edit means a test that turns or mirrors must run on the other engine, the one
  // from engine().
  Status edit(Platform&, const std::string&, const PictureEdit&) override {
    return {false, "no edits here"};
  }
  ThumbnailOutcome thumbnail(const std::string&, const ThumbnailSpec&) override {
    return {{}, "none here"};
  }
  ThumbnailOutcome thumbnail_of_bytes(const std::string&, const ThumbnailSpec&) override {
    return {{}, "none here"};
  }
  std::optional<std::map<std::string, std::string>> png_text(const std::string&) override {
    return {};
  }
  std::optional<std::string> blank_png(
      const std::vector<std::pair<std::string, std::string>>&) override {
    return {};
  }
  void use_one_thread_per_picture() override {}
  void limit_memory(std::uint64_t) override {}
  // Zero whatever limit_memory was given: the table keeps no limit.
  std::uint64_t memory_limit() const override { return 0; }
};

// Two engines are at hand. engine() reads real files, and table_engine() answers from images,
// which lets a test claim sizes and formats that no small file could have.
class ImageDetails : public EngineTest {
 protected:
  // An engine whose image library is the table.
  MirvalEngine& table_engine() {
    // Built on first use and then kept, so all calls within one test reach the same engine.
    // Entries put into images later still count, because the engine works on this very object.
    if (!table_engine_) {
      table_engine_ = std::make_unique<MirvalEngine>(
          Services{.platform = platform, .images = images}, program.str());
    }
    return *table_engine_;
  }
  // Declared before table_engine_, so it is destroyed after the engine that refers to it. Swapping
  // the two members would leave the engine with a dead library during teardown.
  TableImages images;

 private:
  std::unique_ptr<MirvalEngine> table_engine_;
};

TEST_F(ImageDetails, APictureWithItsTwelveKeysInOrder) {
  const std::string path = work.sub("kare.png");
  write_quarters(path, 64, 32);
  // Set after the picture is written, since writing would move the time again. A fixed time gives
  // the "modified" text a known value to match.
  set_modified_time(path, 1700000000);
  const Json d = engine().get_image_details(path);
  std::vector<std::string> keys;
  // ordered_json keeps keys in the order they were inserted, so this list checks the order as well
  // as the names. A plain nlohmann::json would sort them and hide a change.
  for (const auto& item : d.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "directory", "sizeBytes",
                                            "sizeFormatted", "modified", "width", "height",
                                            "megapixels", "format", "colorMode", "exif"}));
  EXPECT_EQ(d["path"], path);
  EXPECT_EQ(d["name"], "kare.png");
  EXPECT_EQ(d["directory"], work.str());
  EXPECT_EQ(d["sizeBytes"], fs::file_size(path));
  EXPECT_EQ(d["sizeFormatted"], _format_size(fs::file_size(path)));
  // The expected text goes through local_time_text for the same second, so the check holds in
  // whatever time zone the test runs.
  EXPECT_EQ(d["modified"], *local_time_text(1700000000, TimeText::seconds));
  EXPECT_EQ(d["width"], 64);
  EXPECT_EQ(d["height"], 32);
  // 64 x 32 is 2048 pixels, or 0.002048 megapixels, which rounds to 0.0. The text is compared
  // because as JSON numbers 0 and 0.0 are equal.
  EXPECT_EQ(reply_json_text(d["megapixels"]), "0.0");
  EXPECT_EQ(d["format"], "PNG");
  EXPECT_EQ(d["colorMode"], "RGB");
  EXPECT_EQ(d["exif"], Json::object());
}

TEST_F(ImageDetails, ContentNamesTheFormatAndTheNameTheDefaults) {
  write_quarters(work.sub("real.png"), 8, 8);
  // PNG bytes under a .jpg name: the format must come out as PNG, which shows that content wins
  // over the extension.
  fs::copy_file(work.sub("real.png"), work.sub("x.jpg"));
  // The empty files cannot be opened as pictures, so the format falls back to the extension in
  // upper case. A leading dot alone, as in .profile, starts no extension, while the folder
  // Scans.old still gives OLD.
  work.write("photo.JPG", "");
  work.write(".profile", "");
  work.write("README", "");
  work.mkdir("Scans.old");
  work.write("plan.DWG", "AC1027");
  const struct {
    std::string path, format, color_mode;
    int width;
  } cases[] = {
      {"x.jpg", "PNG", "RGB", 8},  // relative: from the current folder
      {"photo.JPG", "JPG", "", 0},
      {".profile", "", "", 0},
      {"README", "", "", 0},
      {"Scans.old", "OLD", "", 0},
      {"plan.DWG", "AutoCAD DWG", "Vektörel CAD Çizimi", 0},
  };
  // The paths are relative and have no folder part, so "path" comes back as given and "directory"
  // is a single dot, not the absolute folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Json d = engine().get_image_details(c.path);
    EXPECT_EQ(d["path"], c.path);
    EXPECT_EQ(d["directory"], ".");
    EXPECT_EQ(d["format"], c.format);
    EXPECT_EQ(d["colorMode"], c.color_mode);
    EXPECT_EQ(d["width"], c.width);
    // Without a size the value is the integer 0. A tiny picture that did open gives 0.0, so the
    // two cases can be told apart in the reply.
    if (c.width == 0) {
      EXPECT_EQ(reply_json_text(d["megapixels"]), "0");
    }
    EXPECT_EQ(d["exif"], Json::object());
  }
}

TEST_F(ImageDetails, FamiliesKeepTheLibrarysSizeAndTakeTheirTexts) {
  const struct {
    const char* name;
    const char* format;
    const char* color_mode;
  } cases[] = {
      {"a.dxf", "AutoCAD DXF", "Vektörel CAD Çizimi"},
      {"a.CDR", "CorelDraw CDR", "Vektörel Çizim"},
      {"a.cdt", "CorelDraw CDT", "Vektörel Çizim"},
      {"a.eps", "Vektör EPS", "PostScript / Vektör"},
      {"a.Ai", "Vektör AI", "PostScript / Vektör"},
      {"a.svg", "SVG Vektör", "Scalable Vector Graphics"},
  };
  // The extension is matched in any letter case here: a.CDR and a.Ai get the same texts as their
  // lower-case forms would.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = work.write(c.name, "x");
    // The probe claims TIFF and RGB on purpose. Neither may reach the reply for these extensions,
    // while the size and the EXIF tags must pass through unchanged.
    images.probes[path] = ImageProbe{.opened = true,
                                     .width = 300,
                                     .height = 200,
                                     .pixel_mode = "RGB",
                                     .format = "TIFF",
                                     .exif = {{"Make", "X"}}};
    const Json d = table_engine().get_image_details(path);
    EXPECT_EQ(d["format"], c.format);
    EXPECT_EQ(d["colorMode"], c.color_mode);
    EXPECT_EQ(d["width"], 300);
    EXPECT_EQ(d["exif"], (Json{{"Make", "X"}}));
  }
}

// 500 x 250 is exactly 0.125 and goes down to the even 0.12, while 1500 x 250 is exactly 0.375 and
// goes up to the even 0.38. 65535 x 65535 is 4294836225, more than a signed 32-bit int holds, so
// the product must be taken in a wider type. A zero side gives the integer 0.
TEST_F(ImageDetails, MegapixelsRoundHalfToEvenOnTheExactQuotient) {
  const struct {
    int width, height;
    const char* text;
  } cases[] = {
      {4000, 3000, "12.0"},      {500, 250, "0.12"}, {1500, 250, "0.38"}, {10, 10, "0.0"},
      {2500, 1, "0.0"},          {2501, 1, "0.0"},   {5001, 1, "0.01"},   {7500, 1, "0.01"},
      {65535, 65535, "4294.84"}, {0, 100, "0"},
  };
  // One empty file serves all cases: the path has to exist, but its size and mode come from the
  // table.
  const std::string path = work.write("p.png", "");
  for (const auto& c : cases) {
    images.probes[path] = ImageProbe{.opened = true,
                                     .width = c.width,
                                     .height = c.height,
                                     .pixel_mode = "L",
                                     .format = "PNG",
                                     .exif = {}};
    EXPECT_EQ(reply_json_text(table_engine().get_image_details(path)["megapixels"]), c.text)
        << c.width << "x" << c.height;
  }
}

TEST_F(ImageDetails, AProbeThatStopsEarlyLeavesTheDefaults) {
  const std::string path = work.write("half.webp", "");
  // Opened, with a size but no format name: each value falls back on its own, so an empty format
  // does not discard the width.
  images.probes[path] = ImageProbe{
      .opened = true, .width = 5, .height = 4, .pixel_mode = "RGB", .format = "", .exif = {}};
  const Json d = table_engine().get_image_details(path);
  EXPECT_EQ(d["format"], "WEBP");  // the extension's, since the library named none
  EXPECT_EQ(d["width"], 5);
}

TEST_F(ImageDetails, TheCurrentFolderMissingPathsAndWrongTypes) {
  // An empty path stands for the current folder. It is reported as a dot, with an empty name and
  // no format.
  const Json here = engine().get_image_details("");
  EXPECT_EQ(here["path"], ".");
  EXPECT_EQ(here["name"], "");
  EXPECT_EQ(here["directory"], ".");
  EXPECT_EQ(here["format"], "");
  EXPECT_EQ(reply_json_text(engine().get_image_details(work.sub("yok.jpg"))),
            "{\"error\": \"Dosya bulunamad\\u0131\"}");
  // The explicit length 3 keeps the zero byte, where a plain literal would end after "a". The path
  // then gets a reply of one key, not the twelve.
  EXPECT_EQ(engine().get_image_details(std::string("a\0b", 3)).size(), 1u);
  // A path that is not text throws here, whereas rotate_image and flip_image turn the same mistake
  // into an error reply.
  EXPECT_THROW(engine().get_image_details(5), std::invalid_argument);
}

class ImageEdits : public EngineTest {};

// The quarters read top row, slash, bottom row, and start as RG/BW. A clockwise turn brings the
// bottom-left B to the top left and R beside it, hence BR/WG. Positive degrees are clockwise here,
// but counter-clockwise in PictureEdit::rotation, so the sign changes on the way.
TEST_F(ImageEdits, RotateTurnsAsAskedAndSaysSo) {
  const struct {
    Json degrees;
    const char* message;
    std::string quarters;
  } cases[] = {
      {90, "90° döndürüldü ve kaydedildi.", "BR/WG"},
      {90.0, "90.0° döndürüldü ve kaydedildi.", "BR/WG"},
      {180, "180° döndürüldü ve kaydedildi.", "WB/GR"},
      {270, "270° döndürüldü ve kaydedildi.", "GW/RB"},
      {-90, "-90° döndürüldü ve kaydedildi.", "GW/RB"},
      {-90.0, "-90.0° döndürüldü ve kaydedildi.", "GW/RB"},
      {360, "360° döndürüldü ve kaydedildi.", "RG/BW"},
  };
  const std::string path = work.sub("r.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees.dump());
    // Written anew for each case, or the turns would add up.
    write_quarters(path, 64, 32);
    const Json r = engine().rotate_image("r.png", c.degrees);
    // The message repeats the number in the form it came: 90 stays 90 and 90.0 keeps its decimal,
    // though both turn alike.
    EXPECT_EQ(r, (Json{{"status", "ok"}, {"message", c.message}}));
    EXPECT_EQ(shown_quarters(path), c.quarters);
  }
}

// Just the exact lower-case word mirrors left to right. The other values here, a capital letter,
// empty text and null among them, mirror top to bottom and still answer ok, with the value echoed
// in the message.
TEST_F(ImageEdits, FlipMirrorsLeftToRightOnlyForHorizontal) {
  const struct {
    Json direction;
    const char* message;
    std::string quarters;
  } cases[] = {
      {"horizontal", "Aynalandı (horizontal).", "GR/WB"},
      {"Horizontal", "Aynalandı (Horizontal).", "BW/RG"},
      {"", "Aynalandı ().", "BW/RG"},
      {"vertical", "Aynalandı (vertical).", "BW/RG"},
      {nullptr, "Aynalandı (null).", "BW/RG"},
  };
  const std::string path = work.sub("f.jpg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction.dump());
    write_quarters(path, 64, 32);
    EXPECT_EQ(engine().flip_image(path, c.direction),
              (Json{{"status", "ok"}, {"message", c.message}}));
    EXPECT_EQ(shown_quarters(path), c.quarters);
  }
}

TEST_F(ImageEdits, FailuresAnswerWithTheirOwnTextAndWriteNothing) {
  const std::string path = work.sub("k.png");
  write_quarters(path, 16, 16);
  const std::string bytes = read_file(path);
  const std::string svg = work.write("d.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  const struct {
    // Held as Json so that a case can pass the wrong type. Text such as "90" is refused, not
    // converted.
    Json path, degrees;
    std::string message;
  } cases[] = {
      {"k.png", "90", "the degrees are not a number but string"},
      {"k.png", nullptr, "the degrees are not a number but null"},
      {"k.png", true, "the degrees are not a number but boolean"},
      {"k.png", Json::array({90}), "the degrees are not a number but array"},
      {7, 90, "the path is not text but number"},
      {"", 90, "No such file or directory: ''"},
      {"d.svg", 90, "not a picture in a known raster format: '" + svg + "'"},
  };
  // The d.svg case is given as a relative name, yet its message holds the absolute path: the path
  // is resolved before the picture is read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.dump() + " " + c.degrees.dump());
    EXPECT_EQ(engine().rotate_image(c.path, c.degrees),
              (Json{{"status", "error"}, {"message", c.message}}));
  }
  EXPECT_EQ(engine().flip_image(Json::object(), "horizontal")["message"],
            "the path is not text but object");
  // Checked once after all the failures, so a write by one of the refused calls on k.png would
  // show here.
  EXPECT_EQ(read_file(path), bytes);
}

TEST_F(ImageEdits, APngNamedJpgStaysAPng) {
  const std::string path = work.sub("x.jpg");
  // Written under .png and then renamed, so that name and content disagree.
  write_quarters(work.sub("x.png"), 16, 8);
  fs::rename(work.sub("x.png"), path);
  EXPECT_EQ(engine().rotate_image(path, 45)["status"], "ok");
  // A PNG starts with the byte 0x89 and then the letters PNG, hence three characters from offset
  // 1. The 45 degree turn needs an alpha band for its corners, which a JPEG could not hold.
  EXPECT_EQ(read_file(path).substr(1, 3), "PNG");
  EXPECT_EQ(engine().get_image_details(path)["colorMode"], "RGBA");  // transparent corners
}

TEST_F(ImageEdits, TheThreeRoutesOverHttp) {
  testing::ServedApp served(platform, program.str());
  const std::string path = work.sub("h.png");
  write_quarters(path, 64, 32);
  auto post = [&](const std::string& target, const std::string& body) {
    return served.server.request("POST", target, body, "application/json");
  };
  // Only the path: a quarter turn clockwise.
  testing::RawReply r = post("/api/rotate", Json{{"path", path}}.dump());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "application/json");
  EXPECT_EQ(r.body,
            "{\"status\": \"ok\", \"message\": \"90\\u00b0 d\\u00f6nd\\u00fcr\\u00fcld\\u00fc ve "
            "kaydedildi.\"}");
  EXPECT_EQ(shown_quarters(path), "BR/WG");
  // Without a direction the route takes horizontal, and the message shows the value that was
  // filled in.
  r = post("/api/flip", Json{{"path", path}}.dump());
  EXPECT_EQ(r.body, "{\"status\": \"ok\", \"message\": \"Aynaland\\u0131 (horizontal).\"}");
  // A request with no body at all is still answered with JSON that carries an error status.
  r = served.server.request("POST", "/api/flip");
  EXPECT_EQ(Json::parse(r.body)["status"], "error");

  r = served.server.request("GET", "/api/get-details?path=" + testing::url_encode(path));
  Json d = Json::parse(r.body);
  // The file was 64 x 32. The quarter turn swapped its sides and the mirror left them so. Details
  // are served both by GET with a query and by POST with a JSON body.
  EXPECT_EQ(d["width"], 32);
  EXPECT_EQ(d["height"], 64);
  r = post("/api/get-details", Json{{"path", path}}.dump());
  EXPECT_EQ(Json::parse(r.body)["name"], "h.png");
  // Rotate and flip take no GET: it reaches the front-end files' empty answer.
  r = served.server.request("GET", "/api/rotate");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
}

}  // namespace
}  // namespace mirval
