// The folder listing over real temp folders: which entries become images and
// subfolders, the three orders, the resolved path, the error forms, and what
// the settings file holds after success and after failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>

#include "engine/mirval_engine.h"
#include "json/json_text.h"
#include "platform/utf8_text.h"
#include "support/clock_control.h"
#include "support/engine_test.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::FakePlatform;
using testing::fs_path;
using testing::read_file;
using testing::set_modified_time;
using testing::TempDir;

using Names = std::vector<std::string>;

Names names(const Json& records) {
  Names out;
  for (const Json& r : records) out.push_back(r["name"].get<std::string>());
  return out;
}

Names keys(const Json& object) {
  Names out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

class FolderListing : public testing::EngineTest {
 protected:
  Json list(const Json& path, const Json& sort = "date") {
    return engine().load_folder_images(path, sort);
  }
  std::string config_text() const {
    std::error_code ec;
    if (!fs::exists(program.path() / "config.json", ec)) return "<none>";
    return read_file(program.sub("config.json"));
  }
  // The names of `folder` in the order the file system lists them.
  Names walk_order(const std::string& folder) const {
    Names out;
    platform.list_folder(folder, [&](const std::string& name, EntryType) { out.push_back(name); });
    return out;
  }
  // A path as the settings file writes it: a JSON text, non-ASCII as is.
  static std::string settings_text(const std::string& path) {
    return Json(path).dump(-1, ' ', false);
  }
  // Lists the work folder, then each path: every one is a folder not found,
  // named as given (path, folder), and changes neither the current folder
  // nor the settings.
  void expect_not_found(const std::vector<std::pair<std::string, std::string>>& cases) {
    list(work.str());
    const std::string settings = config_text();
    const Json record = engine().config();
    for (const auto& [path, folder] : cases) {
      Json r = list(path, "name");
      EXPECT_EQ(reply_json_text(r), reply_json_text(Json{{"error", "Klasör bulunamadı"},
                                                         {"folder", folder},
                                                         {"images", Json::array()},
                                                         {"subdirs", Json::array()}}))
          << path;
      EXPECT_EQ(engine().current_folder(), work.str()) << path;
    }
    EXPECT_EQ(engine().config(), record);
    EXPECT_EQ(config_text(), settings);
  }
  // False where the host cannot make links: the test then skips itself.
  [[nodiscard]] bool link(const std::string& target, const std::string& relative) const {
    return testing::make_symlink(fs_path(target), work.path() / fs_path(relative));
  }
};

TEST_F(FolderListing, KeepsImagesAndVisibleFoldersByTheirRules) {
  work.write("a.JPG", "abc");
  work.write(".beach.JPG", "12345");  // "." and "$" filter folders only
  work.write("$scan.png", "1");
  work.write("x.Jpeg", "12");
  for (const char* other :
       {".jpg", "photo.", "notes.txt", "noext", "archive.tar.gz", "a.jpg.bak"}) {
    work.write(other, "zz");
  }
  for (const char* folder : {"Sub", ".cache", "$Recycle.Bin", "holiday.jpg"}) work.mkdir(folder);

  Json r = list(work.str(), "name");
  EXPECT_EQ(keys(r), (Names{"folder", "parentFolder", "images", "subdirs", "totalImages",
                            "totalSubdirs", "totalSizeFormatted"}));
  EXPECT_EQ(r["folder"], work.str());
  EXPECT_EQ(r["parentFolder"], work.path().parent_path().string());
  EXPECT_EQ(names(r["images"]), (Names{"$scan.png", ".beach.JPG", "a.JPG", "x.Jpeg"}));
  EXPECT_EQ(names(r["subdirs"]), (Names{"holiday.jpg", "Sub"}));
  EXPECT_EQ(r["totalImages"], 4);
  EXPECT_EQ(r["totalSubdirs"], 2);
  EXPECT_EQ(r["totalSizeFormatted"], "11 B");

  const Json& image = r["images"][2];
  EXPECT_EQ(keys(image),
            (Names{"path", "name", "size", "sizeFormatted", "modified", "modifiedFormatted"}));
  EXPECT_EQ(image["path"], work.sub("a.JPG"));
  EXPECT_EQ(image["size"], 3);
  EXPECT_EQ(image["sizeFormatted"], "3 B");
  EXPECT_EQ(r["subdirs"][1], (Json{{"name", "Sub"}, {"path", work.sub("Sub")}}));
}

// A link counts as what it leads to, under its own name and path; one that
// leads nowhere or cannot be examined is passed over.
TEST_F(FolderListing, ALinkCountsAsWhatItLeadsTo) {
  work.write("a.JPG", "abc");
  work.mkdir("Sub");
  if (!link(work.sub("Sub"), "linked"))
    GTEST_SKIP() << testing::kNoLinksHere;  // a link to a folder is a folder
  if (!link(work.sub("Sub"), "dirlink.gif"))
    GTEST_SKIP() << testing::kNoLinksHere;  // ... whatever its name says
  if (!link(work.sub("a.JPG"), "shortcut.png"))
    GTEST_SKIP() << testing::kNoLinksHere;  // a link to an image is an image
  if (!link(work.sub("missing"), "broken.jpg"))
    GTEST_SKIP() << testing::kNoLinksHere;  // leads nowhere: passed over
  if (!link(work.sub("loop.jpg"), "loop.jpg"))
    GTEST_SKIP() << testing::kNoLinksHere;  // cannot be examined: passed over

  Json r = list(work.str(), "name");
  EXPECT_EQ(names(r["images"]), (Names{"a.JPG", "shortcut.png"}));
  EXPECT_EQ(names(r["subdirs"]), (Names{"dirlink.gif", "linked", "Sub"}));
  EXPECT_EQ(r["totalImages"], 2);
  EXPECT_EQ(r["totalSubdirs"], 3);
  EXPECT_EQ(r["totalSizeFormatted"], "6 B");

  const Json& shortcut = r["images"][1];
  EXPECT_EQ(keys(shortcut),
            (Names{"path", "name", "size", "sizeFormatted", "modified", "modifiedFormatted"}));
  EXPECT_EQ(shortcut["path"], work.sub("shortcut.png"));  // the link's own path, not its target's
  EXPECT_EQ(shortcut["size"], 3);                         // the target's size
  EXPECT_EQ(shortcut["sizeFormatted"], "3 B");
  EXPECT_EQ(r["subdirs"][1], (Json{{"name", "linked"}, {"path", work.sub("linked")}}));
}

TEST_F(FolderListing, OrdersByNameSizeOrDateAndStoresTheOrderItGave) {
  struct File {
    const char* name;
    int size;
    std::int64_t mtime;
  } files[] = {
      {"zambak.jpg", 40, 1000}, {"Çiçek.jpg", 10, 6000}, {"İnci.jpg", 60, 3000},
      {"ipek.jpg", 20, 5000},   {"Armut.png", 50, 2000}, {"ılgın.jpg", 30, 4000},
  };
  for (const File& f : files) {
    set_modified_time(work.write(f.name, std::string(f.size, 'x')), f.mtime);
  }
  // ç and ı come after every ASCII letter; İ lowers to i + U+0307, so it
  // stands among the i names, after "ip" since U+0307 is above "p".
  const Names by_name{"Armut.png", "ipek.jpg", "İnci.jpg", "zambak.jpg", "Çiçek.jpg", "ılgın.jpg"};
  const Names by_size{"İnci.jpg", "Armut.png", "zambak.jpg", "ılgın.jpg", "ipek.jpg", "Çiçek.jpg"};
  const Names by_date{"Çiçek.jpg", "ipek.jpg", "ılgın.jpg", "İnci.jpg", "Armut.png", "zambak.jpg"};
  // A value the program does not know lists by date and is kept as "date".
  const struct {
    Json sort;
    Names expected;
    std::string stored;
  } cases[] = {
      {"name", by_name, "name"},
      {"size", by_size, "size"},
      {"date", by_date, "date"},
      {"Name", by_date, "date"},
      {"SIZE", by_date, "date"},
      {"", by_date, "date"},
      {5, by_date, "date"},
      {nullptr, by_date, "date"},
      {Json{{"sort", "name"}}, by_date, "date"},
  };
  for (const auto& c : cases) {
    Json r = list(work.str(), c.sort);
    EXPECT_EQ(names(r["images"]), c.expected) << c.sort;
    EXPECT_EQ(engine().config().at("sort_by"), c.stored) << c.sort;
    EXPECT_EQ(Json::parse(config_text())["sort_by"], c.stored) << c.sort;
  }
}

TEST_F(FolderListing, AHugeSortValueLeavesTheSettingsSmall) {
  // About 1 MiB of arrays nested 62 deep: as received, the settings form
  // (two spaces a level, a line each) would make it tens of megabytes that
  // every start reads.
  Json deep = Json::array();
  for (int level = 0; level < 61; ++level) deep = Json::array({deep});
  Json sort = Json::array();
  const std::size_t each = deep.dump().size() + 1;  // and its comma
  for (std::size_t size = 2; size < (1u << 20); size += each) sort.push_back(deep);
  list(work.str(), sort);
  EXPECT_EQ(engine().config().at("sort_by"), "date");
  EXPECT_LT(config_text().size(), 1024u) << "the settings file holds the sort value's text";
}

// Every spelling of `word` in upper and lower case: 2^n names that are all
// equal once lower-cased, enough that an unstable sort would show.
Names case_variants(const std::string& word) {
  Names out;
  for (unsigned mask = 0; mask < (1u << word.size()); ++mask) {
    std::string v = word;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (mask & (1u << i)) v[i] = static_cast<char>(v[i] - 'a' + 'A');
    }
    out.push_back(v);
  }
  return out;
}

