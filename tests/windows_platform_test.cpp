// The Windows platform layer against the real system: names in UTF-8 on the
// way in and out, a file's identity, the form the file system reports for a
// path, the drive list, the environment, replacing a file whole, and
// starting a program whose arguments must arrive whole.

#include <gtest/gtest.h>

#include <windows.h>
#include <sherrors.h>
#include <shobjidl.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"
#include "platform/utf8_text.h"
#include "platform/windows/recycle_watch.h"
#include "platform/windows/windows_platform.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Puts files on the real disk with the standard library, asks default_platform() about them or has
// it change them, and checks the effect through the standard library, Win32 or the platform's own
// queries. Files live in a TempDir for each test, while environment variables belong to the whole
// process, so the tests that set one remove it again. Failures arrive in three ways, each checked
// here: PlatformError from listing and resolving, a Status with a message from changes, and an
// outcome kind from the recycle bin. The last test leaves the disk alone and drives a RecycleWatch
// by hand.
constexpr PathStyle W = PathStyle::windows;

Platform& host() { return default_platform(); }

// The names are sorted because a file system promises no useful order. The comparison is by UTF-8
// bytes, which puts "ç" (C3 A7) before "Ş" (C5 9E). Entry types are dropped, so folders are listed
// among the files.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  host().list_folder(folder, [&](const std::string& name, EntryType) { names.push_back(name); });
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsPlatform, SpeaksWindowsPaths) {
  EXPECT_EQ(host().style(), PathStyle::windows);
  const std::string program = host().program_directory();
  EXPECT_TRUE(path_text::is_absolute(W, program)) << program;
  // Finding the running test executable there shows that this is the program's folder and not
  // merely some absolute path.
  EXPECT_TRUE(host().exists(path_text::join(W, program, "mirval_tests.exe"))) << program;
  // rfind with position 0 can match only at the start, so this asks that the path does not begin
  // with the long-path prefix.
  EXPECT_EQ(program.rfind("\\\\?\\", 0), std::string::npos) << program;
  EXPECT_TRUE(path_text::is_absolute(W, host().current_directory()));
  EXPECT_FALSE(host().home_folder_fallback().has_value());
  EXPECT_EQ(host().fixed_picture_folders(),
            (std::vector<std::string>{"D:\\Pictures", "D:\\Resimler"}));
}

TEST(WindowsPlatform, TurkishNamesCrossAsUtf8) {
  TempDir dir;
  const std::string folder = dir.mkdir("Fotoğraflar");
  dir.write("Fotoğraflar/çiçek İstanbul.jpg", "12345");
  dir.mkdir("Fotoğraflar/Şubat");

  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"çiçek İstanbul.jpg", "Şubat"}));
  const std::string file = path_text::join(W, folder, "çiçek İstanbul.jpg");
  EXPECT_TRUE(host().exists(file));
  FileMetadata m = host().file_metadata(file);
  EXPECT_EQ(m.kind, FileKind::regular);
  // Five ASCII characters were written, hence five bytes.
  EXPECT_EQ(m.size, 5u);
  EXPECT_EQ(host().file_metadata(path_text::join(W, folder, "Şubat")).kind, FileKind::folder);

  EXPECT_FALSE(host().exists(path_text::join(W, folder, "yok.jpg")));
  EXPECT_EQ(host().file_metadata(path_text::join(W, folder, "yok.jpg")).kind, FileKind::missing);
  // A path that goes on below a regular file has to count as missing too, though Windows reports
  // it with another error than a name absent from a folder.
  EXPECT_EQ(host().file_metadata(path_text::join(W, file, "under-a-file")).kind, FileKind::missing);
  // Listing a missing folder throws, where file_metadata answers with a kind; an empty listing
  // would look like an empty folder.
  EXPECT_THROW(host().list_folder(path_text::join(W, folder, "yok"), [](auto&&, auto) {}),
               PlatformError);
}

