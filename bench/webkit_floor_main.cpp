// The floor under the window's memory: a bare WebKitGTK window showing a one-line page, none of
// our code in it. Its peak RSS is the least any gtk front-end built on WebKitGTK could need.
//
// Usage: bench_webkit_floor   (needs a display; quits a second after the page has loaded, exits 1
// when it has not loaded within 20 seconds)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

int exitCode = 1;

gboolean Quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// A second after the load, so that the page has been laid out and drawn at least once.
void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    exitCode = 0;
    g_timeout_add(1000, Quit, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>floor</p>", nullptr);
    gtk_widget_show_all(window);
    g_timeout_add_seconds(20, Quit, nullptr);
    gtk_main();
    return exitCode;
}