TEST_F(FolderListing, EqualKeysKeepTheOrderTheFolderListsThem) {
  if (platform.style() == PathStyle::windows) {
    GTEST_SKIP() << "names that differ in letter case alone are one file on Windows";
  }
  // Names equal once lower-cased in two groups; sizes and times all alike.
  for (const std::string& stem : case_variants("foto")) {
    set_modified_time(work.write(stem + ".jpg", "same"), 1700000000, 500);
    set_modified_time(work.write("kedi-" + stem + ".png", "same"), 1700000000, 500);
  }
  const Names listed = walk_order(work.str());
  ASSERT_EQ(listed.size(), 32u);
  Names by_name;
  std::copy_if(listed.begin(), listed.end(), std::back_inserter(by_name),
               [](const std::string& n) { return n[0] != 'k'; });
  std::copy_if(listed.begin(), listed.end(), std::back_inserter(by_name),
               [](const std::string& n) { return n[0] == 'k'; });

  EXPECT_EQ(names(list(work.str(), "name")["images"]), by_name);
  EXPECT_EQ(names(list(work.str(), "size")["images"]), listed);
  EXPECT_EQ(names(list(work.str(), "date")["images"]), listed);

  // Subfolders alike, whatever the image order.
  TempDir other;
  other.mkdir("Armut");
  for (const std::string& name : case_variants("dosya")) other.mkdir(name);
  Names folders{"Armut"};
  for (const std::string& n : walk_order(other.str())) {
    if (n != "Armut") folders.push_back(n);
  }
  EXPECT_EQ(names(list(other.str(), "size")["subdirs"]), folders);
}

