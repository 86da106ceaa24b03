// SPDX-License-Identifier: GPL-2.0-or-later
// The filter bar above the list, and the status bar's field of counts.
#include <algorithm>
#include <utility>
#include <vector>

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>

#include "app/gallery/thumbgallery.h"
#include "app/listview/filelistctrl.h"
#include "app/listview/rowfilter.h"
#include "app/quickview/quickviewframe.h"
#include "app/sizetext.h"
#include "app/edit/pendingedits.h"
#include "app/vezarazoz.h"
#include "format/filetypes.h"

namespace {

const char* const kAllTypes = "All types";

// Room beside the counts' text inside its field, and for the size grip.
const int kCountsMargin = 40;

} // namespace

wxString CountsText(long shown, long total, long selected, uint64_t selectedBytes)
{
    wxString text = shown == total ? wxString::Format(total == 1 ? "%ld entry" : "%ld entries", total)
                                   : wxString::Format(total == 1 ? "%ld of %ld entry" : "%ld of %ld entries", shown, total);
    if (selected > 0)
        text << wxString::Format("; %ld selected, ", selected) << SizeText(selectedBytes);
    return text;
}

wxString PicturesText(long pictures)
{
    return wxString::Format(pictures == 1 ? "%ld picture of " : "%ld pictures of ", pictures);
}

void VEZarazozFrame::buildFilterBar()
{
    filterBar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "filterBar");
    filterField = new wxSearchCtrl(filterBar, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                   wxDefaultValidator, "filterField");
    filterField->ShowCancelButton(true);
    filterField->SetDescriptiveText("Names containing, or a mask such as *.BMP");

    filterType = new wxChoice(filterBar, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                              wxDefaultValidator, "filterType");
    fillTypeChoice();

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(filterField, 1, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row->Add(filterType, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 3);
    filterBar->SetSizer(row);
    bodySizer->Insert(0, filterBar, 0, wxEXPAND);
    bodySizer->Hide(filterBar);

    filterField->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ApplyFilter(); });
    filterField->Bind(wxEVT_SEARCH_CANCEL, [this](wxCommandEvent&) {
        filterField->ChangeValue("");
        ApplyFilter();
    });
    filterType->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ApplyFilter(); });
    // Before the field's own handling: Enter, Down, Escape and Ctrl+A belong to the bar.
    filterField->Bind(wxEVT_CHAR_HOOK, &VEZarazozFrame::onFilterKey, this);
    // Escape from the rows clears the filter, and closes the bar once nothing is left to
    // clear, as it does in the field.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers() || !filterBar->IsShown()) {
            event.Skip();
            return;
        }
        wxWindow* focus = FindFocus();
        bool onRows = focus && (focus == listCtrl || focus->GetParent() == listCtrl ||
                                (gallery && focus == gallery));
        if (!onRows) {
            event.Skip();
            return;
        }
        if (!clearFilter())
            ShowFilter(false);
    });

    // The first field stays the one the extraction writes its progress into.
    statusBar->SetFieldsCount(2);
    int widths[] = {-1, 0};
    statusBar->SetStatusWidths(2, widths);
    listCtrl->onCountsChanged = [this] { showCounts(); };
}

void VEZarazozFrame::fillTypeChoice()
{
    int chosen = filterType->GetSelection();
    int chosenType = chosen > 0 ? int(reinterpret_cast<intptr_t>(filterType->GetClientData(unsigned(chosen)))) : -1;
    std::vector<char> present(size_t(FILETYPE_COUNT), 0);
    for (int i = 0, n = manager->RowCount(); i < n; ++i) {
        int t = manager->GetFileType(i);
        if (t >= 0 && t < FILETYPE_COUNT)
            present[size_t(t)] = 1;
    }
    // The types the archive has, by their descriptions, alphabetically; the type number
    // rides along.
    std::vector<std::pair<wxString, int>> types;
    for (int t = 0; t < FILETYPE_COUNT; ++t)
        if (present[size_t(t)])
            types.emplace_back(wxString::FromUTF8(FiletypeDescription(t)), t);
    std::sort(types.begin(), types.end(),
              [](const std::pair<wxString, int>& a, const std::pair<wxString, int>& b) {
                  return a.first.CmpNoCase(b.first) < 0;
              });
    filterType->Clear();
    filterType->Append(kAllTypes, reinterpret_cast<void*>(intptr_t(-1)));
    int select = 0;
    for (const auto& t : types) {
        int at = filterType->Append(t.first, reinterpret_cast<void*>(intptr_t(t.second)));
        if (t.second == chosenType)
            select = at;
    }
    filterType->SetSelection(select);
    // A type the new archive lacks would show no row at all.
    if (chosenType >= 0 && select == 0)
        ApplyFilter();
    filterBar->Layout();
}

