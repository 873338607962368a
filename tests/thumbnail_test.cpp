// The thumbnail route over loopback HTTP, its worker pool and the shared
// thumbnail cache; every test with a cache folder of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <vips/vips8>

#include "imaging/image_library.h"
#include "platform/shared_thumbnail_name.h"
#include "platform/temporary_name.h"
#include "support/bombs.h"
#include "support/fake_platform.h"
#include "support/http_client.h"
#include "support/served_app.h"
#include "support/temp_dir.h"
#include "thumbnails/thumbnail_cache.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::fs_path;
using testing::RawReply;
using testing::ServedApp;
using testing::TempDir;
using testing::url_encode;

std::string sample(const std::string& name) { return std::string(MIRVAL_SAMPLES_DIR) + "/" + name; }

#define SKIP_WITHOUT(name)       \
  if (!fs::exists(sample(name))) \
  GTEST_SKIP() << "sample " << name << " is absent (" << MIRVAL_SAMPLES_DIR << ")"

struct Picture {
  int width = 0, height = 0, bands = 0;
  bool alpha = false;
  VipsInterpretation interpretation = VIPS_INTERPRETATION_ERROR;
  VipsBandFormat format = VIPS_FORMAT_NOTSET;
  std::string loader;
  bool has_exif = false;
  vips::VImage image;
};

Picture decode(const std::string& bytes) {
  Picture p;
  p.image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "").copy_memory();
  p.width = p.image.width();
  p.height = p.image.height();
  p.bands = p.image.bands();
  p.alpha = p.image.has_alpha();
  p.interpretation = p.image.interpretation();
  p.format = p.image.format();
  p.loader = p.image.get_string("vips-loader");
  p.has_exif = p.image.get_typeof("exif-data") != 0;
  return p;
}

// The mean difference of two pictures of the same size, 0 to 255.
double difference(const Picture& a, const Picture& b) {
  return (a.image.extract_band(0, vips::VImage::option()->set("n", 3)).cast(VIPS_FORMAT_FLOAT) -
          b.image.extract_band(0, vips::VImage::option()->set("n", 3)).cast(VIPS_FORMAT_FLOAT))
      .abs()
      .avg();
}

class Thumbnails : public ::testing::Test {
 protected:
  Thumbnails() {
    platform.program_dir = program.str();
    platform.cwd = files.str();
    platform.env["XDG_CACHE_HOME"] = cache.str();
    platform.real_removals_under = cache.str();
  }
  ServedApp& app() {
    if (!served) served = std::make_unique<ServedApp>(platform, program.str());
    return *served;
  }
  RawReply thumbnail(const std::string& path, const std::string& size = "",
                     const std::string& headers = "") {
    std::string target = "/thumbnail?path=" + url_encode(path);
    if (!size.empty()) target += "&size=" + size;
    return app().server.request("GET", target, "", "", headers);
  }
  std::string entry(const std::string& path, int standard) {
    return app().thumbnails.cache().entry_path(path, standard);
  }

  TempDir program, files, cache;
  FakePlatform platform;
  std::unique_ptr<ServedApp> served;
};

