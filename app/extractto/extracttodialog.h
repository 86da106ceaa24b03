// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_EXTRACTTO_EXTRACTTODIALOG_H
#define VEZ_APP_EXTRACTTO_EXTRACTTODIALOG_H

#include <string>

#include <wx/dialog.h>

#include "engine/batch.h"

class wxDirPickerCtrl;
class wxRadioBox;

// File > Extract to...: where the rows go and what becomes of files already there.
class ExtractToDialog : public wxDialog {
public:
    ExtractToDialog(wxWindow* parent, const wxString& folder, ExistingFiles existing, int rows);

    wxString Folder() const;
    ExistingFiles Existing() const;
    void SetFolder(const wxString& folder);
    void SetExisting(ExistingFiles existing);

private:
    wxDirPickerCtrl* picker;
    wxRadioBox* existingChoice;
};

// How an Extract to... went, told once it is over; "Open folder" shows the folder in the
// desktop's file manager.
class ExtractSummaryDialog : public wxDialog {
public:
    // The id of the "Open folder" button, which ends the dialog with it.
    static const int ID_OPEN_FOLDER;

    ExtractSummaryDialog(wxWindow* parent, const wxString& text);
    const wxString& Text() const { return text; }

private:
    wxString text;
};

struct ExtractRowsResult;

// "12 written, 3 skipped, 1 failed." and what else the user needs to know of the run.
wxString ExtractSummaryText(const wxString& folder, const ExtractRowsResult& result);

#endif
