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

// The row of the archive that a link or picture on page `fromRow` names: the path is taken
// relative to the page's folder, ignoring case and any "#part" or "?query", and a bare
// name also finds an entry in another folder. -1 when it names no entry or points outside
// the archive (a scheme such as http: or file:); -2 for a link within the page itself.
int LinkedRow(const ArchiveTable& table, int fromRow, const wxString& href);

// An HTML entry as a page, with a toggle to its source. Nothing outside the archive is
// ever read: pictures come from the archive's entries, links to entries open them through
// `openRow` (which must not close this view before it returns), and any other link only shows its target in the line under the page.
class HtmlView : public wxPanel {
public:
    HtmlView(wxWindow* parent, const wxString& source, const ArchiveTable& table, int row,
             TextViewSettings& textSettings, std::function<void(int)> openRow);
    ~HtmlView() override;

    void ShowSource(bool on);
    bool SourceShown() const;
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
    wxString clicked;  // what the last click said, shown again once the pointer leaves a link
};

#endif