TEST_F(Thumbnails, OrientationTagsComeOutUprightWithNoTagOfTheirOwn) {
  SKIP_WITHOUT("jpeg_canon_sx60_orient6.jpg");
  struct Case {
    std::string name, size;
    int width, height;
  } cases[] = {
      {"jpeg_canon_sx60_orient6.jpg", "256", 192, 256},      // stored 2048 x 1536
      {"jpeg_nikon_d70_orient6_small.jpg", "128", 78, 128},  // stored 150 x 91
      {"jpeg_orientation5_transpose.jpg", "256", 256, 192},  // stored 450 x 600
      {"jpeg_canon_sx60_orient6.jpg", "1200", 900, 1200},    // a viewer rendition, JPEG
  };
  for (const auto& c : cases) {
    RawReply r = thumbnail(sample(c.name), c.size);
    ASSERT_EQ(r.status, 200) << c.name;
    Picture p = decode(r.body);
    EXPECT_EQ(p.width, c.width) << c.name << " at " << c.size;
    EXPECT_EQ(p.height, c.height) << c.name << " at " << c.size;
    EXPECT_FALSE(p.has_exif) << c.name << ": the picture is upright, a tag would turn it again";
  }
  // WebP carries its tag in an EXIF chunk that browsers ignore: the
  // thumbnail is its only upright form. The same picture stored upright
  // is the reference.
  Picture turned = decode(thumbnail(sample("webp_exif_orientation6.webp"), "128").body);
  Picture upright = decode(thumbnail(sample("webp_lossy_vp8.webp"), "128").body);
  Picture as_stored = decode(thumbnail(sample("webp_lossy_vp8.webp"), "128").body);
  as_stored.image = as_stored.image.rot90();
  EXPECT_LT(difference(turned, upright), 12.0);
  EXPECT_GT(difference(turned, as_stored), 30.0);
  // A PNG with the same tag in its eXIf chunk, the pixels as stored.
  const std::string png = files.sub("turned.png");
  vips::VImage::new_from_file(sample("webp_exif_orientation6.webp").c_str())
      .write_to_file(png.c_str());
  ASSERT_EQ(vips::VImage::new_from_file(png.c_str()).get_int("orientation"), 6);
  EXPECT_LT(difference(decode(thumbnail(png, "128").body), upright), 12.0);
}

TEST_F(Thumbnails, BrowserReadyFormsFromAlphaCmykSixteenBitTiffAndPreviews) {
  SKIP_WITHOUT("png_palette_trns.png");
  struct Case {
    std::string name, size, type;
    int bands;
    bool alpha;
    int longest;
  } cases[] = {
      // Above 1024: JPEG where opaque, PNG where there is alpha.
      {"png_palette_trns.png", "2048", "image/png", 4, true, 162},
      {"jpeg_olympus_ep3_12mp.jpg", "2048", "image/jpeg", 3, false, 2048},
      {"gif_animated_42frames.gif", "128", "image/png", 4, true, 128},  // first frame
      {"jpeg_cmyk_adobe_ycck.jpg", "256", "image/png", 3, false, 100},  // CMYK to sRGB
      {"tiff_16bit_rgb_deflate.tiff", "256", "image/png", 3, false, 100},
      {"tif_16bit_gray_bigendian.tif", "256", "image/png", 1, false, 64},
      // The TIFF section of an EPS file, which no browser shows as such.
      {"eps_dos_tiff_photoshop23.eps", "256", "image/png", 1, false, 72},
      // A DWG's embedded PNG (256 x 94) and headerless bitmap (184 x 66), scaled.
      {"dwg_AC1027_r2013_png.dwg", "128", "image/png", 3, false, 128},
      {"dwg_AC1014_r14_dib.dwg", "128", "image/png", 3, false, 128},
      {"bmp_pal8.bmp", "64", "image/png", 3, false, 64},
      // An icon of 16, 32 and 48 px is made from its largest image.
      {"ico_3sizes_dib.ico", "256", "image/png", 4, true, 48},
  };
  for (const auto& c : cases) {
    if (!fs::exists(sample(c.name))) continue;
    RawReply r = thumbnail(sample(c.name), c.size);
    ASSERT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.headers["content-type"], c.type) << c.name;
    Picture p = decode(r.body);
    EXPECT_EQ(p.bands, c.bands) << c.name;
    EXPECT_EQ(p.alpha, c.alpha) << c.name;
    EXPECT_EQ(p.format, VIPS_FORMAT_UCHAR) << c.name;
    EXPECT_TRUE(p.interpretation == VIPS_INTERPRETATION_sRGB ||
                p.interpretation == VIPS_INTERPRETATION_B_W)
        << c.name;
    EXPECT_EQ(std::max(p.width, p.height), c.longest) << c.name;
  }
  // A CMYK picture is not merely relabelled: its colours are converted.
  Picture cmyk = decode(thumbnail(sample("jpeg_cmyk_adobe_ycck.jpg"), "128").body);
  EXPECT_GT(cmyk.image.avg(), 20.0);
}

