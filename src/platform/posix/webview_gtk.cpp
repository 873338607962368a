// The WebKitGTK window, built as the module that the program loads with
// dlopen on the web-view path alone.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/posix/webview_module.h"

namespace {

void on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int mirval_webview_run(const char* title,
                                                                         const char* url,
                                                                         int width, int height) {
  if (!gtk_init_check(nullptr, nullptr)) return 1;  // no display
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
