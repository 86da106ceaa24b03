// SPDX-License-Identifier: GPL-2.0-or-later
// A drag source for the window's tests: a plain GTK window from which a drag hands over
// the files named on its command line as file URIs, as a file manager does.
//
//   drag_source RECORD X Y FILE...
//
// It writes RECORD.ready once its window is on the screen, writes "dropped" or "refused"
// into RECORD when a drag ends, and ends then (or after a minute).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <gtk/gtk.h>

#include "helperrecord.h"

static gchar** uris;

static void dataGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                    gpointer user)
{
    (void)widget; (void)context; (void)info; (void)time; (void)user;
    gtk_selection_data_set_uris(data, uris);
}

static void dragEnd(GtkWidget* widget, GdkDragContext* context, gpointer user)
{
    (void)widget; (void)user;
    writeRecord(gdk_drag_context_get_selected_action(context) ? "dropped\n" : "refused\n");
    gtk_main_quit();
}

static gboolean dragFailed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result, gpointer user)
{
    (void)widget; (void)context; (void)result; (void)user;
    writeRecord("refused\n");
    gtk_main_quit();
    return TRUE;
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 5) {
        fprintf(stderr, "usage: drag_source RECORD X Y FILE...\n");
        return 2;
    }
    record = argv[1];
    uris = g_new0(gchar*, (gsize)argc - 3);
    for (int i = 4; i < argc; ++i)
        uris[i - 4] = g_filename_to_uri(argv[i], NULL, NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry uriList = {(gchar*)"text/uri-list", 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uriList, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(dataGet), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(dragEnd), NULL);
    g_signal_connect(box, "drag-failed", G_CALLBACK(dragFailed), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_timeout_add_seconds(60, giveUp, NULL);
    gtk_widget_show_all(window);
    gtk_main();
    g_strfreev(uris);
    return 0;
}