TEST_F(Thumbnails, TheCardStandsInWhereNoPictureCanBeMade) {
  SKIP_WITHOUT("dwg_AC1032_no_thumbnail.dwg");
  struct Case {
    std::string name, content, tag;
  } cases[] = {
      {"Plan.DWG", "", ">DWG<"},                        // no preview in it
      {"broken.jpg", "not a picture at all", ">JPG<"},  // unreadable raster
      {"script.png", "<svg xmlns='http://www.w3.org/2000/svg'/>",
       ">PNG<"},  // vector content never opened
  };
  for (const auto& c : cases) {
    std::string path = files.sub(c.name);
    if (c.content.empty()) {
      fs::copy_file(sample("dwg_AC1032_no_thumbnail.dwg"), path);
    } else {
      files.write(c.name, c.content);
    }
    for (int round = 0; round < 2; ++round) {  // made, then from the failure mark
      RawReply r = thumbnail(path);
      ASSERT_EQ(r.status, 200) << c.name;
      EXPECT_EQ(r.headers["content-type"], "image/svg+xml") << c.name;
      EXPECT_NE(r.body.find(c.tag), std::string::npos) << c.name;
      EXPECT_FALSE(r.headers["etag"].empty()) << c.name;
    }
    std::string mark = cache.sub("thumbnails/fail/mirval-" MIRVAL_VERSION "/" +
                                 shared_thumbnail_name(path).file_name);
    EXPECT_TRUE(fs::exists(mark)) << c.name;
  }
  EXPECT_EQ(thumbnail(files.sub("missing.jpg")).status, 404);
  EXPECT_EQ(thumbnail("").status, 404);
  // SVG goes out as stored.
  std::string svg = files.write("a.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
  RawReply r = thumbnail(svg);
  EXPECT_EQ(r.headers["content-type"], "image/svg+xml");
  EXPECT_EQ(r.body, "<svg xmlns='http://www.w3.org/2000/svg'/>");
}

TEST_F(Thumbnails, AMadeThumbnailIsTheCacheEntryAndIsAnsweredFromIt) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  std::string path = files.sub("Çiçek bahçesi.jpg");
  fs::copy_file(sample("jpeg_nikon_p6000_gps.jpg"), fs_path(path));
  RawReply made = thumbnail(path, "128");
  ASSERT_EQ(made.status, 200);
  EXPECT_EQ(made.headers["cache-control"], "no-cache");

  // The shared cache's entry: named by the URI's MD5, with its texts, private.
  SharedThumbnailName name = shared_thumbnail_name(path);
  EXPECT_NE(name.uri.find("%C3%87i%C3%A7ek%20bah%C3%A7esi.jpg"), std::string::npos) << name.uri;
  std::string stored = cache.sub("thumbnails/normal/" + name.file_name);
  ASSERT_TRUE(fs::exists(stored));
  EXPECT_EQ(testing::read_file(stored), made.body);
  auto texts = default_image_library().png_text(stored);
  ASSERT_TRUE(texts);
  EXPECT_EQ((*texts)["Thumb::URI"], name.uri);
  EXPECT_EQ((*texts)["Thumb::MTime"],
            std::to_string(platform.file_metadata(path).modified_seconds));
  EXPECT_EQ((*texts)["Thumb::Size"], std::to_string(fs::file_size(fs_path(path))));
  EXPECT_EQ(fs::status(cache.sub("thumbnails")).permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(fs::status(cache.sub("thumbnails/normal")).permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(fs::status(stored).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& e : fs::directory_iterator(cache.sub("thumbnails/normal"))) {
    EXPECT_EQ(e.path().extension(), ".png") << "left behind: " << e.path();
  }

  // Answered from the entry: the same bytes, the same tag, and 304 for it.
  RawReply again = thumbnail(path, "128");
  EXPECT_EQ(again.body, made.body);
  EXPECT_EQ(again.headers["etag"], made.headers["etag"]);
  RawReply head = app().server.request("HEAD", "/thumbnail?size=128&path=" + url_encode(path));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["etag"], made.headers["etag"]);
  EXPECT_TRUE(head.body.empty());
  RawReply unchanged = thumbnail(path, "128", "If-None-Match: " + made.headers["etag"] + "\r\n");
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_TRUE(unchanged.body.empty());

  // Between the standard sizes: scaled from the next larger entry.
  Picture between = decode(thumbnail(path, "100").body);
  EXPECT_EQ(between.width, 100);
  EXPECT_FALSE(fs::exists(cache.sub("thumbnails/large/" + name.file_name)));
  // Out-of-range and unreadable sizes.
  EXPECT_EQ(decode(thumbnail(path, "5").body).width, 64);
  EXPECT_EQ(decode(thumbnail(path, "abc").body).width, 256);
  EXPECT_EQ(decode(thumbnail(path, "99999999999").body).width, 640);  // never enlarged
  for (int standard : {512, 1024})
    EXPECT_FALSE(fs::exists(entry(path, standard))) << "above 1024 nothing is cached";
}

TEST_F(Thumbnails, AChangedFileIsMadeAnew) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  std::string path = files.sub("photo.jpg");
  fs::copy_file(sample("jpeg_nikon_p6000_gps.jpg"), fs_path(path));  // 640 x 480
  RawReply first = thumbnail(path, "256");
  EXPECT_EQ(decode(first.body).width, 256);

  // Replaced by a portrait picture in the same second: Thumb::Size tells.
  fs::path portrait = fs_path(sample("jpeg_orientation5_transpose.jpg"));
  auto when = fs::last_write_time(fs_path(path));
  fs::copy_file(portrait, fs_path(path), fs::copy_options::overwrite_existing);
  fs::last_write_time(fs_path(path), when);
  RawReply second = thumbnail(path, "256");
  EXPECT_NE(second.headers["etag"], first.headers["etag"]);
  EXPECT_EQ(decode(second.body).height, 192);
  EXPECT_EQ(thumbnail(path, "256", "If-None-Match: " + first.headers["etag"] + "\r\n").status, 200);

  // An entry another program made for an older version is stale too.
  std::string stale = entry(path, 256);
  FileMetadata old = platform.file_metadata(path);
  old.modified_seconds -= 60;
  ThumbnailOutcome other = default_image_library().thumbnail(
      sample("jpeg_nikon_p6000_gps.jpg"),
      {256, ThumbnailFormat::png, SharedThumbnailCache::entry_text(path, old)});
  ASSERT_TRUE(other.picture);
  std::ofstream(fs_path(stale), std::ios::binary | std::ios::trunc) << other.picture->bytes;
  EXPECT_EQ(decode(thumbnail(path, "256").body).height, 192);
}