TEST_F(FolderListing, ResolvesThePathBeforeListing) {
  const std::string sub = work.mkdir("sub");
  work.write("sub/inner/p.png", "x");
  const std::string photo = work.write("photo.jpg", "x");
  const struct {
    std::string path, folder;
  } cases[] = {
      {"", work.str()},  // the process's current folder
      {".", work.str()},
      {"sub", sub},  // relative to the current folder
      {"sub/../sub/./", sub},
      {work.str() + "//sub///", sub},
      {photo, work.str()},  // a file: the folder that holds it
      {"sub/inner/p.png", work.sub("sub/inner")},
  };
  for (const auto& c : cases) {
    Json r = list(c.path);
    EXPECT_FALSE(r.contains("error")) << c.path << ": " << r["error"];
    EXPECT_EQ(r["folder"], c.folder) << c.path;
    EXPECT_EQ(engine().current_folder(), c.folder) << c.path;
    EXPECT_EQ(engine().config().at("last_folder"), c.folder) << c.path;
  }
}

TEST_F(FolderListing, LinksOnThePathAreReplacedByTheirTargets) {
  const std::string sub = work.mkdir("sub");
  const std::string real = work.mkdir("real");
  work.mkdir("real/inner");
  if (!link(real, "alias")) GTEST_SKIP() << testing::kNoLinksHere;
  const std::string photo = work.write("photo.jpg", "x");
  if (!link(photo, "photo-link.jpg")) GTEST_SKIP() << testing::kNoLinksHere;
  const struct {
    std::string path, folder;
  } cases[] = {
      {"photo-link.jpg", work.str()},  // a link to a file: the folder that holds it
      {work.sub("alias"), real},       // links replaced by their targets
      {"alias/inner", work.sub("real/inner")},
      {"alias/../sub", sub},  // ".." goes by the text, before links
  };
  for (const auto& c : cases) {
    Json r = list(c.path);
    EXPECT_FALSE(r.contains("error")) << c.path << ": " << r["error"];
    EXPECT_EQ(r["folder"], c.folder) << c.path;
    EXPECT_EQ(engine().current_folder(), c.folder) << c.path;
    EXPECT_EQ(engine().config().at("last_folder"), c.folder) << c.path;
  }
}

