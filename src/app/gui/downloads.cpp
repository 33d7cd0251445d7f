/*
 * Sends the downloads of one view through a save dialog. handle_downloads listens on the view's
 * web context, on_download_started picks out that view's own downloads, and on_decide_destination
 * runs the dialog for each, then sets the destination or cancels. is_page_file stands apart: the
 * window's navigation policy uses it to choose what becomes a download.
 */
#include "app/gui/downloads.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quillet::app::gui {
namespace {

struct Target {
  GtkWindow* parent;
  WebKitWebView* view;
};

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* parent = static_cast<GtkWindow*>(data);
  GtkWidget* chooser = gtk_file_chooser_dialog_new("Save the export", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                   GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  gtk_file_chooser_set_current_folder(files, documents ? documents : g_get_home_dir());
  gtk_file_chooser_set_current_name(files, suggested && *suggested ? suggested : "quillet-export.json");
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    gchar* uri = gtk_file_chooser_get_uri(files);
    webkit_download_set_allow_overwrite(download, TRUE);  // the chooser asked already
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    webkit_download_cancel(download);
  }
  gtk_widget_destroy(chooser);
  // TRUE tells WebKit that the matter is settled here; gtk_dialog_run has blocked until the user
  // chose.
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* target = static_cast<Target*>(data);
  // The signal comes from the context, which other views may share.
  if (webkit_download_get_web_view(download) != target->view) return;
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), target->parent);
}

}  // namespace

bool is_page_file(std::string_view origin, std::string_view uri) {
  // The closing slash ends the port number, so an origin on port 80 does not match port 8080.
  std::string prefix = "blob:" + std::string(origin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

void handle_downloads(GtkWindow* parent, WebKitWebView* view) {
  auto* target = new Target{parent, view};  // lives as long as the window: the whole run
  g_signal_connect(webkit_web_view_get_context(view), "download-started", G_CALLBACK(on_download_started), target);
}

}  // namespace quillet::app::gui
