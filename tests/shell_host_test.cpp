// The shell actions on this host, each run by the probe in a process of its
// own whose home, trash, settings and session bus (or none) lie in one
// temporary folder: GIO reads the home and data folders once per process
// and uses the home trash only for files on the home's own file system.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json_text.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::read_file;
using testing::TempDir;

const Json kTrashed = {{"status", "ok"}, {"message", "Geri Dönüşüm Kutusuna taşındı."}};
const Json kRemoved = {{"status", "ok"}, {"message", "Dosya silindi."}};
const Json kWallpaper = {{"status", "ok"}, {"message", "Masaüstü arka planı olarak ayarlandı!"}};

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ProbeRun {
  bool exited_zero = false;
  std::vector<std::string> lines;  // standard output
  std::string errors;              // standard error
  Json reply() const { return lines.empty() ? Json() : Json::parse(lines.front()); }
};

class ShellHost : public ::testing::Test {
 protected:
  ShellHost()
      : home(root.mkdir("home")),
        data(home + "/.local/share"),
        work(root.mkdir("work")),
        app(root.mkdir("app")),
        bin(root.mkdir("bin")) {
    env = {{"HOME", home},
           {"XDG_DATA_HOME", data},
           {"XDG_CONFIG_HOME", home + "/.config"},
           {"XDG_RUNTIME_DIR", root.mkdir("run")},    // no bus socket in it
           {"XDG_DATA_DIRS", root.mkdir("no-data")},  // no schemas but the test's own
           {"PATH", bin + ":/usr/bin:/bin"},
           {"LANG", "C"}};
    // A stand-in for the program GLib would run to autolaunch a session bus.
    fs::permissions(root.write("bin/dbus-launch",
                               "#!/bin/sh\n: > '" + root.sub("autolaunched") + "'\nexit 1\n"),
                    fs::perms::owner_all);
  }
  bool autolaunched() const { return fs::exists(root.sub("autolaunched")); }

  // Runs the probe in `cwd` with exactly `env`, behind `wrapper` (a command
  // that runs the rest, such as dbus-run-session) when one is given.
  ProbeRun probe(const std::string& action, const Json& path,
                 const std::vector<std::string>& options = {}, const std::string& wrapper = "") {
    std::string command = "cd " + quoted(cwd.empty() ? work : cwd) + " && exec env -i";
    for (const auto& [name, value] : env) command += " " + quoted(name + "=" + value);
    command += " " + wrapper + " " + quoted(MIRVAL_SHELL_PROBE) + " " + quoted(action) + " " +
               quoted(app) + " " + quoted(path.dump());
    for (const std::string& option : options) command += " " + quoted(option);
    const std::string out = root.sub("probe.out"), err = root.sub("probe.err");
    command += " >" + quoted(out) + " 2>" + quoted(err);
    ProbeRun run;
    run.exited_zero = std::system(command.c_str()) == 0;
    std::string text = read_file(out);
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      run.lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    run.errors = read_file(err);
    return run;
  }

  std::string trash_files() const { return data + "/Trash/files"; }
  std::string trash_info() const { return data + "/Trash/info"; }

  // A schema of the desktop background's id with the given keys, compiled
  // into a folder of its own that the probe's GSettings reads.
  void install_background_schema(const std::string& keys, bool with_path = true) {
    const std::string folder = root.mkdir("schemas");
    root.write("schemas/org.gnome.desktop.background.gschema.xml",
               "<schemalist>\n  <schema id=\"org.gnome.desktop.background\"" +
                   std::string(with_path ? " path=\"/org/gnome/desktop/background/\"" : "") +
                   ">\n" + keys + "  </schema>\n</schemalist>\n");
    ASSERT_EQ(std::system(("glib-compile-schemas " + quoted(folder)).c_str()), 0);
    env["GSETTINGS_SCHEMA_DIR"] = folder;
  }
  std::string settings_file() const { return home + "/.config/glib-2.0/settings/keyfile"; }

  TempDir root;
  const std::string home, data, work, app, bin;
  std::string cwd;
  std::map<std::string, std::string> env;
};

const std::string kTextKey = "    <key name=\"%\" type=\"s\"><default>''</default></key>\n";
std::string text_key(const std::string& name) {
  std::string key = kTextKey;
  key.replace(key.find('%'), 1, name);
  return key;
}

