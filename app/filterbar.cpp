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
#include "app/sizetext.h"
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

void VEZarazozFrame::buildFilterBar()
{
    filterBar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "filterBar");
    filterField = new wxSearchCtrl(filterBar, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                   wxDefaultValidator, "filterField");
    filterField->ShowCancelButton(true);
    filterField->SetDescriptiveText("Names containing, or a mask such as *.BMP");

    // Every type by its description, alphabetically; the type number rides along.
    std::vector<std::pair<wxString, int>> types;
    for (int t = 0; t < FILETYPE_COUNT; ++t)
        types.emplace_back(wxString::FromUTF8(FiletypeDescription(t)), t);
    std::sort(types.begin(), types.end(),
              [](const std::pair<wxString, int>& a, const std::pair<wxString, int>& b) {
                  return a.first.CmpNoCase(b.first) < 0;
              });
    filterType = new wxChoice(filterBar, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                              wxDefaultValidator, "filterType");
    filterType->Append(kAllTypes, reinterpret_cast<void*>(intptr_t(-1)));
    for (const auto& t : types)
        filterType->Append(t.first, reinterpret_cast<void*>(intptr_t(t.second)));
    filterType->SetSelection(0);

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
    // Before the field's own handling: Enter, Down and Escape belong to the bar.
    filterField->Bind(wxEVT_CHAR_HOOK, &VEZarazozFrame::onFilterKey, this);

    // The first field stays the one the extraction writes its progress into.
    statusBar->SetFieldsCount(2);
    int widths[] = {-1, 0};
    statusBar->SetStatusWidths(2, widths);
    listCtrl->onCountsChanged = [this] { showCounts(); };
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
}

void VEZarazozFrame::onFilterKey(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    bool plain = !event.HasAnyModifiers();
    if (plain && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_DOWN)) {
        // To the rows, on the first unless a row is focused already.
        focusRows();
        if (listCtrl->GetItemCount() > 0 && listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) < 0)
            listCtrl->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        return;
    }
    if (plain && key == WXK_ESCAPE) {
        // A field with nothing to clear closes the bar.
        if (filterField->GetValue().empty() && filterType->GetSelection() <= 0) {
            ShowFilter(false);
            return;
        }
        filterField->ChangeValue("");
        ApplyFilter();
        focusRows();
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
    if (listCtrl->TotalCount() > 0 || !openedPath.empty())
        text = CountsText(listCtrl->GetItemCount(), listCtrl->TotalCount(), listCtrl->SelectedCount(),
                          listCtrl->SelectedBytes());
    if (text == statusBar->GetStatusText(1))
        return;
    // The field as wide as its text, the first one taking the rest; sized before the text
    // goes in, so that the text is never drawn into a field of no width.
    int widths[] = {-1, text.empty() ? 0 : statusBar->GetTextExtent(text).GetWidth() + kCountsMargin};
    statusBar->SetStatusWidths(2, widths);
    statusBar->SetStatusText(text, 1);
}
