// The WebKitGTK window, built as the module that the program loads with
// dlopen on the web-view path alone.
//
// The first window is opened by mirval_webview_run, which then runs GTK's
// loop until the last window is closed. While it runs, mirval_webview_open
// (safe from any thread) has the loop open one more window: a later launch
// of the program asks for one that way.

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <string>

#include "platform/posix/webview_module.h"

namespace {

std::atomic<bool> loop_running{false};
int open_windows = 0;  // GTK's thread alone

struct WindowRequest {
  std::string title, url;
  int width, height;
};

void on_destroy(GtkWidget*, gpointer) {
  if (--open_windows == 0) gtk_main_quit();
}

// The icon from the desktop's icon theme where the program is installed,
// else the drawing beside this module (the build's program folder).
void set_icon(GtkWindow* window) {
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "mirval")) {
    gtk_window_set_icon_name(window, "mirval");
    return;
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&set_icon), &info) == 0 || info.dli_fname == nullptr) return;
  gchar* folder = g_path_get_dirname(info.dli_fname);
  gchar* icon = g_build_filename(folder, "mirval.svg", nullptr);
  // Rendered at a window icon's size: a drawing's own 256 pixels would not
  // fit the window property that carries it.
  if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(icon, 128, 128, nullptr)) {
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }
  g_free(icon);
  g_free(folder);
}

void open_window(const WindowRequest& request) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), request.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), request.width, request.height);
  set_icon(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), request.url.c_str());
  ++open_windows;
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

gboolean open_requested_window(gpointer data) {
  auto* request = static_cast<WindowRequest*>(data);
  if (loop_running.load()) open_window(*request);
  delete request;
  return G_SOURCE_REMOVE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int mirval_webview_run(const char* title,
                                                                         const char* url, int width,
                                                                         int height) {
  if (!gtk_init_check(nullptr, nullptr)) return 1;  // no display
  open_window({title, url, width, height});
  loop_running.store(true);
  gtk_main();
  loop_running.store(false);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int mirval_webview_open(const char* title,
                                                                          const char* url,
                                                                          int width, int height) {
  if (!loop_running.load()) return 1;
  g_idle_add(open_requested_window, new WindowRequest{title, url, width, height});
  return 0;
}