TEST_F(ShellHost, DeletingMovesTheFileIntoTheHomeTrashWithItsInfo) {
  root.write("work/photo 1.jpg", "first");
  ProbeRun run = probe("delete", "photo 1.jpg");
  ASSERT_TRUE(run.exited_zero) << run.errors;
  EXPECT_EQ(run.reply(), kTrashed);
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(fs::exists(work + "/photo 1.jpg"));
  EXPECT_EQ(names_in(trash_files()), std::vector<std::string>{"photo 1.jpg"});
  EXPECT_EQ(read_file(trash_files() + "/photo 1.jpg"), "first");
  const std::string info = read_file(trash_info() + "/photo 1.jpg.trashinfo");
  EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
  EXPECT_NE(info.find("Path=" + work + "/photo%201.jpg"), std::string::npos) << info;
  EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;

  // The same name again is a second entry beside the first.
  root.write("work/photo 1.jpg", "second");
  EXPECT_EQ(probe("delete", work + "/photo 1.jpg").reply(), kTrashed);
  const std::vector<std::string> entries = names_in(trash_files());
  ASSERT_EQ(entries.size(), 2u);
  std::multiset<std::string> contents;
  for (const std::string& name : entries) contents.insert(read_file(trash_files() + "/" + name));
  EXPECT_EQ(contents, (std::multiset<std::string>{"first", "second"}));
  EXPECT_EQ(names_in(trash_info()).size(), 2u);

  // A folder goes whole.
  root.write("work/album/a.png", "a");
  EXPECT_EQ(probe("delete", "album").reply(), kTrashed);
  EXPECT_FALSE(fs::exists(work + "/album"));
  EXPECT_EQ(read_file(trash_files() + "/album/a.png"), "a");
}

TEST_F(ShellHost, TheFoldersInUseAndThoseHoldingThemAreRefused) {
  cwd = root.mkdir("work/current");
  root.write("work/current/keep.jpg", "k");
  root.write("app/keep.jpg", "k");
  root.write("home/keep.jpg", "k");
  for (const std::string& path : {std::string("."), std::string(".."), cwd, app, home, root.str(),
                                  home + "/.", std::string("/"), std::string("")}) {
    ProbeRun run = probe("delete", path);
    ASSERT_TRUE(run.exited_zero) << run.errors;
    EXPECT_EQ(run.reply()["status"], "error") << path << ": " << run.lines.front();
  }
  // The program folder of the probe itself is guarded as well.
  EXPECT_EQ(probe("delete", fs::path(MIRVAL_SHELL_PROBE).parent_path().string()).reply()["status"],
            "error");
  for (const char* kept : {"work/current/keep.jpg", "app/keep.jpg", "home/keep.jpg"}) {
    EXPECT_TRUE(fs::exists(root.sub(kept))) << kept;
  }
  EXPECT_TRUE(names_in(trash_files()).empty());
}

TEST_F(ShellHost, WhereTheTrashFailsNothingIsRemovedUntilTheDeleteSaysPermanent) {
  // A file where the home trash would be: GIO cannot make its folders, and
  // that is a failure of the trash, not a place without one.
  root.write("home/.local/share/Trash", "not a folder");
  root.write("work/photo.jpg", "p");
  root.write("work/album/a.png", "a");
  fs::create_directory_symlink(work + "/album", work + "/link-to-album");

  for (const char* path : {"photo.jpg", "album", "link-to-album", "nothing.jpg"}) {
    const Json reply = probe("delete", path).reply();
    EXPECT_EQ(reply["status"], "error") << path;
    EXPECT_FALSE(reply.contains("reason")) << reply;
  }
  EXPECT_EQ(read_file(work + "/photo.jpg"), "p");
  EXPECT_EQ(read_file(work + "/album/a.png"), "a");
  EXPECT_TRUE(fs::is_symlink(work + "/link-to-album"));
  EXPECT_EQ(probe("delete", "").reply(),
            (Json{{"status", "error"}, {"message", "No file named: ''"}}));

  // For good, when told: a file; a link as a link, what it names staying;
  // never a folder.
  EXPECT_EQ(probe("delete-for-good", "photo.jpg").reply(), kRemoved);
  EXPECT_FALSE(fs::exists(work + "/photo.jpg"));
  EXPECT_EQ(probe("delete-for-good", "album").reply(),
            (Json{{"status", "error"}, {"message", "Is a directory: 'album'"}}));
  EXPECT_EQ(probe("delete-for-good", "link-to-album").reply(), kRemoved);
  EXPECT_FALSE(fs::is_symlink(work + "/link-to-album"));
  EXPECT_EQ(read_file(work + "/album/a.png"), "a");
  EXPECT_EQ(probe("delete-for-good", "nothing.jpg").reply(),
            (Json{{"status", "error"}, {"message", "No such file or directory: 'nothing.jpg'"}}));
}