TEST_F(Thumbnails, ACacheThatCannotBeWrittenStillAnswers) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  // A file where the cache folder would be: nothing can be made below it.
  platform.env["XDG_CACHE_HOME"] = files.write("not-a-folder", "x");
  std::string path = files.sub("photo.jpg");
  fs::copy_file(sample("jpeg_nikon_p6000_gps.jpg"), fs_path(path));
  for (int round = 0; round < 2; ++round) {
    RawReply r = thumbnail(path, "128");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(decode(r.body).width, 128);
  }
  // No cache folder named at all: the same.
  platform.env.erase("XDG_CACHE_HOME");
  served.reset();
  EXPECT_EQ(decode(thumbnail(path, "128").body).width, 128);
}

// The real library behind a gate that the test opens, recording the order
// in which pictures were begun.
class GatedThumbnailer : public Thumbnailer {
 public:
  // Asked, for each picture begun, whether its failure mark stands then.
  std::function<bool(const std::string& path)> marked;

  ThumbnailOutcome thumbnail(const std::string& path, const ThumbnailSpec& wanted) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (marked) marked_while_decoded_.push_back(marked(path));
      begun_.push_back(fs::path(path).filename().string());
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
    }
    return default_image_library().thumbnail(path, wanted);
  }
  ThumbnailOutcome thumbnail_of_bytes(const std::string& bytes,
                                      const ThumbnailSpec& wanted) override {
    return default_image_library().thumbnail_of_bytes(bytes, wanted);
  }
  std::optional<std::map<std::string, std::string>> png_text(const std::string& path) override {
    return default_image_library().png_text(path);
  }
  std::optional<std::string> blank_png(
      const std::vector<std::pair<std::string, std::string>>& text) override {
    return default_image_library().blank_png(text);
  }
  void use_one_thread_per_picture() override {}

  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait_begun(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return begun_.size() >= n; });
  }
  std::vector<std::string> begun() {
    std::lock_guard<std::mutex> lock(mutex_);
    return begun_;
  }
  std::vector<bool> marked_while_decoded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return marked_while_decoded_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  std::vector<std::string> begun_;
  std::vector<bool> marked_while_decoded_;
};

