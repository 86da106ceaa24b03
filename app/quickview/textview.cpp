// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's text body: font and wrap toggles, and Find with highlighted matches.
#include "app/quickview/textview.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

namespace {

// Matches carry kMatch; the selected one carries kCurrentMatch and goes back to kMatch when
// another is selected.
const wxColour kMatch(255, 236, 130);
const wxColour kCurrentMatch(255, 165, 60);

} // namespace

// The wrap style is given when the control is made, from the shared settings. The toggles write
// back into those settings, so the next entry's view opens the same way.
TextView::TextView(wxWindow* parent, const wxString& text, TextViewSettings& s)
    : wxPanel(parent), settings(s)
{
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* bar = new wxBoxSizer(wxHORIZONTAL);
    monoButton = new wxToggleButton(this, wxID_ANY, "Monospace");
    monoButton->SetToolTip("Show the text in a fixed-width font");
    wrapButton = new wxToggleButton(this, wxID_ANY, "Wrap");
    wrapButton->SetToolTip("Wrap long lines at the window's edge");
    findField = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
    findField->SetHint("Find (Ctrl+F)");
    findNote = new wxStaticText(this, wxID_ANY, "");
    bar->Add(monoButton, 0, wxALL, 2);
    bar->Add(wrapButton, 0, wxALL, 2);
    bar->AddSpacer(8);
    bar->Add(findField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    bar->Add(findNote, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);

    control = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_NOHIDESEL |
                                 (settings.wrap ? wxTE_WORDWRAP : wxTE_DONTWRAP));
    // The font goes in while the control is empty: setting it later puts the whole text in
    // again, which leaves the view at the text's end.
    SetMonospace(settings.monospace);
    // ChangeValue sends no text event, so filling the control does not trigger any handler.
    control->ChangeValue(text);
    control->SetInsertionPoint(0);
    control->ShowPosition(0);
    column->Add(bar, 0, wxEXPAND);
    column->Add(control, 1, wxEXPAND);
    SetSizer(column);

    // Only the wrap button needs setting here; SetMonospace above already set the monospace
    // button.
    wrapButton->SetValue(settings.wrap);
    monoButton->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { SetMonospace(e.IsChecked()); });
    wrapButton->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { SetWrap(e.IsChecked()); });
    // Each edit of the field runs a whole new search, and Enter only steps through the matches
    // already found.
    findField->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Find(findField->GetValue()); });
    findField->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { FindNext(); });
}

wxString TextView::Text() const { return control->GetValue(); }

void TextView::SetMonospace(bool on)
{
    settings.monospace = on;
    monoButton->SetValue(on);
    wxFont normal = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // A new font puts the whole text in again, without its highlights and with the caret
    // at the end; both are put back.
    long caret = control->GetInsertionPoint();
    control->SetFont(on ? wxFont(wxFontInfo(normal.GetPointSize()).Family(wxFONTFAMILY_TELETYPE)) : normal);
    restoreView(caret);
}

void TextView::SetWrap(bool on)
{
    settings.wrap = on;
    wrapButton->SetValue(on);
    long caret = control->GetInsertionPoint();
    // Both wrap flags are cleared before one is added, so the control never has both at once.
    long style = control->GetWindowStyleFlag() & ~(wxTE_WORDWRAP | wxTE_DONTWRAP);
    control->SetWindowStyleFlag(style | (on ? wxTE_WORDWRAP : wxTE_DONTWRAP));
    restoreView(caret);
    control->Refresh();
}

void TextView::restoreView(long caret)
{
    // With matches, the current match is shown rather than `caret`. The loop marks every match
    // plain, so select(current) gives the current one its strong colour again.
    if (!matches.empty()) {
        wxTextAttr mark;
        mark.SetBackgroundColour(kMatch);
        for (long start : matches)
            control->SetStyle(start, start + long(needle.length()), mark);
        select(current);
        return;
    }
    control->SetInsertionPoint(caret);
    control->ShowPosition(caret);
}

void TextView::FocusFind()
{
    findField->SetFocus();
    findField->SelectAll();
}

// This uses the old needle's length, so it must run before Find replaces `needle`.
void TextView::clearHighlights()
{
    wxTextAttr plain;
    plain.SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    for (long start : matches)
        control->SetStyle(start, start + long(needle.length()), plain);
    matches.clear();
    more = false;
    current = 0;
}

size_t TextView::Find(const wxString& what)
{
    if (findField->GetValue() != what)
        findField->ChangeValue(what);
    clearHighlights();
    needle = what.Lower();
    if (needle.empty()) {
        findNote->SetLabel("");
        return 0;
    }
    // Read and lowered once, on the first non-empty search, then reused for every later search.
    if (lowered.empty())
        lowered = control->GetValue().Lower();
    wxTextAttr mark;
    mark.SetBackgroundColour(kMatch);
    // Each search resumes after the end of the last match, so matches never overlap: "aa" in
    // "aaaa" finds 0 and 2, not 1.
    for (size_t at = lowered.find(needle); at != wxString::npos; at = lowered.find(needle, at + needle.length())) {
        // The limit is checked before storing, so at most kMaxHighlights are kept, and `more` is
        // set only when another match really exists.
        if (matches.size() == kMaxHighlights) {
            more = true;
            break;
        }
        matches.push_back(long(at));
        control->SetStyle(long(at), long(at + needle.length()), mark);
    }
    findNote->SetLabel(FindNote());
    if (!matches.empty())
        select(0);
    return matches.size();
}

void TextView::FindNext()
{
    // Wraps around: with 3 matches and current 2, the next is 0.
    if (!matches.empty())
        select((current + 1) % matches.size());
}

void TextView::select(size_t index)
{
    long len = long(needle.length());
    // The previous match goes back to the plain colour unless it is the one being selected, as
    // after clearHighlights when current and index are both 0.
    if (current < matches.size() && current != index) {
        wxTextAttr mark;
        mark.SetBackgroundColour(kMatch);
        control->SetStyle(matches[current], matches[current] + len, mark);
    }
    current = index;
    wxTextAttr strong;
    strong.SetBackgroundColour(kCurrentMatch);
    control->SetStyle(matches[index], matches[index] + len, strong);
    control->ShowPosition(matches[index]);
    control->SetInsertionPoint(matches[index]);
}

wxString TextView::FindNote() const
{
    if (needle.empty())
        return wxString();
    if (matches.empty())
        return "No match";
    // At the limit this reads "10000 or more matches".
    if (more)
        return wxString::Format("%zu or more matches", matches.size());
    return matches.size() == 1 ? wxString("1 match") : wxString::Format("%zu matches", matches.size());
}