TEST_F(ShellHost, TheWallpaperSetsBothPictureKeysToTheFilesUri) {
  install_background_schema(
      text_key("picture-uri") + text_key("picture-uri-dark") +
      "    <key name=\"picture-options\" type=\"s\"><default>'zoom'</default></key>\n");
  env["GSETTINGS_BACKEND"] = "keyfile";
  root.write("work/sun set.jpg", "s");
  ProbeRun run = probe("wallpaper", "sun set.jpg");
  ASSERT_TRUE(run.exited_zero) << run.errors;
  EXPECT_EQ(run.reply(), kWallpaper);
  EXPECT_EQ(run.errors, "");
  const std::string uri = "file://" + work + "/sun%20set.jpg";
  const std::string settings = read_file(settings_file());
  EXPECT_NE(settings.find("[org/gnome/desktop/background]"), std::string::npos) << settings;
  EXPECT_NE(settings.find("picture-uri='" + uri + "'"), std::string::npos) << settings;
  EXPECT_NE(settings.find("picture-uri-dark='" + uri + "'"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("picture-options"), std::string::npos) << settings;

  // The empty path asks for no picture, as it does on Windows.
  EXPECT_EQ(probe("wallpaper", "").reply(), kWallpaper);
  EXPECT_NE(read_file(settings_file()).find("picture-uri=''"), std::string::npos);
}

TEST_F(ShellHost, AMissingSchemaOrKeyNeverEndsTheProgram) {
  env["GSETTINGS_BACKEND"] = "keyfile";
  // No schema at all: there is not even a default schema source.
  ProbeRun none = probe("wallpaper", "sun.jpg");
  ASSERT_TRUE(none.exited_zero) << none.errors;
  EXPECT_EQ(none.reply(), kWallpaper);
  EXPECT_FALSE(fs::exists(settings_file()));

  // An older schema without the dark variant, and one whose key is no text.
  install_background_schema(
      text_key("picture-uri") +
      "    <key name=\"picture-uri-dark\" type=\"i\"><default>0</default></key>\n");
  ProbeRun older = probe("wallpaper", "sun.jpg");
  ASSERT_TRUE(older.exited_zero) << older.errors;
  EXPECT_EQ(older.reply(), kWallpaper);
  EXPECT_EQ(older.errors, "");
  const std::string settings = read_file(settings_file());
  EXPECT_NE(settings.find("picture-uri='file://" + work + "/sun.jpg'"), std::string::npos)
      << settings;
  EXPECT_EQ(settings.find("picture-uri-dark"), std::string::npos) << settings;

  // A key whose choices do not hold the picture's URI is left alone.
  fs::remove_all(root.sub("schemas"));
  fs::remove(settings_file());
  install_background_schema(
      "    <key name=\"picture-uri\" type=\"s\"><choices><choice value=\"\"/></choices>"
      "<default>''</default></key>\n" +
      text_key("picture-uri-dark"));
  ProbeRun restricted = probe("wallpaper", "sun.jpg");
  ASSERT_TRUE(restricted.exited_zero) << restricted.errors;
  EXPECT_EQ(restricted.reply(), kWallpaper);
  EXPECT_EQ(restricted.errors, "");
  const std::string dark_only = read_file(settings_file());
  EXPECT_EQ(dark_only.find("picture-uri="), std::string::npos) << dark_only;
  EXPECT_NE(dark_only.find("picture-uri-dark='file://"), std::string::npos) << dark_only;

  // A relocatable schema of that id cannot be opened without a path.
  fs::remove_all(root.sub("schemas"));
  fs::remove(settings_file());
  install_background_schema(text_key("picture-uri"), false);
  ProbeRun relocatable = probe("wallpaper", "sun.jpg");
  ASSERT_TRUE(relocatable.exited_zero) << relocatable.errors;
  EXPECT_EQ(relocatable.reply(), kWallpaper);
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(ShellHost, WithoutASessionBusTheWallpaperLeavesTheBusAlone) {
  // dconf, the backend chosen when none is named, writes through the bus
  // and would have GLib autolaunch one (for a desktop it takes to be there).
  install_background_schema(text_key("picture-uri"));
  env["DISPLAY"] = ":0";
  ProbeRun run = probe("wallpaper", "sun.jpg", {"--settle", "300"});
  ASSERT_TRUE(run.exited_zero) << run.errors;
  EXPECT_EQ(run.reply(), kWallpaper);
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(autolaunched());
}

// A stand-in for xdg-open that records its arguments and the files it was
// handed, and then holds on until the probe has its reply.
void write_fake_xdg_open(const TempDir& root) {
  const std::string script = root.write("bin/xdg-open",
                                        "#!/bin/sh\n"
                                        "printf '%s\\n' \"$@\" > '" +
                                            root.sub("xdg-open-args") +
                                            "'\n"
                                            "for f in /proc/$$/fd/*; do readlink \"$f\"; done > '" +
                                            root.sub("xdg-open-files") +
                                            "'\n"
                                            "while [ ! -e '" +
                                            root.sub("released") +
                                            "' ]; do sleep 0.02; done\n"
                                            ": > '" +
                                            root.sub("xdg-open-done") + "'\n");
  fs::permissions(script, fs::perms::owner_all);
}

TEST_F(ShellHost, WithoutASessionBusRevealOpensTheFolderAfterReplying) {
  write_fake_xdg_open(root);
  cwd = root.str();
  env["DISPLAY"] = ":0";
  // The reply comes while xdg-open still waits for it; then xdg-open ends
  // and is reaped.
  ProbeRun run = probe("reveal", "work/./sub/../a b.jpg",
                       {"--hold", root.sub("held-open"), "--release", root.sub("released"),
                        "--wait", root.sub("xdg-open-done")});
  ASSERT_TRUE(run.exited_zero) << run.errors;
  EXPECT_EQ(run.lines, (std::vector<std::string>{"{\"status\": \"ok\"}", "children: 0"}));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(read_file(root.sub("xdg-open-args")), work + "\n");
  EXPECT_FALSE(autolaunched());
  // What the program holds open is not handed down.
  const std::string files = read_file(root.sub("xdg-open-files"));
  EXPECT_NE(files.find("/dev/null"), std::string::npos) << files;
  EXPECT_EQ(files.find("held-open"), std::string::npos) << files;
}

class ShellHostBus : public ShellHost {
 protected:
  void SetUp() override {
    if (!on_path("dbus-run-session")) GTEST_SKIP() << "dbus-run-session is not installed";
    services = root.mkdir("services");
    bus_config = root.write("bus.conf",
                            "<busconfig>\n"
                            "  <type>session</type>\n"
                            "  <listen>unix:tmpdir=" +
                                root.str() +
                                "</listen>\n"
                                "  <servicedir>" +
                                services +
                                "</servicedir>\n"
                                "  <auth>EXTERNAL</auth>\n"
                                "  <policy context=\"default\">\n"
                                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                "    <allow eavesdrop=\"true\"/>\n"
                                "    <allow own=\"*\"/>\n"
                                "  </policy>\n"
                                "</busconfig>\n");
    write_fake_xdg_open(root);
  }
  std::string on_bus() const {
    return "dbus-run-session --config-file=" + quoted(bus_config) + " --";
  }

  std::string services, bus_config;
};

TEST_F(ShellHostBus, AFileManagerThatCanBeActivatedIsAskedToShowTheFile) {
  // Started by the bus when the call to it arrives; it records that it was.
  const std::string manager =
      root.write("bin/file-manager", "#!/bin/sh\n: > '" + root.sub("activated") + "'\n");
  fs::permissions(manager, fs::perms::owner_all);
  root.write("services/fm.service",
             "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" + manager + "\n");
  ProbeRun run =
      probe("reveal", work + "/a.jpg",
            {"--release", root.sub("released"), "--wait", root.sub("activated")}, on_bus());
  ASSERT_TRUE(run.exited_zero) << run.errors;
  EXPECT_EQ(run.lines, (std::vector<std::string>{"{\"status\": \"ok\"}", "children: 0"}));
  EXPECT_FALSE(fs::exists(root.sub("xdg-open-args")));
}

TEST_F(ShellHostBus, WithNoFileManagerOnTheBusRevealFallsBackToXdgOpen) {
  ProbeRun run =
      probe("reveal", work + "/a.jpg",
            {"--release", root.sub("released"), "--wait", root.sub("xdg-open-done")}, on_bus());
  ASSERT_TRUE(run.exited_zero) << run.errors;
  EXPECT_EQ(run.lines, (std::vector<std::string>{"{\"status\": \"ok\"}", "children: 0"}));
  EXPECT_EQ(read_file(root.sub("xdg-open-args")), work + "\n");
}

}  // namespace
}  // namespace mirval
