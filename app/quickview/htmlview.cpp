// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's HTML body: the page drawn from the archive alone, and its source.
#include "app/quickview/htmlview.h"

#include <cstdint>
#include <string>
#include <vector>

#include <wx/filesys.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/uri.h>

#include "app/quickview/entrycontent.h"
#include "engine/archivetable.h"
#include "engine/batch.h"
#include "format/safename.h"

namespace {

const char kProtocol[] = "vezentry";
// Pictures inside a page are decoded up to this size each.
const uint64_t kPagePictureLimit = 64ull << 20;

wxString normalised(wxString path)
{
    path.Replace("\\", "/");
    return path.Lower();
}

// "a/./b/../c" -> "a/c"; false when ".." climbs above the archive's top.
bool collapse(const wxString& path, wxString& out)
{
    std::vector<wxString> parts;
    wxString part;
    for (size_t i = 0; i <= path.length(); ++i) {
        if (i < path.length() && path[i] != '/') {
            part += path[i];
            continue;
        }
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    out.clear();
    for (const wxString& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return true;
}

// Serves "vezentry:<row>/<name>" to wxWidgets' file system from the entries of the
// archive of the page being shown; every other location is left to nothing, as no other
// handler serves this protocol.
class EntryFSHandler : public wxFileSystemHandler {
public:
    static EntryFSHandler& Get()
    {
        static EntryFSHandler* handler = [] {
            EntryFSHandler* h = new EntryFSHandler;
            wxFileSystem::AddHandler(h);  // owned by wxFileSystem from here on
            return h;
        }();
        return *handler;
    }

    bool CanOpen(const wxString& location) override { return GetProtocol(location) == kProtocol; }

    wxFSFile* OpenFile(wxFileSystem&, const wxString& location) override
    {
        if (!table || !CanOpen(location))
            return nullptr;
        long index = -1;
        wxString right = GetRightLocation(location);
        if (!right.BeforeFirst('/').ToLong(&index) || !table->Row(int(index)))
            return nullptr;
        std::vector<unsigned char> data;
        bool truncated = false;
        Status status = DecodeToMemory(*table, int(index), true, true, kPagePictureLimit, data, truncated);
        if (!status.Ok() || truncated)
            return nullptr;
        wxMemoryOutputStream copy;
        copy.Write(data.data(), data.size());
        return new wxFSFile(new wxMemoryInputStream(copy), location, GetMimeTypeFromExt(location), GetAnchor(location),
                            wxDateTime());
    }

    const ArchiveTable* table = nullptr;
};

} // namespace

// The page window: it asks for nothing the archive does not hold, and hands clicks and
// hovering to the view.
class EntryPage : public wxHtmlWindow {
public:
    EntryPage(HtmlView* view, const ArchiveTable& table, int row)
        : wxHtmlWindow(view, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO), view(view), table(table),
          row(row)
    {
    }

    bool GoToAnchor(const wxString& anchor) { return ScrollToAnchor(anchor); }

protected:
    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType, const wxString& url, wxString* redirect) const override
    {
        if (url.StartsWith(wxString(kProtocol) + ":"))
            return wxHTML_OPEN;
        int target = LinkedRow(table, row, url);
        if (target < 0)
            return wxHTML_BLOCK;
        *redirect = wxString::Format("%s:%d/%s", kProtocol, target, ArchiveText(table.Row(target)->filename));
        return wxHTML_REDIRECT;
    }

    void OnLinkClicked(const wxHtmlLinkInfo& link) override { view->FollowLink(link.GetHref()); }

    void OnCellMouseHover(wxHtmlCell* cell, wxCoord x, wxCoord y) override
    {
        wxHtmlLinkInfo* link = cell ? cell->GetLink(x, y) : nullptr;
        view->HoverLink(link ? link->GetHref() : wxString());
        wxHtmlWindow::OnCellMouseHover(cell, x, y);
    }

private:
    HtmlView* view;
    const ArchiveTable& table;
    int row;
};

int LinkedRow(const ArchiveTable& table, int fromRow, const wxString& href)
{
    wxString target = href.BeforeFirst('#').BeforeFirst('?');
    target.Trim().Trim(false);
    if (target.empty())
        return wxString(href).Trim(false).StartsWith("#") ? -2 : -1;
    // A scheme (http:, file:, mailto:, a drive letter) points outside the archive.
    size_t colon = target.find(':');
    if (colon != wxString::npos && target.find_first_of("/\\") > colon)
        return -1;
    target = normalised(wxURI::Unescape(target));
    wxString page;
    if (const TableRow* from = table.Row(fromRow))
        page = normalised(ArchiveText(from->filename));
    wxString folder = page.Contains("/") ? page.BeforeLast('/') + "/" : wxString();
    wxString wanted;
    if (!collapse(target.StartsWith("/") ? target : folder + target, wanted) || wanted.empty())
        return -1;
    wxString bare = wanted.AfterLast('/');
    const char* archive = table.Row(fromRow) ? table.Row(fromRow)->veskname : "";
    int best = -1, bareMatch = -1;
    for (int i = 0; i < table.RowCount(); ++i) {
        const TableRow* r = table.Row(i);
        wxString name = normalised(ArchiveText(r->filename));
        if (name == wanted) {
            // The page's own archive file first, when the table spans several.
            if (std::string(r->veskname) == archive)
                return i;
            if (best < 0)
                best = i;
        } else if (bareMatch < 0 && name.AfterLast('/') == bare) {
            bareMatch = i;
        }
    }
    return best >= 0 ? best : bareMatch;
}

HtmlView::HtmlView(wxWindow* parent, const wxString& text, const ArchiveTable& t, int r, TextViewSettings& textSettings,
                   std::function<void(int)> open)
    : wxPanel(parent), table(t), row(r), openRow(std::move(open))
{
    if (wxImage::GetHandlers().GetCount() <= 1)
        wxInitAllImageHandlers();
    EntryFSHandler::Get().table = &table;

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* bar = new wxBoxSizer(wxHORIZONTAL);
    sourceButton = new wxToggleButton(this, wxID_ANY, "Source");
    sourceButton->SetToolTip("Show the page's HTML source");
    status = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    bar->Add(sourceButton, 0, wxALL, 2);
    bar->Add(status, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);

    page = new EntryPage(this, table, row);
    page->SetPage(text);
    source = new TextView(this, text, textSettings);
    source->Hide();
    column->Add(bar, 0, wxEXPAND);
    column->Add(page, 1, wxEXPAND);
    column->Add(source, 1, wxEXPAND);
    SetSizer(column);
    sourceButton->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { ShowSource(e.IsChecked()); });
}

HtmlView::~HtmlView()
{
    if (EntryFSHandler::Get().table == &table)
        EntryFSHandler::Get().table = nullptr;
}

void HtmlView::ShowSource(bool on)
{
    sourceButton->SetValue(on);
    page->Show(!on);
    source->Show(on);
    Layout();
}

bool HtmlView::SourceShown() const { return source->IsShown(); }

wxHtmlWindow* HtmlView::Page() const { return page; }

wxString HtmlView::Status() const { return status->GetLabel(); }

void HtmlView::FollowLink(const wxString& href)
{
    int target = LinkedRow(table, row, href);
    if (target == -2) {
        page->GoToAnchor(href.AfterFirst('#'));
        return;
    }
    if (target >= 0) {
        openRow(target);
        return;
    }
    clicked = "Not opened, outside the archive: " + href;
    status->SetLabel(clicked);
}

void HtmlView::HoverLink(const wxString& href)
{
    status->SetLabel(href.empty() ? clicked : href);
}