TEST(WindowsPlatform, ModificationTimesAreUnixSeconds) {
  TempDir dir;
  const std::string file = dir.write("a.jpg", "x");
  // The C library sets whole seconds only.
  const auto when = std::chrono::sys_seconds(std::chrono::seconds(1700000000));
  // file_clock has an epoch of its own, so the Unix time is converted with from_sys before it is
  // set. Reading back 1700000000 shows that the platform layer makes the opposite shift correctly.
  fs::last_write_time(fs_path(file), std::chrono::file_clock::from_sys(when));
  FileMetadata m = host().file_metadata(file);
  EXPECT_EQ(m.modified_seconds, 1700000000);
  EXPECT_EQ(m.modified_nanoseconds, 0u);
}

// The identity a thumbnail's tag and the changed-while-scaling check go by:
// one file keeps it however it is named or rewritten in place; another file
// renamed over it brings its own.
TEST(WindowsPlatform, AFileKeepsItsIdentityUntilAnotherTakesItsName) {
  TempDir dir;
  const std::string photo = dir.write("Tatil/deniz.jpg", "first");
  const std::string other = dir.write("Tatil/yeni.jpg", "second!");
  const std::uint64_t id = host().file_metadata(photo).file_id;
  EXPECT_NE(id, 0u);
  EXPECT_EQ(host().file_metadata(photo).file_id, id);
  // Another case of the same name opens the same file on Windows, so the identity must not be
  // derived from the path's text.
  EXPECT_EQ(host().file_metadata(dir.sub("TATIL/DENIZ.JPG")).file_id, id);
  std::ofstream(fs_path(photo), std::ios::binary | std::ios::app) << " and more";
  EXPECT_EQ(host().file_metadata(photo).file_id, id);
  EXPECT_NE(host().file_metadata(dir.sub("Tatil")).file_id, 0u);

  const std::uint64_t other_id = host().file_metadata(other).file_id;
  EXPECT_NE(other_id, 0u);
  EXPECT_NE(other_id, id);
  // The rename takes the place of the existing photo. The name now leads to the file that held
  // "second!", so both its 7 bytes and its identity show through.
  fs::rename(fs_path(other), fs_path(photo));
  FileMetadata renamed = host().file_metadata(photo);
  EXPECT_EQ(renamed.size, 7u);
  EXPECT_EQ(renamed.file_id, other_id);

  // Replaced whole by the program itself, through a file beside it.
  Status r = host().replace_file(photo, [](const std::string& temp) {
    std::ofstream(fs_path(temp), std::ios::binary) << "third";
    return Status{true, {}};
  });
  ASSERT_TRUE(r.ok) << r.message;
  const std::uint64_t replaced = host().file_metadata(photo).file_id;
  EXPECT_NE(replaced, 0u);
  EXPECT_NE(replaced, other_id);  // made while the file it replaces was still there
}

// The part of a path that exists is given back in the case stored on disk, while the part that
// does not is kept as typed: "tatil\Yok\Alt" becomes "Tatil\Yok\Alt".
TEST(WindowsPlatform, ResolvingGivesTheStoredFormAndKeepsAMissingTail) {
  TempDir dir;
  dir.mkdir("Tatil/Deniz");
  const std::string base = dir.str();
  const std::string shouted = path_text::join(W, base, "TATIL\\deniz");
  EXPECT_EQ(host().resolve_links(shouted), path_text::join(W, base, "Tatil\\Deniz"));
  EXPECT_EQ(host().resolve_links(path_text::join(W, base, "tatil\\Yok\\Alt")),
            path_text::join(W, base, "Tatil\\Yok\\Alt"));
  // The root keeps its backslash, since "C:" alone means the current folder of that drive.
  EXPECT_EQ(host().resolve_links("C:\\"), "C:\\");
  const std::string resolved = host().resolve_links(base);
  EXPECT_EQ(resolved.rfind("\\\\?\\", 0), std::string::npos) << resolved;
  // The length 6 is needed to get the NUL and the "b" into the string. Win32 calls stop at a NUL
  // and would resolve "C:\a", a different path, so it has to be refused.
  EXPECT_THROW(host().resolve_links(std::string("C:\\a\0b", 6)), PlatformError);
}