TEST_F(FolderListing, FolderNotFoundLeavesStateAndSettingsAlone) {
  work.write("a.jpg", "x");
  expect_not_found({
      {"nope", work.sub("nope")},
      {work.sub("nope/deeper/"), work.sub("nope/deeper")},
      {work.sub("a.jpg/x"), work.sub("a.jpg/x")},  // a file on the way
  });
}

TEST_F(FolderListing, ALinkThatLeadsNowhereIsAFolderNotFound) {
  work.write("a.jpg", "x");
  if (!link(work.sub("nowhere"), "broken")) GTEST_SKIP() << testing::kNoLinksHere;
  expect_not_found({
      {"broken", work.sub("broken")},
      {"alias-to-nothing/../broken/x", work.sub("broken/x")},
  });
}

TEST_F(FolderListing, AListingThatBreaksOffGivesItsTextAndKeepsTheSettings) {
  const std::string first = work.mkdir("first");
  const std::string second = work.mkdir("second");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d"})
    work.write(std::string("second/") + name, "x");
  list(first);
  const std::string settings = config_text();

  for (std::size_t after : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
    platform.failing_listings[second] = {after, "Permission denied: '" + second + "'"};
    Json r = list(second, "size");
    EXPECT_EQ(reply_json_text(r),
              reply_json_text(Json{{"error", "Permission denied: '" + second + "'"},
                                   {"folder", second},
                                   {"images", Json::array()},
                                   {"subdirs", Json::array()}}))
        << after;
    EXPECT_EQ(engine().current_folder(), second);  // the folder was found
    EXPECT_EQ(engine().config().at("last_folder"), first);
    EXPECT_EQ(engine().config().at("sort_by"), "date");
    EXPECT_EQ(config_text(), settings);
  }
}