class BusyPool : public Thumbnails {
 protected:
  void serve(std::chrono::milliseconds answer_within) {
    ThumbnailOptions options = testing::test_thumbnail_options(platform);
    options.workers = 1;
    options.answer_within = answer_within;
    served = std::make_unique<ServedApp>(platform, program.str(), gate, options);
  }
  // A folder of `n` copies of a small photo, listed so the pool makes them.
  void list_folder_of(int n, const std::function<void()>& before_listing = {}) {
    for (int i = 0; i < n; ++i) {
      char name[24];  // room for any int
      std::snprintf(name, sizeof name, "p%03d.jpg", i);
      fs::copy_file(sample("jpeg_nikon_p6000_gps.jpg"), files.path() / name);
    }
    if (before_listing) before_listing();
    RawReply listing = app().server.request(
        "GET", "/api/load-folder?path=" + url_encode(files.str()) + "&sort=name");
    ASSERT_EQ(listing.status, 200);
    gate.wait_begun(1);  // the one worker holds the first picture
  }
  // The service goes before the gate its workers call.
  void TearDown() override {
    gate.open();
    served.reset();
  }

  GatedThumbnailer gate;
};

TEST_F(BusyPool, ARequestJumpsTheQueueAndTheServerGoesOnMeanwhile) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  serve(std::chrono::milliseconds(20000));
  list_folder_of(40);
  EXPECT_EQ(app().thumbnails.jobs().queued(), 39u);

  const std::string last = files.sub("p039.jpg");
  auto waiting = std::async(std::launch::async, [&] { return thumbnail(last, "256"); });
  for (int i = 0; i < 500; ++i) {
    auto front = app().thumbnails.jobs().queue_front(1);
    if (!front.empty() && front[0].first == last) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(app().thumbnails.jobs().queue_front(1).at(0), std::make_pair(last, 256));
  // The server is not held by the pending picture.
  EXPECT_EQ(app().server.request("GET", "/api/initial-folder").status, 200);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  gate.open();
  RawReply r = waiting.get();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "image/png");
  ASSERT_GE(gate.begun().size(), 2u);
  EXPECT_EQ(gate.begun()[0], "p000.jpg");
  EXPECT_EQ(gate.begun()[1], "p039.jpg");

  // The rest of the listing is made ahead into the cache.
  app().thumbnails.jobs().wait_idle();
  EXPECT_TRUE(fs::exists(entry(files.sub("p017.jpg"), 256)));
}

TEST_F(BusyPool, ALateJobIsAnsweredWithTheCardAndStillFinishedForTheCache) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  serve(std::chrono::milliseconds(300));
  list_folder_of(3);
  RawReply r = thumbnail(files.sub("p002.jpg"), "256");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "image/svg+xml");
  EXPECT_EQ(r.headers["cache-control"], "no-store");  // never kept in place of the picture
  EXPECT_TRUE(r.headers["etag"].empty());

  // A newer listing replaces the queue but keeps what a request awaits.
  gate.open();
  app().thumbnails.jobs().wait_idle();
  EXPECT_TRUE(fs::exists(entry(files.sub("p002.jpg"), 256)));
  EXPECT_EQ(thumbnail(files.sub("p002.jpg"), "256").headers["content-type"], "image/png");
}