TEST(WindowsPlatform, DrivesComeFromTheDriveMask) {
  std::vector<Drive> drives = host().drives();
  auto c =
      std::find_if(drives.begin(), drives.end(), [](const Drive& d) { return d.letter == "C"; });
  // This has to be an ASSERT, as the iterator is dereferenced right below.
  ASSERT_NE(c, drives.end());
  EXPECT_EQ(c->name, "Yerel Disk (C:)");
  EXPECT_EQ(c->path, "C:\\");
  // Strictly less, so the letters are both in order and free of duplicates.
  for (std::size_t i = 1; i < drives.size(); ++i) EXPECT_LT(drives[i - 1].letter, drives[i].letter);
}

TEST(WindowsPlatform, EnvironmentIsReadInUtf16) {
  ASSERT_EQ(_wputenv_s(L"MIRVAL_TEST_VALUE", L"Kullanıcı\\Masaüstü"), 0);
  EXPECT_EQ(host().get_env("MIRVAL_TEST_VALUE"), std::optional<std::string>("Kullanıcı\\Masaüstü"));
  _wputenv_s(L"MIRVAL_TEST_VALUE", L"");  // removes it
  // A removed variable has to read as absent and not as an empty string, since callers choose
  // their fallback with value_or.
  EXPECT_EQ(host().get_env("MIRVAL_TEST_VALUE"), std::nullopt);
  EXPECT_EQ(host().get_env("MIRVAL_NEVER_SET_ANYWHERE"), std::nullopt);
}

TEST(WindowsPlatform, BrowserPlacesAreEdgesThree) {
  std::vector<std::string> candidates = host().browser_candidates();
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0], "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe");
  EXPECT_EQ(candidates[1], "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe");
  std::optional<std::string> local = host().get_env("LOCALAPPDATA");
  // Without the variable the literal text %LOCALAPPDATA% stays in the path, so there are three
  // candidates either way.
  EXPECT_EQ(candidates[2],
            local.value_or("%LOCALAPPDATA%") + "\\Microsoft\\Edge\\Application\\msedge.exe");
  std::optional<std::string> temp = host().get_env("TEMP");
  EXPECT_EQ(host().browser_profile_folder(),
            path_text::join(W, temp.value_or("C:\\temp"), "MIRVAL_EdgeProfile"));
}