bool VEZarazozFrame::clearFilter()
{
    if (filterField->GetValue().empty() && filterType->GetSelection() <= 0)
        return false;
    filterField->ChangeValue("");
    filterType->SetSelection(0);
    ApplyFilter();
    return true;
}

void VEZarazozFrame::onFilter(wxCommandEvent& event)
{
    (void)event;
    ShowFilter(true);
}

void VEZarazozFrame::ShowFilter(bool show)
{
    if (show) {
        bodySizer->Show(filterBar);
        Layout();
        filterField->SetFocus();
        filterField->SelectAll();
        return;
    }
    filterField->ChangeValue("");
    filterType->SetSelection(0);
    ApplyFilter();
    bodySizer->Hide(filterBar);
    Layout();
    focusRows();
}

void VEZarazozFrame::focusRows()
{
    if (ThumbnailsShown())
        gallery->SetFocus();
    else
        listCtrl->SetFocus();
}

void VEZarazozFrame::ApplyFilter()
{
    int type = -1;
    int chosen = filterType->GetSelection();
    if (chosen > 0)
        type = int(reinterpret_cast<intptr_t>(filterType->GetClientData(unsigned(chosen))));
    listCtrl->SetFilter(RowFilter(filterField->GetValue(), type));
    followFilterInQuickView();
}

void VEZarazozFrame::followFilterInQuickView()
{
    if (!quickView || listCtrl->PositionOf(quickView->Row()) >= 0)
        return;
    if (listCtrl->GetItemCount() == 0) {
        quickView->Close();
        return;
    }
    long focus = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    quickView->ShowRow(int(listCtrl->GetItemData(focus >= 0 ? focus : 0)));
}

void VEZarazozFrame::onFilterKey(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    bool plain = !event.HasAnyModifiers();
    if (plain && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_DOWN)) {
        // To the rows, on the first unless a row is focused already; that row is the
        // one the user went for, so it is selected unless it is already.
        focusRows();
        if (listCtrl->GetItemCount() > 0) {
            long focus = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
            if (focus < 0)
                focus = 0;
            if (listCtrl->GetItemState(focus, wxLIST_STATE_SELECTED) == 0)
                listCtrl->SelectOnly(focus);
            else
                listCtrl->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        }
        return;
    }
    // Ctrl+A, the window's key for selecting every row, means the field's text here; the
    // key comes here before the window's accelerators see it.
    if (key == 'A' && event.GetModifiers() == wxMOD_CONTROL) {
        filterField->SelectAll();
        return;
    }
    if (plain && key == WXK_ESCAPE) {
        // The first Escape clears the text and the type, the next one closes the bar; the
        // focus stays in the field meanwhile.
        if (!clearFilter())
            ShowFilter(false);
        return;
    }
    event.Skip();
}

void VEZarazozFrame::showCounts()
{
    if (!statusBar || statusBar->GetFieldsCount() < 2)
        return;
    wxString text;
    // Nothing to count before the first archive.
    if (listCtrl->TotalCount() > 0 || !openedPath.empty()) {
        text = CountsText(listCtrl->GetItemCount(), listCtrl->TotalCount(), listCtrl->SelectedCount(),
                          listCtrl->SelectedBytes());
        // The gallery shows only the pictures among the rows.
        if (ThumbnailsShown())
            text = PicturesText(long(gallery->CellCount())) + text;
        if (HasPendingChanges()) {
            int n = edits->ChangeCount();
            text << wxString::Format(n == 1 ? "; %d change" : "; %d changes", n);
        }
    }
    if (text == statusBar->GetStatusText(1))
        return;
    // The field as wide as its text, the first one taking the rest; sized before the text
    // goes in, so that the text is never drawn into a field of no width.
    int widths[] = {-1, text.empty() ? 0 : statusBar->GetTextExtent(text).GetWidth() + kCountsMargin};
    statusBar->SetStatusWidths(2, widths);
    statusBar->SetStatusText(text, 1);
}