TEST_F(BusyPool, StoppingFinishesThePictureInHandAndDropsTheQueue) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  serve(std::chrono::milliseconds(5000));
  list_folder_of(20);
  // What a crash left: an old temporary of ours; and another program's.
  const std::string stale = cache.write("thumbnails/large/.0123.mirval-tmp-abcdef.png", "half");
  fs::last_write_time(fs_path(stale), fs::file_time_type::clock::now() - std::chrono::hours(2));
  const std::string others = cache.write("thumbnails/large/other-program.tmp", "theirs");
  fs::last_write_time(fs_path(others), fs::file_time_type::clock::now() - std::chrono::hours(2));
  auto stopping = std::async(std::launch::async, [&] { app().thumbnails.stop(); });
  EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "stop() must wait for the picture being made";
  gate.open();
  stopping.get();
  EXPECT_EQ(gate.begun().size(), 1u);
  EXPECT_EQ(app().thumbnails.jobs().queued(), 0u);
  // The one picture in hand is whole in the cache, and nothing half-written
  // is left beside it.
  EXPECT_TRUE(fs::exists(entry(files.sub("p000.jpg"), 256)));
  EXPECT_FALSE(fs::exists(fs_path(stale)));
  EXPECT_TRUE(fs::exists(fs_path(others)));
  for (const auto& e : fs::recursive_directory_iterator(cache.path())) {
    EXPECT_FALSE(is_temporary_name(e.path().filename().string())) << e.path();
  }
  // A request after the stop (the program is ending) gets the card, not a hang.
  RawReply late = thumbnail(files.sub("p005.jpg"), "256");
  EXPECT_EQ(late.headers["content-type"], "image/svg+xml");
  EXPECT_EQ(late.headers["cache-control"], "no-store");
}

TEST_F(BusyPool, AFileRewrittenWhileItsThumbnailIsMadeLeavesNoEntry) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  serve(std::chrono::milliseconds(5000));
  list_folder_of(1);  // the worker is reading p000.jpg
  // Rewritten by a rename, as an edit does, in the same second and at the
  // same size: Thumb::MTime and Thumb::Size could not tell.
  const fs::path file = files.path() / "p000.jpg";
  const auto when = fs::last_write_time(file);
  fs::copy_file(file, files.path() / "p000.new");
  fs::rename(files.path() / "p000.new", file);
  fs::last_write_time(file, when);
  gate.open();
  app().thumbnails.jobs().wait_idle();
  EXPECT_FALSE(fs::exists(entry(files.sub("p000.jpg"), 256)));
}

// A picture's failure mark stands while it is decoded, so that a decoding
// that ends the process leaves it behind, and goes once the picture is made.
TEST_F(BusyPool, TheFailureMarkStandsWhileAPictureIsDecodedAndGoesOnceItIsMade) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  gate.marked = [this](const std::string& path) {
    return app().thumbnails.cache().failed(path, platform.file_metadata(path));
  };
  serve(std::chrono::milliseconds(5000));
  list_folder_of(1);
  const std::string file = files.sub("p000.jpg");
  const FileMetadata metadata = platform.file_metadata(file);
  // Meanwhile the mark does not pass for a failure.
  EXPECT_FALSE(app().thumbnails.answer_now(file, metadata, 256));
  gate.open();
  app().thumbnails.jobs().wait_idle();
  EXPECT_EQ(gate.marked_while_decoded(), std::vector<bool>{true});
  EXPECT_FALSE(app().thumbnails.cache().failed(file, metadata));
  EXPECT_TRUE(fs::exists(entry(file, 256)));
}

// What a worker that ended the process left: the mark. The pool of the
// next start does not try that picture again, and the page gets the card.
TEST_F(BusyPool, APictureWhoseDecodingEndedTheProcessIsNotTriedAgain) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  serve(std::chrono::milliseconds(5000));
  const std::string killer = files.sub("p000.jpg");
  list_folder_of(3, [&] {
    ASSERT_TRUE(app().thumbnails.cache().store_failure(killer, platform.file_metadata(killer)));
  });
  gate.open();
  app().thumbnails.jobs().wait_idle();
  EXPECT_EQ(gate.begun(), (std::vector<std::string>{"p001.jpg", "p002.jpg"}));
  EXPECT_EQ(app().thumbnails.make(killer, 256).kind, ThumbnailAnswer::unreadable);
  RawReply r = thumbnail(killer, "256");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "image/svg+xml");
  EXPECT_FALSE(r.headers["etag"].empty());  // this version's answer
  EXPECT_EQ(gate.begun().size(), 2u);
}

