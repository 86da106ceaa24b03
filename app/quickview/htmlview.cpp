// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's HTML body: the page drawn from the archive alone, and its source.
#include "app/quickview/htmlview.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <wx/filesys.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/html/winpars.h>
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

// The page's parser, which reads a picture only from the entry of the archive that its
// location names. It never asks wxWidgets' file system: that one reads '#' and ':' in a
// location as a way on to other files and protocols, and an entry's name may hold both.
class EntryParser : public wxHtmlWinParser {
public:
    EntryParser(wxHtmlWindowInterface* window, const ArchiveTable& table, int row)
        : wxHtmlWinParser(window), table(table), row(row)
    {
    }

    wxFSFile* OpenURL(wxHtmlURLType, const wxString& url) const override
    {
        int target = LinkedRow(table, row, url);
        if (target < 0)
            return nullptr;
        std::vector<unsigned char> data;
        bool truncated = false;
        Status status = DecodeToMemory(table, target, true, true, kPagePictureLimit, data, truncated);
        if (!status.Ok() || truncated)
            return nullptr;
        wxMemoryOutputStream copy;
        copy.Write(data.data(), data.size());
        // The type only tells an animation from a still picture.
        wxString name = ArchiveText(table.Row(target)->filename).Lower();
        return new wxFSFile(new wxMemoryInputStream(copy), wxString::Format("entry %d", target),
                            name.EndsWith(".gif") ? "image/gif" : "", wxEmptyString, wxDateTime());
    }

private:
    const ArchiveTable& table;
    int row;
};

bool startsWithNoCase(const std::wstring& text, size_t at, const wchar_t* what)
{
    for (size_t i = 0; what[i]; ++i)
        if (at + i >= text.size() || std::towupper(text[at + i]) != std::towupper(what[i]))
            return false;
    return true;
}

} // namespace

// The page window: it asks for nothing the archive does not hold, and hands clicks and
// hovering to the view.
class EntryPage : public wxHtmlWindow {
public:
    EntryPage(HtmlView* view, const ArchiveTable& table, int row)
        : wxHtmlWindow(view, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO), view(view)
    {
        // The window owns its parser and deletes it; this one takes the place of the
        // parser made for the empty page the window starts with.
        delete m_Parser;
        m_Parser = new EntryParser(this, table, row);
        m_Parser->SetFS(m_FS);
    }

    bool GoToAnchor(const wxString& anchor) { return ScrollToAnchor(anchor); }

protected:
    // Only the parser above loads anything; whatever else asks is refused.
    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType, const wxString&, wxString*) const override { return wxHTML_BLOCK; }

    void OnLinkClicked(const wxHtmlLinkInfo& link) override { view->FollowLink(link.GetHref()); }

    void OnCellMouseHover(wxHtmlCell* cell, wxCoord x, wxCoord y) override
    {
        wxHtmlLinkInfo* link = cell ? cell->GetLink(x, y) : nullptr;
        view->HoverLink(link ? link->GetHref() : wxString());
        wxHtmlWindow::OnCellMouseHover(cell, x, y);
    }

private:
    HtmlView* view;
};

int LinkedRow(const ArchiveTable& table, int fromRow, const wxString& href)
{
    wxString target = href.BeforeFirst('#').BeforeFirst('?');
    target.Trim().Trim(false);
    if (target.empty())
        return wxString(href).Trim(false).StartsWith("#") ? kLinkWithinPage : kLinkNoEntry;
    // A scheme (http:, file:, mailto:, a drive letter) points outside the archive.
    size_t colon = target.find(':');
    if (colon != wxString::npos && target.find_first_of("/\\") > colon)
        return kLinkOutside;
    target = normalised(wxURI::Unescape(target));
    wxString page;
    if (const TableRow* from = table.Row(fromRow))
        page = normalised(ArchiveText(from->filename));
    wxString folder = page.Contains("/") ? page.BeforeLast('/') + "/" : wxString();
    wxString wanted;
    if (!collapse(target.StartsWith("/") ? target : folder + target, wanted))
        return kLinkOutside;
    if (wanted.empty())
        return kLinkNoEntry;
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
    if (best >= 0)
        return best;
    return bareMatch >= 0 ? bareMatch : kLinkNoEntry;
}

