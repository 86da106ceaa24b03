// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_HTMLVIEW_H
#define VEZ_APP_QUICKVIEW_HTMLVIEW_H

#include <functional>

#include <wx/panel.h>
#include <wx/string.h>

#include "app/quickview/textview.h"

class ArchiveTable;
class EntryPage;
class wxHtmlWindow;
class wxStaticText;
class wxToggleButton;

// What a link names when it names no row of the archive.
const int kLinkNoEntry = -1;     // an entry the archive does not hold
const int kLinkWithinPage = -2;  // a place in the page itself ("#part")
const int kLinkOutside = -3;     // a scheme (http:, file:, a drive) or a path above the archive's top

// The row of the archive that a link or picture on page `fromRow` names: the path is taken
// relative to the page's folder, ignoring case and any "#part" or "?query", and a bare
// name also finds an entry in another folder. Otherwise one of the kLink values above.
int LinkedRow(const ArchiveTable& table, int fromRow, const wxString& href);

// How deep the tags of a page nest, counted as the page parser pairs them.
size_t PageNestingDepth(const wxString& page);

// The page parser recurses for each level a page nests; past this depth a page is shown
// as its source only.
const size_t kMaxPageDepth = 1000;

// An HTML entry as a page, with a toggle to its source. Nothing outside the archive is
// ever read: pictures come from the archive's entries, links to entries open them through
// `openRow` (which must not close this view before it returns), and any other link only
// shows its target in the line under the page. A page nested too deep to draw shows its
// source, with a line saying why.
class HtmlView : public wxPanel {
public:
    HtmlView(wxWindow* parent, const wxString& source, const ArchiveTable& table, int row,
             TextViewSettings& textSettings, std::function<void(int)> openRow);

    void ShowSource(bool on);
    bool SourceShown() const;
    // The page nests too deep to be drawn.
    bool TooDeep() const { return tooDeep; }
    wxHtmlWindow* Page() const;
    TextView* Source() const { return source; }
    wxString Status() const;

    // What a click on a link with this target does.
    void FollowLink(const wxString& href);
    // What hovering over a link with this target (or over none: "") shows.
    void HoverLink(const wxString& href);

private:
    const ArchiveTable& table;
    int row;
    std::function<void(int)> openRow;
    EntryPage* page;
    TextView* source;
    wxToggleButton* sourceButton;
    wxStaticText* status;
    bool tooDeep = false;
    wxString clicked;  // what the last click said, shown again once the pointer leaves a link
};

#endif