TEST(WindowsPlatform, ReplacesAFileWholeBesideIt) {
  TempDir dir;
  const std::string file = dir.write("Şehir/foto.jpg", "old bytes");
  std::string seen_temp;
  bool hidden_while_written = false;
  // The writer is handed the path of the temporary file and fills it; the target changes only
  // after it returns ok. The path is copied out so that its folder and name can be checked
  // afterwards.
  Status r = host().replace_file(file, [&](const std::string& temp) {
    seen_temp = temp;
    hidden_while_written =
        (::GetFileAttributesW(wide_path(temp).c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
    std::ofstream(fs_path(temp), std::ios::binary) << "new";
    return Status{true, {}};
  });
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(testing::read_file(file), "new");
  // The temporary sits in the target's own folder and so on the same volume, where a rename can
  // put it in place without copying.
  auto [folder, name] = path_text::split_folder_and_name(W, seen_temp);
  EXPECT_EQ(folder, dir.sub("Şehir"));
  EXPECT_EQ(name.rfind(".foto.mirval-tmp-", 0), 0u) << name;
  EXPECT_TRUE(is_temporary_name(name)) << name;
  // Hidden while it is a temporary; the final file is not.
  EXPECT_TRUE(hidden_while_written);
  EXPECT_EQ(::GetFileAttributesW(wide_path(file).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  // The temporary keeps the target's extension, so a writer that goes by the name picks the same
  // format.
  EXPECT_EQ(path_text::path_extension(W, name), ".jpg");
  EXPECT_EQ(names_in(dir.sub("Şehir")), std::vector<std::string>{"foto.jpg"});

  // A writer that fails leaves the old file and nothing beside it.
  r = host().replace_file(file, [](const std::string& temp) {
    // Bytes are written before the failure is reported, so there is a half-filled temporary to
    // clear away.
    std::ofstream(fs_path(temp), std::ios::binary) << "half";
    return Status{false, "disk full"};
  });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "disk full");
  EXPECT_EQ(testing::read_file(file), "new");
  EXPECT_EQ(names_in(dir.sub("Şehir")), std::vector<std::string>{"foto.jpg"});
}

TEST(WindowsPlatform, AReadOnlyFileIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string file = dir.write("kilitli.png", "kept");
  // Windows keeps this as the file's read-only attribute, which is what replace_file has to notice
  // before it calls the writer.
  fs::permissions(fs_path(file),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  bool called = false;
  Status r = host().replace_file(file, [&](const std::string&) {
    called = true;
    return Status{true, {}};
  });
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(called);
  EXPECT_NE(r.message.find("kilitli.png"), std::string::npos) << r.message;
  EXPECT_EQ(testing::read_file(file), "kept");
  // Write permission is given back because DeleteFileW refuses a read-only file, which would
  // hinder clearing the temporary folder.
  fs::permissions(fs_path(file), fs::perms::owner_write, fs::perm_options::add);

  r = host().replace_file(dir.str(), [](const std::string&) { return Status{true, {}}; });
  EXPECT_FALSE(r.ok) << "a folder is no file to replace";
}

TEST(WindowsPlatform, TheRecycleBinTakesAFileAndRemovalOneFileOnly) {
  TempDir dir;
  const std::string photo = dir.write("Çöp/resim.jpg", "x");
  TrashOutcome trashed = host().move_to_trash(photo);
  EXPECT_EQ(trashed.kind, TrashOutcome::Kind::moved) << trashed.status.message;
  EXPECT_FALSE(host().exists(photo));
  EXPECT_EQ(host().move_to_trash("").kind, TrashOutcome::Kind::failed);
  // Cut at the NUL this would name "a", another file, so it must fail as a whole.
  EXPECT_EQ(host().move_to_trash(std::string("a\0b", 3)).kind, TrashOutcome::Kind::failed);

  const std::string other = dir.write("Çöp/başka.png", "x");
  Status r = host().remove_file(other);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(host().exists(other));
  // A folder, a missing file and an empty path are each refused, and the message quotes the path
  // as given, so the empty one shows as ''.
  for (const std::string& refused : {dir.sub("Çöp"), dir.sub("Çöp/yok.jpg"), std::string()}) {
    r = host().remove_file(refused);
    EXPECT_FALSE(r.ok) << refused;
    EXPECT_NE(r.message.find("'" + refused + "'"), std::string::npos) << r.message;
  }
  EXPECT_TRUE(host().exists(dir.sub("Çöp")));
}

// Reads the file the echo program writes, waiting in bounded steps.
std::optional<std::string> wait_for(const std::string& file) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::error_code ec;
    if (fs::exists(fs_path(file), ec)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return testing::read_file(file);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// The arguments are ones that a Windows command line easily breaks, as it is a single string that
// the program splits again. A backslash before the closing quote must be doubled, or "C:\Program
// Files\" would swallow the quote. In a\\"b the two backslashes become four and the quote gets one
// more, five before it in all.
TEST(WindowsPlatform, AStartedProgramGetsEachArgumentWhole) {
  TempDir dir;
  const std::string out = dir.sub("çıktı.txt");
  const std::vector<std::string> arguments = {
      "--app=http://127.0.0.1:53830/", "--user-data-dir=C:\\Temp dir\\MIRVAL_EdgeProfile",
      "C:\\Program Files\\",           "say \"hi\"",
      "Fotoğraflar\\Çiçek.jpg",        "a\\\\\"b"};
  // The started program inherits the environment.
  ASSERT_EQ(_wputenv_s(L"MIRVAL_ECHO_TO", fs_path(out).c_str()), 0);
  Status r = host().start_process(
      path_text::join(W, host().program_directory(), MIRVAL_ARGUMENT_ECHO_NAME), arguments);
  // This can go as soon as the program is started: a process gets its own copy of the environment
  // when it is created.
  _wputenv_s(L"MIRVAL_ECHO_TO", L"");
  ASSERT_TRUE(r.ok) << r.message;
  std::optional<std::string> echoed = wait_for(out);
  ASSERT_TRUE(echoed);
  std::string expected;
  // The echo program writes one argument to a line, so an argument split in two or joined to the
  // next would change the text.
  for (const std::string& a : arguments) expected += a + "\n";
  EXPECT_EQ(*echoed, expected);

  r = host().start_process(dir.sub("yok.exe"), {});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("yok.exe"), std::string::npos) << r.message;
}

// What the shell tells IFileOperation's progress sink, item by item, and
// what the move then was. Wine implements none of IFileOperation, so the
// sink's part is tried here on its own.
TEST(WindowsPlatform, TheRecycleWatchStopsEveryDeleteThatWouldNotRecycle) {
  using Kind = TrashOutcome::Kind;
  // Nothing is opened at this path; it only has to turn up in the messages. Each block takes a
  // fresh watch, because a watch remembers what it was told until outcome() is asked.
  const std::string path = "E:\\resim.jpg";
  {
    RecycleWatch watch;  // recycled: the shell names the item in the bin
    EXPECT_EQ(watch.before_delete(TSF_DELETE_RECYCLE_IF_POSSIBLE), S_OK);
    watch.after_delete(S_OK, true);
    EXPECT_EQ(watch.outcome(S_OK, false, path).kind, Kind::moved);
  }
  // Neither value contains TSF_DELETE_RECYCLE_IF_POSSIBLE. The second is not zero, so the watch
  // has to test for that flag and not for the presence of any.
  for (DWORD flags : {DWORD{0}, DWORD{TSF_OVERWRITE_EXIST}}) {
    RecycleWatch watch;  // no bin here: stopped before anything is deleted
    EXPECT_TRUE(FAILED(watch.before_delete(flags))) << flags;
    // The overall result is only a cancellation, yet the answer must be no_trash: the watch's own
    // refusal counts for more than the code that follows from it.
    TrashOutcome outcome = watch.outcome(COPYENGINE_E_USER_CANCELLED, true, path);
    EXPECT_EQ(outcome.kind, Kind::no_trash);
    EXPECT_NE(outcome.status.message.find(path), std::string::npos) << outcome.status.message;
  }
  {
    RecycleWatch watch;  // the shell's own answer that there is no bin
    EXPECT_EQ(watch.before_delete(TSF_DELETE_RECYCLE_IF_POSSIBLE), S_OK);
    watch.after_delete(COPYENGINE_E_RECYCLE_BIN_NOT_FOUND, false);
    EXPECT_EQ(watch.outcome(COPYENGINE_E_RECYCLE_BIN_NOT_FOUND, true, path).kind, Kind::no_trash);
  }
  {
    RecycleWatch watch;  // done, but not into the bin: gone, and said so
    EXPECT_EQ(watch.before_delete(TSF_DELETE_RECYCLE_IF_POSSIBLE), S_OK);
    watch.after_delete(S_OK, false);
    // A success code alone does not make it a move; without an item in the bin the file cannot be
    // restored, and the kind has to tell the two apart.
    EXPECT_EQ(watch.outcome(S_OK, false, path).kind, Kind::removed);
  }
  {
    RecycleWatch watch;  // the item's own failure, in the system's words
    EXPECT_EQ(watch.before_delete(TSF_DELETE_RECYCLE_IF_POSSIBLE), S_OK);
    watch.after_delete(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), false);
    TrashOutcome outcome = watch.outcome(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), true, path);
    EXPECT_EQ(outcome.kind, Kind::failed);
    // The Win32 code is taken back out of the HRESULT, so the text is the same as for a direct
    // Win32 failure.
    EXPECT_EQ(outcome.status.message, win32_error_text(ERROR_ACCESS_DENIED) + ": '" + path + "'");
  }
  {
    RecycleWatch watch;  // nothing reported at all is no move
    EXPECT_EQ(watch.outcome(S_OK, false, path).kind, Kind::failed);
  }
}

}  // namespace
}  // namespace mirval