size_t PageNestingDepth(const wxString& page)
{
    // Tags pair up as the page parser pairs them: an end tag closes the latest open tag
    // of its name that is still open, and a tag that nothing closes holds nothing. Each
    // pair encloses what lies between its two tags; the depth is the most pairs around
    // any one place.
    const std::wstring text = page.ToStdWstring();
    std::map<std::wstring, std::vector<size_t>> open;
    std::vector<std::pair<size_t, int>> edges;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != L'<')
            continue;
        if (startsWithNoCase(text, i, L"<!--")) {
            size_t end = text.find(L"-->", i + 4);
            if (end == std::wstring::npos)
                break;
            i = end + 2;
            continue;
        }
        const size_t start = i;
        std::wstring name;
        for (++i; i < n && text[i] != L'>' && !std::iswspace(text[i]) && name.size() < 255; ++i)
            name += wchar_t(std::towupper(text[i]));
        while (i < n && text[i] != L'>')
            ++i;
        if (!name.empty() && name[0] == L'/') {
            auto it = open.find(name.substr(1));
            if (it != open.end() && !it->second.empty()) {
                edges.emplace_back(it->second.back(), 1);
                edges.emplace_back(start, -1);
                it->second.pop_back();
            }
            continue;
        }
        open[name].push_back(start);
        // A script's or style's text is not markup.
        if (name == L"SCRIPT" || name == L"STYLE") {
            const std::wstring close = L"</" + name;
            for (size_t at = text.find(L"</", i); at != std::wstring::npos; at = text.find(L"</", at + 2))
                if (startsWithNoCase(text, at, close.c_str())) {
                    i = at - 1;
                    break;
                }
        }
    }
    std::sort(edges.begin(), edges.end());
    size_t depth = 0, deepest = 0;
    for (const auto& edge : edges) {
        depth += edge.second;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

HtmlView::HtmlView(wxWindow* parent, const wxString& text, const ArchiveTable& t, int r, TextViewSettings& textSettings,
                   std::function<void(int)> open)
    : wxPanel(parent), table(t), row(r), openRow(std::move(open))
{
    if (wxImage::GetHandlers().GetCount() <= 1)
        wxInitAllImageHandlers();

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* bar = new wxBoxSizer(wxHORIZONTAL);
    sourceButton = new wxToggleButton(this, wxID_ANY, "Source");
    sourceButton->SetToolTip("Show the page's HTML source");
    status = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    bar->Add(sourceButton, 0, wxALL, 2);
    bar->Add(status, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);

    page = new EntryPage(this, table, row);
    size_t depth = PageNestingDepth(text);
    // The page parser recurses once for each level and would run out of stack on a
    // page nested deep enough; such a page is shown as its source only.
    tooDeep = depth > kMaxPageDepth;
    if (!tooDeep)
        page->SetPage(text);
    source = new TextView(this, text, textSettings);
    column->Add(bar, 0, wxEXPAND);
    column->Add(page, 1, wxEXPAND);
    column->Add(source, 1, wxEXPAND);
    SetSizer(column);
    sourceButton->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { ShowSource(e.IsChecked()); });
    if (tooDeep) {
        clicked = wxString::Format("Tags nested %zu deep, too deep to draw: the source is shown.", depth);
        status->SetLabel(clicked);
        sourceButton->Disable();
    }
    ShowSource(tooDeep);
}

void HtmlView::ShowSource(bool on)
{
    on = on || tooDeep;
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
    if (target == kLinkWithinPage) {
        page->GoToAnchor(href.AfterFirst('#'));
        return;
    }
    if (target >= 0) {
        openRow(target);
        return;
    }
    clicked = (target == kLinkOutside ? "Not opened, outside the archive: " : "Not opened, not in the archive: ") + href;
    status->SetLabel(clicked);
}

void HtmlView::HoverLink(const wxString& href)
{
    status->SetLabel(href.empty() ? clicked : href);
}