TEST_F(FolderListing, AnEntryThatCannotBeExaminedIsLeftOutAlone) {
  for (const char* name : {"a.jpg", "unreadable.png", "far-future.gif", "z.webp"})
    work.write(name, "xy");
  work.mkdir("kept");
  // Listed as a link, so the listing asks what it leads to, and the asking fails.
  platform.listed_as[work.mkdir("hidden-by-failure")] = EntryType::link;
  platform.failing_metadata[work.sub("unreadable.png")] = "Input/output error";
  platform.failing_metadata[work.sub("hidden-by-failure")] = "Input/output error";
  // A time the host cannot turn into a local date.
  platform.metadata_overrides[work.sub("far-future.gif")] = {
      FileKind::regular, 2, std::numeric_limits<std::int64_t>::max(), 0};

  Json r = list(work.str(), "name");
  EXPECT_EQ(names(r["images"]), (Names{"a.jpg", "z.webp"}));
  EXPECT_EQ(names(r["subdirs"]), (Names{"kept"}));
  EXPECT_EQ(r["totalImages"], 2);
  EXPECT_EQ(r["totalSizeFormatted"], "4 B");
  EXPECT_EQ(engine().config().at("last_folder"), work.str());
}

TEST_F(FolderListing, FailuresOutsideTheWalkReachTheService) {
  const std::string folder = work.mkdir("f");
  // Where the host cannot make links, the loop's case alone is left out.
  const bool loop = testing::make_symlink(work.path() / "loop2", work.path() / "loop1") &&
                    testing::make_symlink(work.path() / "loop1", work.path() / "loop2");
  list(work.str());
  const std::string settings = config_text();

  for (const Json& not_text :
       {Json(5), Json(nullptr), Json::array({"/"}), Json{{"p", "/"}}, Json(true)}) {
    EXPECT_ANY_THROW(list(not_text)) << not_text;
  }
  EXPECT_THROW(list(std::string("a\0b", 3)), PlatformError);
  if (loop) {
    EXPECT_THROW(list(work.sub("loop1/x")), PlatformError);
  }
  platform.failing_metadata[folder] = "Input/output error: '" + folder + "'";
  EXPECT_THROW(list(folder), PlatformError);

  EXPECT_EQ(engine().current_folder(), work.str());
  EXPECT_EQ(config_text(), settings);
}

TEST_F(FolderListing, SettingsFileAfterASuccessfulListing) {
  const std::string folder = work.mkdir("Ağaç ve Çiçek");
  Json r = list(folder, "name");
  EXPECT_EQ(r["images"], Json::array());
  EXPECT_EQ(r["subdirs"], Json::array());
  EXPECT_EQ(r["totalImages"], 0);
  EXPECT_EQ(r["totalSubdirs"], 0);
  EXPECT_EQ(r["totalSizeFormatted"], "0 B");
  // No file before: the default record, the two keys updated in place.
  EXPECT_EQ(config_text(), "{\r\n  \"last_folder\": " + settings_text(folder) +
                               ",\r\n  \"last_file\": \"\",\r\n  \"sort_by\": \"name\",\r\n"
                               "  \"thumb_size\": 180\r\n}");

  // Missing keys are added at the end, last_folder first; unknown ones stay.
  program.write("config.json", R"({"zoom": 2, "sort_by": "size"})");
  engine_reset();
  list(folder, "name");
  EXPECT_EQ(config_text(),
            "{\r\n  \"zoom\": 2,\r\n  \"sort_by\": \"name\",\r\n  \"last_folder\": " +
                settings_text(folder) + "\r\n}");
  program.write("config.json", "{}");
  engine_reset();
  list(folder);
  EXPECT_EQ(config_text(), "{\r\n  \"last_folder\": " + settings_text(folder) +
                               ",\r\n  \"sort_by\": \"date\"\r\n}");
}

