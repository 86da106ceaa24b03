// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's Save as: the shown picture written as PNG or BMP.
#include "app/quickview/savepicture.h"

#include <cstring>
#include <string>


#include <gtk/gtk.h>
#include <wx/filedlg.h>
#include <wx/log.h>

#include "engine/outputfile.h"

namespace {

// The filter chosen in a save dialog: the name typed so far takes that filter's extension.
void filterChosen(GtkFileChooser* chooser, GParamSpec*, gpointer)
{
    // The typed name belongs to the caller and is freed on every path; g_free ignores null.
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    gchar* typed = gtk_file_chooser_get_current_name(chooser);
    if (!filter || !typed)
        return g_free(typed);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    // The filter's position decides the extension: position 1 is BMP, and any other is PNG,
    // matching the order in the save dialog's filter string.
    int index = g_slist_index(filters, filter);
    g_slist_free(filters);
    wxString name = wxString::FromUTF8(typed);
    g_free(typed);
    const wxString extension = index == 1 ? ".bmp" : ".png";
    wxString lower = name.Lower();
    // Only .png or .bmp is taken off: "pic.png" becomes "pic.bmp" under BMP, but "pic.jpg" becomes
    // "pic.jpg.bmp".
    if (lower.EndsWith(".png") || lower.EndsWith(".bmp"))
        name = name.Left(name.length() - 4);
    // A name that was only an extension, or empty, is left as typed.
    if (name.empty())
        return;
    gtk_file_chooser_set_current_name(chooser, (name + extension).utf8_str());
}

} // namespace

void FollowFilterWithExtension(wxFileDialog& dialog)
{
    // GetHandle is the GTK widget under wxGTK; "notify::filter" fires whenever the chosen filter
    // changes.
    g_signal_connect(dialog.GetHandle(), "notify::filter", G_CALLBACK(filterChosen), nullptr);
}

// "out" with a BMP fallback becomes "out.bmp" and gives BMP; "Shot.PNG" gives PNG unchanged.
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

bool WritePicture(const wxString& path, PictureFormat format, const wxImage& image, const ArchiveGuard* guard,
                  wxString& error)
{
    wxLogNull quiet;  // the reason goes to the caller, not to a log box
    if (!image.IsOk()) {
        error = "There is no picture to save.";
        return false;
    }
    // Plain RGB, three bytes a pixel and rows width * 3 apart, goes to EncodePicture and
    // OutputFile; images with alpha or a mask go through wxImage below.
    if (!image.HasAlpha() && !image.HasMask()) {
        RgbView pixels{unsigned(image.GetWidth()), unsigned(image.GetHeight()), size_t(image.GetWidth()) * 3,
                       image.GetData()};
        OutputFile out;
        Status status = out.create(path.utf8_str(), guard);
        BitmapResult written = BitmapResult::Ok;
        if (status.Ok()) {
            written = EncodePicture(pixels, format, [&](const unsigned char* data, size_t length) {
                return out.write(data, length);
            });
            // A refused piece is a failed write, which finishing reports with its reason.
            if (written == BitmapResult::Ok || written == BitmapResult::SinkFailed)
                status = out.finish();
            else
                out.abandon();
        }
        if (!status.Ok()) {
            // For a failed write, the system's errno text is shown; otherwise the status's own
            // text.
            std::string reason = status.code == Code::WriteFailed && status.error > 0 ? std::strerror(status.error)
                                                                                       : status.Text();
            error = wxString::Format("%s cannot be written: %s", path, wxString::FromUTF8(reason.c_str()));
            return false;
        }
        if (written != BitmapResult::Ok) {
            error = wxString::Format("%s cannot be written.", path);
            return false;
        }
        return true;
    }
    // Registers the PNG handler, which wxImage lacks by default, before the first save.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxInitAllImageHandlers();
    if (!image.SaveFile(path, format == PictureFormat::Png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_BMP)) {
        error = wxString::Format("%s cannot be written.", path);
        return false;
    }
    return true;
}