// A picture that needs more than the workers' whole budget is refused at
// once rather than waiting for ever: unreadable, with the library's reason,
// and the card for the page; pictures that fit are made beside it.
TEST_F(Thumbnails, APictureLargerThanTheWholeBudgetIsRefusedAndAnsweredWithTheCard) {
  ThumbnailOptions options = testing::test_thumbnail_options(platform);
  options.decoding_budget = 16 << 20;
  served = std::make_unique<ServedApp>(platform, program.str(), default_image_library(), options);
  // 4000 x 4000: a frame buffer of 61 MiB.
  const std::string large = files.write("large.gif", testing::gif_declaring(4000, 4000));
  const std::string small = files.write("small.gif", testing::gif_declaring(400, 400));
  const ThumbnailAnswer refused = app().thumbnails.make(large, 256);
  EXPECT_EQ(refused.kind, ThumbnailAnswer::unreadable);
  EXPECT_NE(refused.reason.find("the picture is too large: 4000 x 4000 pixels need 61 MiB"),
            std::string::npos)
      << refused.reason;
  EXPECT_EQ(app().thumbnails.budget().taken(), 0u);
  RawReply card = thumbnail(large, "256");
  EXPECT_EQ(card.headers["content-type"], "image/svg+xml");
  EXPECT_FALSE(card.headers["etag"].empty());
  EXPECT_EQ(app().thumbnails.make(small, 256).kind, ThumbnailAnswer::picture);
  EXPECT_EQ(decode(thumbnail(small, "256").body).width, 256);
}

TEST(JobQueue, ANewerListReplacesTheQueueButKeepsAwaitedJobs) {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::vector<std::string> made;
  using Key = std::pair<std::string, int>;
  JobQueue<Key, int> pool(
      [&](const Key& job) {
        std::unique_lock<std::mutex> lock(mutex);
        made.push_back(job.first);
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        return job.second;
      },
      1);
  pool.replace_queue({{"a", 128}, {"a", 256}, {"b", 128}, {"b", 256}, {"c", 128}, {"c", 256}});
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !made.empty(); });  // "a"@128 is being made
  }
  std::promise<int> awaited, joined;
  pool.await({"c", 256}, [&](const int& answer) { awaited.set_value(answer); });
  pool.await({"a", 128}, [&](const int& answer) { joined.set_value(answer); });  // the running job
  pool.replace_queue({{"x", 256}});
  EXPECT_EQ(pool.queue_front(5), (std::vector<Key>{{"c", 256}, {"x", 256}}));
  {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  EXPECT_EQ(joined.get_future().get(), 128);
  EXPECT_EQ(awaited.get_future().get(), 256);
  pool.wait_idle();
  EXPECT_EQ(made, (std::vector<std::string>{"a", "c", "x"}));
  pool.stop();
  pool.replace_queue({{"y", 128}});  // after stop: nothing runs
  EXPECT_EQ(pool.queued(), 0u);
}

}  // namespace
}  // namespace mirval

namespace mirval {
namespace {

TEST_F(Thumbnails, ATurnOrMirrorThroughTheServiceRemovesTheEntriesOfEverySize) {
  SKIP_WITHOUT("jpeg_nikon_p6000_gps.jpg");
  std::string path = files.sub("photo.jpg");
  fs::copy_file(sample("jpeg_nikon_p6000_gps.jpg"), fs_path(path));  // 640 x 480
  for (const char* size : {"128", "256", "512"})
    ASSERT_EQ(decode(thumbnail(path, size).body).height * 4, std::stoi(size) * 3);
  const std::string body = "{\"path\": \"" + path + "\", \"degrees\": 90}";
  RawReply turned = app().server.request("POST", "/api/rotate", body, "application/json");
  ASSERT_NE(turned.body.find("\"ok\""), std::string::npos) << turned.body;
  for (int size : SharedThumbnailCache::kStandardSizes)
    EXPECT_FALSE(fs::exists(entry(path, size))) << size;
  // Within the same second as the old entry: still the turned picture.
  Picture now = decode(thumbnail(path, "256").body);
  EXPECT_EQ(now.width, 192);
  EXPECT_EQ(now.height, 256);

  RawReply mirrored =
      app().server.request("POST", "/api/flip",
                           "{\"path\": \"" + path + "\", \"direction\": \"horizontal\"}",
                           "application/json");
  ASSERT_NE(mirrored.body.find("\"ok\""), std::string::npos) << mirrored.body;
  EXPECT_FALSE(fs::exists(entry(path, 256)));
}

}  // namespace
}  // namespace mirval
