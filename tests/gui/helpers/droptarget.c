// SPDX-License-Identifier: GPL-2.0-or-later
// A drop target for the window's tests: a plain GTK window that takes dropped files and
// writes the URIs it received, one a line, into a record file; or refuses every drop.
//
//   drop_target RECORD X Y [--refuse]
//
// It writes RECORD.ready once its window is on the screen, and ends after one drop (or
// after a minute).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <gtk/gtk.h>

#include "helperrecord.h"

static gboolean refuse;

static void received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                     guint info, guint time, gpointer user)
{
    (void)widget; (void)x; (void)y; (void)info; (void)user;
    gchar** uris = gtk_selection_data_get_uris(data);
    GString* text = g_string_new("");
    for (gchar** u = uris; u && *u; ++u)
        g_string_append_printf(text, "%s\n", *u);
    if (!uris)
        g_string_append(text, "no uris\n");
    writeRecord(text->str);
    g_string_free(text, TRUE);
    g_strfreev(uris);
    gtk_drag_finish(context, TRUE, FALSE, time);
    gtk_main_quit();
}

static gboolean motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer user)
{
    (void)widget; (void)x; (void)y; (void)user;
    // The source learns of a refusal while the pointer moves and may never drop.
    if (refuse)
        writeRecord("refused\n");
    gdk_drag_status(context, refuse ? 0 : GDK_ACTION_COPY, time);
    return TRUE;
}

static gboolean dropped(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer user)
{
    (void)x; (void)y; (void)user;
    if (refuse) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        writeRecord("refused\n");
        gtk_main_quit();
        return TRUE;
    }
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 4) {
        fprintf(stderr, "usage: drop_target RECORD X Y [--refuse]\n");
        return 2;
    }
    record = argv[1];
    refuse = argc > 4 && strcmp(argv[4], "--refuse") == 0;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drop target");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
    GtkTargetEntry uriList = {(gchar*)"text/uri-list", 0, 0};
    // Motion and drop are answered here, so that a refusal is this program's own.
    gtk_drag_dest_set(window, 0, &uriList, 1, GDK_ACTION_COPY);
    g_signal_connect(window, "drag-motion", G_CALLBACK(motion), NULL);
    g_signal_connect(window, "drag-drop", G_CALLBACK(dropped), NULL);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(received), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_timeout_add_seconds(60, giveUp, NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
