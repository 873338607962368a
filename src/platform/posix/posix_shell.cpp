// The trash, the wallpaper and revealing a file, in the freedesktop way:
// GIO's trash (the freedesktop Trash rules), the GNOME background settings,
// and the file manager of the session bus (org.freedesktop.FileManager1),
// else xdg-open on the folder.
//
// None of this may hold the handler thread for long or start a session bus:
// the bus is used only where one is already there (its address in the
// environment, or the socket in XDG_RUNTIME_DIR), never autolaunched, and
// the reveal runs on one thread of its own, made once for every reveal.

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/path_text.h"
#include "platform/posix/posix_platform.h"

extern char** environ;

namespace mirval {

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* kBackgroundSchema = "org.gnome.desktop.background";
// How long the reveal waits for the bus to say whether a file manager is there.
constexpr guint kBusQuestionMilliseconds = 500;

// A file of the local file system. The default VFS may be a desktop's own
// (gvfs), whose set-up reaches for the session bus; these are plain paths.
GFile* local_file(const std::string& path) {
  return g_vfs_get_file_for_path(g_vfs_get_local(), path.c_str());
}

bool names_nothing(const std::string& path) {
  return path.empty() || path.find('\0') != std::string::npos;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The session bus's address where a bus is running, nullopt otherwise. An
// address that would autolaunch a bus counts as none.
std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      address != nullptr && *address) {
    if (std::strstr(address, "autolaunch:") != nullptr) return std::nullopt;
    return std::string(address);
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// Whether GSettings can store a value without reaching the session bus:
// dconf, the usual backend, writes through the bus and would otherwise try
// to autolaunch one.
bool settings_reachable() {
  if (session_bus_address()) return true;
  const char* backend = std::getenv("GSETTINGS_BACKEND");
  return backend != nullptr && *backend != '\0' && std::strcmp(backend, "dconf") != 0;
}

// Sets a key only where the schema has it as text that may hold `value`:
// GSettings ends the program for a key it does not have, and complains on
// standard error for a value of the wrong type or outside the key's range.
void set_text_key(GSettings* settings, GSettingsSchema* schema, const char* name,
                  const std::string& value) {
  if (!g_settings_schema_has_key(schema, name)) return;
  GSettingsSchemaKey* key = g_settings_schema_get_key(schema, name);
  GVariant* text = g_variant_ref_sink(g_variant_new_string(value.c_str()));
  if (g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING) &&
      g_settings_schema_key_range_check(key, text)) {
    g_settings_set_value(settings, name, text);
  }
  g_variant_unref(text);
  g_settings_schema_key_unref(key);
}

// One asynchronous GIO call awaited on the reveal thread's own main context.
struct Pending {
  GAsyncResult* result = nullptr;
  ~Pending() {
    if (result != nullptr) g_object_unref(result);
  }
};

void on_ready(GObject*, GAsyncResult* result, gpointer data) {
  static_cast<Pending*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

GAsyncResult* wait_for(GMainContext* context, Pending& pending) {
  while (pending.result == nullptr) g_main_context_iteration(context, TRUE);
  return pending.result;
}

gboolean cancel_now(gpointer cancellable) {
  g_cancellable_cancel(G_CANCELLABLE(cancellable));
  return G_SOURCE_REMOVE;
}

// A call to the bus itself, its reply or nullptr on failure or time-out.
GVariant* ask_bus(GDBusConnection* bus, GMainContext* context, GCancellable* cancellable,
                  const char* method, GVariant* parameters, const char* reply_type) {
  Pending pending;
  g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(reply_type),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         static_cast<gint>(kBusQuestionMilliseconds), cancellable, on_ready,
                         &pending);
  return g_dbus_connection_call_finish(bus, wait_for(context, pending), nullptr);
}

bool file_manager_reachable(GDBusConnection* bus, GMainContext* context,
                            GCancellable* cancellable) {
  if (GVariant* owned = ask_bus(bus, context, cancellable, "NameHasOwner",
                                g_variant_new("(s)", kFileManagerName), "(b)")) {
    gboolean has_owner = FALSE;
    g_variant_get(owned, "(b)", &has_owner);
    g_variant_unref(owned);
    if (has_owner) return true;
  }
  GVariant* names = ask_bus(bus, context, cancellable, "ListActivatableNames", nullptr, "(as)");
  if (names == nullptr) return false;
  bool found = false;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  while (!found && g_variant_iter_next(iter, "&s", &name))
    found = std::strcmp(name, kFileManagerName) == 0;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

// Asks the session's file manager to show the file selected. False when
// there is no bus, no file manager on it, or no answer in time; the call
// itself expects no reply.
bool show_items_over_bus(const std::string& absolute_path) {
  const std::optional<std::string> address = session_bus_address();
  if (!address) return false;
  gchar* uri = g_filename_to_uri(absolute_path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;

  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  // One limit for the whole question: connecting and both calls.
  GSource* timer = g_timeout_source_new(kBusQuestionMilliseconds);
  g_source_set_callback(timer, cancel_now, cancellable, nullptr);
  g_source_attach(timer, context);

  bool sent = false;
  GDBusConnection* bus = nullptr;
  {
    Pending pending;
    g_dbus_connection_new_for_address(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, on_ready, &pending);
    bus = g_dbus_connection_new_for_address_finish(wait_for(context, pending), nullptr);
  }
  if (bus != nullptr && file_manager_reachable(bus, context, cancellable)) {
    const gchar* uris[] = {uri, nullptr};
    // No callback: the message goes out marked as expecting no reply.
    g_dbus_connection_call(bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    // The message must leave before the connection is closed; the flush gets
    // a limit of its own.
    GCancellable* flush_cancellable = g_cancellable_new();
    GSource* flush_timer = g_timeout_source_new(kBusQuestionMilliseconds);
    g_source_set_callback(flush_timer, cancel_now, flush_cancellable, nullptr);
    g_source_attach(flush_timer, context);
    Pending pending;
    g_dbus_connection_flush(bus, flush_cancellable, on_ready, &pending);
    sent = g_dbus_connection_flush_finish(bus, wait_for(context, pending), nullptr);
    g_source_destroy(flush_timer);
    g_source_unref(flush_timer);
    g_object_unref(flush_cancellable);
  }
  if (bus != nullptr) {
    Pending pending;
    g_dbus_connection_close(bus, nullptr, on_ready, &pending);
    g_dbus_connection_close_finish(bus, wait_for(context, pending), nullptr);
    g_object_unref(bus);
  }
  g_source_destroy(timer);
  g_source_unref(timer);
  g_object_unref(cancellable);
  g_free(uri);
  // Whatever the finished calls left queued on this context goes with it.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return sent;
}

// Starts xdg-open on the folder, found through PATH, with no shell and the
// standard streams on /dev/null, and has it reaped when it ends, without
// waiting for it. No other file is handed down: the service's sockets are
// not opened close-on-exec, and a file manager that xdg-open leaves running
// would otherwise hold the port, and the connection being answered, open
// after them.
void open_folder(const std::string& folder) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string program = "xdg-open";
  std::string argument = folder;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return;
  reap_when_done(pid);
}

// The one thread the reveals run on, made at the first. A reveal asked for
// while another runs waits in the one place there is; a newer one takes
// that place, so reveals never pile up.
class RevealThread {
 public:
  static RevealThread& instance() {
    // Never destroyed: the thread may be mid-reveal when the process ends.
    static RevealThread* thread = new RevealThread();
    return *thread;
  }

  void show(std::string absolute, std::string folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = {std::move(absolute), std::move(folder)};
    if (!started_) {
      try {
        std::thread([this] { run(); }).detach();
        started_ = true;
      } catch (const std::system_error&) {
        // No thread to run it on: nothing is shown, as when no file manager
        // starts; the next reveal tries again.
        waiting_.reset();
        return;
      }
    }
    wake_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::pair<std::string, std::string> next;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return waiting_.has_value(); });
        next = std::move(*waiting_);
        waiting_.reset();
      }
      if (!show_items_over_bus(next.first)) open_folder(next.second);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::pair<std::string, std::string>> waiting_;
  bool started_ = false;
};

}  // namespace