TEST_F(FolderListing, ASettingsFileThatCannotBeWrittenDoesNotChangeTheReply) {
  work.write("a.jpg", "x");
  program.mkdir("config.json/in-the-way");  // a folder where the file should be
  Json r = list(work.str());
  EXPECT_EQ(names(r["images"]), (Names{"a.jpg"}));
  EXPECT_EQ(engine().config().at("last_folder"), work.str());
  EXPECT_TRUE(fs::is_directory(program.path() / "config.json"));
}

TEST_F(FolderListing, RootListsWithoutParentAndWithOneSeparator) {
  // "/", or the root of the drive the temporary folders are on ("C:\\").
  const std::string root = utf8_text(work.path().root_path());
  Json r = list(root);
  ASSERT_FALSE(r.contains("error")) << r["error"];
  EXPECT_EQ(r["folder"], root);
  EXPECT_EQ(r["parentFolder"], "");
  EXPECT_FALSE(r["subdirs"].empty());
  for (const char* list_key : {"subdirs", "images"}) {
    for (const Json& e : r[list_key]) EXPECT_EQ(e["path"], root + e["name"].get<std::string>());
  }
  // One level down the parent is the root itself.
  const fs::path top = work.path().root_path() / *work.path().relative_path().begin();
  EXPECT_EQ(list(utf8_text(top))["parentFolder"], root);
}

TEST_F(FolderListing, TimesAreLocalAndCarryTheirFraction) {
  if (platform.style() == PathStyle::windows) {
    GTEST_SKIP() << "Windows takes the zone from its settings, not TZ, and its C library sets "
                    "whole seconds only";
  }
  testing::ScopedTimeZone istanbul("<+03>-3");
  // 2024-12-31 20:59:30.25 UTC is 23:59 in Istanbul.
  set_modified_time(work.write("a.jpg", std::string(1536, 'x')), 1735678770, 250000000);
  set_modified_time(work.write("b.jpg", "x"), 1735678800);  // 00:00 on New Year's Day
  set_modified_time(work.write("c.jpg", "x"), 1700000000, 123456789);
  set_modified_time(work.write("d.jpg", "x"), -86400);  // before 1970

  Json r = list(work.str(), "name");
  ASSERT_EQ(r["images"].size(), 4u);
  const Json& a = r["images"][0];
  EXPECT_EQ(a["sizeFormatted"], "1.5 KB");
  EXPECT_EQ(a["modifiedFormatted"], "31.12.2024 23:59");
  const std::string text = reply_json_text(r);
  EXPECT_NE(text.find("\"modified\": 1735678770.25,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"modified\": 1735678800.0,"), std::string::npos) << text;
  EXPECT_EQ(r["images"][1]["modifiedFormatted"], "01.01.2025 00:00");
  EXPECT_NEAR(r["images"][2]["modified"].get<double>(), 1700000000.123456789, 1e-6);
  EXPECT_EQ(r["images"][3]["modifiedFormatted"], "31.12.1969 03:00");
  EXPECT_EQ(r["totalSizeFormatted"], "1.5 KB");
}

TEST_F(FolderListing, TheProcessLocaleChangesNeitherCaseNorDecimalMark) {
  testing::ScopedLocale turkish("tr_TR.UTF-8");
  if (!turkish.available()) GTEST_SKIP() << "the tr_TR.UTF-8 locale is not installed";
  work.write("PHOTO.GIF", std::string(1536, 'x'));
  work.write("SCAN.TIF", "x");
  work.write("IRMAK.JPG", "x");
  work.write("ısı.png", "x");
  Json r = list(work.str(), "name");
  // Under Turkish rules "I" would lower to "ı" and sort after every ASCII name.
  EXPECT_EQ(names(r["images"]), (Names{"IRMAK.JPG", "PHOTO.GIF", "SCAN.TIF", "ısı.png"}));
  EXPECT_EQ(r["images"][1]["sizeFormatted"], "1.5 KB");
}

}  // namespace
}  // namespace mirval
