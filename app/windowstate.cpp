// SPDX-License-Identifier: GPL-2.0-or-later
// Remembering the window between runs.
#include "app/windowstate.h"

#include "app/listview/filelistctrl.h"

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace {

const char kGroup[] = "/Window/";
const char kColumnKey[] = "/Columns/Width";
// 1 for a width the user chose, which filling the list leaves alone.
const char kChosenKey[] = "/Columns/SetByUser";

// A window smaller than this is too small to use; larger than this no screen shows.
const int kMinSide = 100;
const int kMaxSide = 20000;
const int kMaxColumnWidth = 5000;

wxString key(const char* name)
{
    return wxString(kGroup) + name;
}

bool readSide(wxConfigBase& config, const wxString& group, const char* name, int& value)
{
    long v = 0;
    if (!config.Read(group + name, &v) || v < kMinSide || v > kMaxSide)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

bool RestoreFrameRect(wxConfigBase& config, const wxString& group, wxTopLevelWindow& frame)
{
    int width = 0, height = 0;
    if (!readSide(config, group, "Width", width) || !readSide(config, group, "Height", height))
        return false;
    wxRect rect(frame.GetPosition(), wxSize(width, height));
    long x = 0, y = 0;
    // A position from a screen that is no longer attached would hide the window.
    if (config.Read(group + "X", &x) && config.Read(group + "Y", &y) && x > -kMaxSide && x < kMaxSide &&
        y > -kMaxSide && y < kMaxSide) {
        wxRect saved(wxPoint(static_cast<int>(x), static_cast<int>(y)), rect.GetSize());
        if (wxDisplay::GetFromPoint(saved.GetTopLeft() + wxPoint(kMinSide / 2, kMinSide / 2)) != wxNOT_FOUND)
            rect = saved;
    }
    frame.SetSize(rect);
    return true;
}

void SaveFrameRect(wxConfigBase& config, const wxString& group, const wxTopLevelWindow& frame)
{
    wxRect rect = frame.GetRect();
    config.Write(group + "X", rect.x);
    config.Write(group + "Y", rect.y);
    config.Write(group + "Width", rect.width);
    config.Write(group + "Height", rect.height);
}

void RestoreWindowState(wxConfigBase& config, wxFrame& frame, FileListCtrl& list)
{
    RestoreFrameRect(config, kGroup, frame);
    bool maximized = false;
    if (config.Read(key("Maximized"), &maximized) && maximized)
        frame.Maximize(true);

    for (int c = 0; c < list.GetColumnCount(); ++c) {
        long width = 0;
        bool chosen = false;
        config.Read(wxString::Format("%s%d", kChosenKey, c), &chosen);
        if (config.Read(wxString::Format("%s%d", kColumnKey, c), &width) && width > 0 && width <= kMaxColumnWidth)
            list.SetColumnWidth(c, static_cast<int>(width));
        else
            chosen = false;
        list.SetColumnSetByUser(c, chosen);
    }
}

void SaveWindowState(wxConfigBase& config, const wxFrame& frame, const FileListCtrl& list)
{
    bool maximized = frame.IsMaximized();
    config.Write(key("Maximized"), maximized);
    // A maximized or minimized window's own size would come back as the normal one.
    if (!maximized && !frame.IsIconized())
        SaveFrameRect(config, kGroup, frame);
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        config.Write(wxString::Format("%s%d", kColumnKey, c), list.GetColumnWidth(c));
        config.Write(wxString::Format("%s%d", kChosenKey, c), list.ColumnSetByUser(c));
    }
    // A settings file that cannot be written is not worth a box at exit.
    wxLogNull quiet;
    config.Flush();
}

wxConfigBase* OpenSettings(const char* path)
{
    wxLogNull quiet;
    if (path && *path)
        return new wxFileConfig("vezarazoz", wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    wxMemoryInputStream nothing("", 0);
    return new wxFileConfig(nothing);
}
