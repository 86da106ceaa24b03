// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_TEXTVIEW_H
#define VEZ_APP_QUICKVIEW_TEXTVIEW_H

#include <vector>

#include <wx/panel.h>
#include <wx/string.h>

class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

// How text is shown; kept by the quick view from one entry to the next.
struct TextViewSettings {
    bool monospace = false;
    bool wrap = true;
};

// Text with a monospace and a word-wrap toggle and a Find field that highlights every
// match (ignoring case); Enter in the field moves to the next one.
class TextView : public wxPanel {
public:
    TextView(wxWindow* parent, const wxString& text, TextViewSettings& settings);

    wxString Text() const;
    wxTextCtrl* Control() const { return control; }
    void SetMonospace(bool on);
    void SetWrap(bool on);
    bool Monospace() const { return settings.monospace; }
    bool Wrap() const { return settings.wrap; }

    // Puts the caret into the Find field (Ctrl+F).
    void FocusFind();
    // Highlights the matches of `what` and selects the first; the number found.
    size_t Find(const wxString& what);
    // Selects the match after the current one, from the start again after the last.
    void FindNext();
    // Where the highlighted matches start, in the control's positions.
    const std::vector<long>& Matches() const { return matches; }
    long Current() const { return current < matches.size() ? matches[current] : -1; }
    // "3 matches", "No match", or "" with an empty Find field.
    wxString FindNote() const;

    // At most this many matches are highlighted; the note says when there are more.
    static const size_t kMaxHighlights = 10000;

private:
    void clearHighlights();
    // After the control put its text in again: the highlights back, and the current match
    // or else `caret` in view.
    void restoreView(long caret);
    void select(size_t index);

    TextViewSettings& settings;
    wxTextCtrl* control;
    wxTextCtrl* findField;
    wxStaticText* findNote;
    wxToggleButton* monoButton;
    wxToggleButton* wrapButton;
    wxString lowered;  // the control's text in lower case, searched by Find
    wxString needle;
    std::vector<long> matches;
    bool more = false;  // matches beyond kMaxHighlights
    size_t current = 0;
};

#endif
