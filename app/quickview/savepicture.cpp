// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's Save as: the shown picture written as PNG or BMP.
#include "app/quickview/savepicture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtk/gtk.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/log.h>

namespace {

// The filter chosen in a save dialog: the name typed so far takes that filter's extension.
void filterChosen(GtkFileChooser* chooser, GParamSpec*, gpointer)
{
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    gchar* typed = gtk_file_chooser_get_current_name(chooser);
    if (!filter || !typed)
        return g_free(typed);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    int index = g_slist_index(filters, filter);
    g_slist_free(filters);
    wxString name = wxString::FromUTF8(typed);
    g_free(typed);
    const wxString extension = index == 1 ? ".bmp" : ".png";
    wxString lower = name.Lower();
    if (lower.EndsWith(".png") || lower.EndsWith(".bmp"))
        name = name.Left(name.length() - 4);
    if (name.empty())
        return;
    gtk_file_chooser_set_current_name(chooser, (name + extension).utf8_str());
}

} // namespace

void FollowFilterWithExtension(wxFileDialog& dialog)
{
    g_signal_connect(dialog.GetHandle(), "notify::filter", G_CALLBACK(filterChosen), nullptr);
}

PictureFormat FormatForPath(wxString& path, PictureFormat fallback)
{
    wxString lower = path.Lower();
    if (lower.EndsWith(".png"))
        return PictureFormat::Png;
    if (lower.EndsWith(".bmp"))
        return PictureFormat::Bmp;
    path += fallback == PictureFormat::Png ? ".png" : ".bmp";
    return fallback;
}

bool WritePicture(const wxString& path, PictureFormat format, const std::vector<unsigned char>& decoded,
                  const wxImage& image, wxString& error)
{
    wxLogNull quiet;  // the reason goes to the caller, not to a log box
    if (format == PictureFormat::Bmp && decoded.size() >= 2 && decoded[0] == 'B' && decoded[1] == 'M') {
        FILE* f = std::fopen(path.fn_str(), "wb");
        bool ok = f && std::fwrite(decoded.data(), 1, decoded.size(), f) == decoded.size();
        int saved = errno;
        if (f && std::fclose(f) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            error = wxString::Format("%s cannot be written: %s", path, wxString::FromUTF8(std::strerror(saved)));
            std::remove(path.fn_str());
        }
        return ok;
    }
    if (!image.IsOk()) {
        error = "There is no picture to save.";
        return false;
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxInitAllImageHandlers();
    if (!image.SaveFile(path, format == PictureFormat::Png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_BMP)) {
        error = wxString::Format("%s cannot be written.", path);
        return false;
    }
    return true;
}