TrashOutcome PosixPlatform::move_to_trash(const std::string& path) {
  using Kind = TrashOutcome::Kind;
  if (names_nothing(path))
    return {Kind::failed, Status::failure("No file named: " + quoted(path), path)};
  GFile* file = local_file(path);
  GError* error = nullptr;
  const bool moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (moved) return {Kind::moved, Status::success()};
  // GIO answers "not supported" where the file's place has no trash it may
  // use: a file system it counts as the system's own (a tmpfs among them),
  // or a volume whose .Trash/UID or .Trash-UID it can neither find nor make
  // (a stick whose top the user may not write). Everything else (no such
  // file, no right to it, a home trash that cannot be made) is a failure of
  // the move itself.
  const bool no_trash =
      error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
  std::string message = error != nullptr ? error->message : "The trash refused " + quoted(path);
  if (error != nullptr) g_error_free(error);
  return {no_trash ? Kind::no_trash : Kind::failed, Status::failure(std::move(message), path)};
}

Status PosixPlatform::remove_file(const std::string& path) {
  if (names_nothing(path)) return Status::system_failure(ENOENT, path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Status::system_failure(errno, path);
  if (S_ISDIR(st.st_mode)) return Status::system_failure(EISDIR, path);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return Status::failure("Not a regular file: " + quoted(path), path);
  }
  if (::unlink(path.c_str()) != 0) return Status::system_failure(errno, path);
  return {true, {}};
}

void PosixPlatform::set_wallpaper(const std::string& path) {
  if (path.find('\0') != std::string::npos || !settings_reachable()) return;
  // Each of these may be missing; asking GSettings for a schema or key it
  // does not have ends the program, so every one is looked up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kBackgroundSchema, TRUE);
  if (schema == nullptr) return;
  if (g_settings_schema_get_path(schema) != nullptr) {
    std::string uri;
    if (!path.empty()) {
      GFile* file = local_file(path);
      gchar* text = g_file_get_uri(file);
      uri = text;
      g_free(text);
      g_object_unref(file);
    }
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    // Older schemas have no dark variant.
    for (const char* key : {"picture-uri", "picture-uri-dark"}) {
      set_text_key(settings, schema, key, uri);
    }
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
}

void PosixPlatform::reveal_in_file_manager(const std::string& path) {
  if (path.find('\0') != std::string::npos) return;
  const std::string absolute =
      path_text::make_absolute(PathStyle::posix, current_directory(), path);
  RevealThread::instance().show(absolute, path_text::parent(PathStyle::posix, absolute));
}

}  // namespace mirval
