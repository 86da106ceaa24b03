// SPDX-License-Identifier: GPL-2.0-or-later
// The folder each file dialog last used.
#include "app/dialogfolders.h"

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace {

// Settings key of one dialog under the "/Folders/" group, e.g. "Open" gives "/Folders/Open".
wxString settingOf(const char* dialog)
{
    return wxString("/Folders/") + dialog;
}

} // namespace

wxString LastDialogFolder(const char* dialog)
{
    // Get(false) creates no settings object when none exists, so without settings nothing is read
    // and nothing is stored.
    wxConfigBase* settings = wxConfigBase::Get(false);
    wxString folder;
    // A folder that was remembered but no longer exists also gives "", so the dialog never starts
    // in a folder that has gone.
    if (!settings || !settings->Read(settingOf(dialog), &folder) || !wxDirExists(folder))
        return wxString();
    return folder;
}

void RememberDialogFolder(const char* dialog, const wxString& chosenPath)
{
    wxConfigBase* settings = wxConfigBase::Get(false);
    if (!settings || chosenPath.empty())
        return;
    wxFileName chosen(chosenPath);
    // Made absolute first, so a relative path still stores a full folder; GetPath keeps only the
    // folder, without the file name.
    chosen.MakeAbsolute();
    settings->Write(settingOf(dialog), chosen.GetPath());
}
