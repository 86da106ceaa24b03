// SPDX-License-Identifier: GPL-2.0-or-later
// The Extract to... dialog and the summary shown after the run.
#include "app/extractto/extracttodialog.h"

#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "archive/veskmanager.h"

namespace {

// The order of the choices in the dialog.
const ExistingFiles kChoices[] = {ExistingFiles::Overwrite, ExistingFiles::Skip, ExistingFiles::KeepBoth};

} // namespace

// Builds the folder picker, the three-way choice for existing files and OK/Cancel; `rows` only
// chooses the wording of the heading.
ExtractToDialog::ExtractToDialog(wxWindow* parent, const wxString& folder, ExistingFiles existing, int rows)
    : wxDialog(parent, wxID_ANY, "Extract to", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxString what = rows == 1 ? wxString("Extract 1 file to this folder:")
                              : wxString::Format("Extract %d files to this folder:", rows);
    top->Add(new wxStaticText(this, wxID_ANY, what), 0, wxLEFT | wxRIGHT | wxTOP, 12);
    picker = new wxDirPickerCtrl(this, wxID_ANY, folder, "Choose the folder to extract to", wxDefaultPosition,
                                 wxSize(420, -1), wxDIRP_USE_TEXTCTRL | wxDIRP_SMALL);
    top->Add(picker, 0, wxEXPAND | wxALL, 12);
    // These labels must stay in the order of kChoices, since Existing() and SetExisting() map
    // radio positions to ExistingFiles by index.
    wxString choices[] = {"&Overwrite them", "&Skip them", "&Keep both: the new file gets \" (2)\" before its extension"};
    existingChoice = new wxRadioBox(this, wxID_ANY, "Files that are already there", wxDefaultPosition,
                                    wxDefaultSize, 3, choices, 1, wxRA_SPECIFY_COLS);
    top->Add(existingChoice, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
    SetExisting(existing);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
    // Only the label changes; the button still ends the dialog with wxID_OK.
    if (wxWindow* ok = FindWindow(wxID_OK))
        static_cast<wxButton*>(ok)->SetLabel("E&xtract");
    SetSizerAndFit(top);
    // The fitted size becomes the minimum, so the resizable dialog can grow wider but never crop
    // its controls.
    SetMinSize(GetSize());
}

wxString ExtractToDialog::Folder() const
{
    return picker->GetPath();
}

void ExtractToDialog::SetFolder(const wxString& folder)
{
    picker->SetPath(folder);
}

ExistingFiles ExtractToDialog::Existing() const
{
    int n = existingChoice->GetSelection();
    // No selection (-1) or an index past the three choices falls back to Overwrite.
    return n >= 0 && n < 3 ? kChoices[n] : ExistingFiles::Overwrite;
}

void ExtractToDialog::SetExisting(ExistingFiles existing)
{
    // Every choice is checked; a value missing from kChoices leaves the current selection as it
    // is.
    for (int i = 0; i < 3; ++i)
        if (kChoices[i] == existing)
            existingChoice->SetSelection(i);
}

const int ExtractSummaryDialog::ID_OPEN_FOLDER = wxID_HIGHEST + 118;

ExtractSummaryDialog::ExtractSummaryDialog(wxWindow* parent, const wxString& summary)
    : wxDialog(parent, wxID_ANY, "Extract to"), text(summary)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxStaticText* message = new wxStaticText(this, wxID_ANY, text);
    // A long reason or folder wraps rather than widening the box past the screen.
    message->Wrap(FromDIP(480));
    top->Add(message, 1, wxEXPAND | wxALL, 12);
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    wxButton* open = new wxButton(this, ID_OPEN_FOLDER, "&Open folder");
    wxButton* close = new wxButton(this, wxID_CLOSE, "&Close");
    buttons->Add(open, 0, wxRIGHT, 6);
    buttons->Add(close, 0);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    close->SetDefault();
    close->SetFocus();
    SetEscapeId(wxID_CLOSE);
    // Each button ends the modal loop with its own id, so ShowModal() returns ID_OPEN_FOLDER or
    // wxID_CLOSE; Escape gives wxID_CLOSE too.
    open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(ID_OPEN_FOLDER); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
}

wxString ExtractSummaryText(const wxString& folder, const ExtractRowsResult& r)
{
    // Failures are whatever was tried but neither written nor skipped: 16 attempted, 12 written
    // and 3 skipped make 1 failed.
    int failed = r.attempted - r.written - r.skipped;
    wxString text = wxString::Format("Into %s:\n\n%d written, %d skipped, %d failed.", folder, r.written, r.skipped,
                                     failed);
    // A stated reason for stopping takes the place of the bare stopped flag, so at most one
    // stopping line appears.
    if (!r.stoppedBecause.empty())
        text << "\n\nExtraction stopped: " << wxString::FromUTF8(r.stoppedBecause.c_str()) << ".";
    else if (r.stopped)
        text << "\n\nStopped before the last file.";
    // The first failure is shown only when something failed, and the pointer to log.html only when
    // there is more than one.
    if (failed > 0 && !r.firstFailure.empty())
        text << "\n\nFirst failure: " << wxString::FromUTF8(r.firstFailure.c_str())
             << (failed > 1 ? "\n\nlog.html lists them all." : "");
    return text;
}
