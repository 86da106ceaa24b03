// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_GUI_HELPERS_HELPERRECORD_H
#define VEZ_TESTS_GUI_HELPERS_HELPERRECORD_H

// What the tests' helper windows share: the record file that tells the test what
// happened, the RECORD.ready file written once the window is on the screen, and the
// minute after which a helper gives up.
#include <stdio.h>

#include <gtk/gtk.h>

static const char* record;

static void writeRecord(const char* text)
{
    FILE* f = fopen(record, "w");
    if (f) {
        fputs(text, f);
        fclose(f);
    }
}

static gboolean mapped(GtkWidget* widget, GdkEvent* event, gpointer user)
{
    (void)widget; (void)event; (void)user;
    gchar* ready = g_strconcat(record, ".ready", NULL);
    FILE* f = fopen(ready, "w");
    if (f)
        fclose(f);
    g_free(ready);
    return FALSE;
}

static gboolean giveUp(gpointer user)
{
    (void)user;
    writeRecord("timeout\n");
    gtk_main_quit();
    return FALSE;
}

#endif
