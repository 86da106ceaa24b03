#include "app/testarchive/testresultdialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxString TestSummaryText(int tested, int failed)
{
    if (failed == 0)
        return tested == 1 ? wxString("The 1 entry is intact.") : wxString::Format("All %d entries are intact.", tested);
    return wxString::Format("%d of %d %s failed the test:", failed, tested, tested == 1 ? "entry" : "entries");
}

TestResultDialog::TestResultDialog(wxWindow* parent, int tested, const std::vector<TestFailure>& f,
                                   std::function<void(int)> p)
    : wxDialog(parent, wxID_ANY, "Test archive", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      failures(f),
      pick(std::move(p)),
      summary(TestSummaryText(tested, int(f.size())))
{
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, summary), 0, wxALL, 10);
    if (!failures.empty()) {
        list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(560, 220), wxLC_REPORT | wxLC_SINGLE_SEL);
        list->InsertColumn(0, "File name");
        list->InsertColumn(1, "Archive file");
        list->InsertColumn(2, "Reason");
        for (size_t i = 0; i < failures.size(); ++i) {
            long item = list->InsertItem(long(i), failures[i].name);
            list->SetItem(item, 1, failures[i].archive);
            list->SetItem(item, 2, failures[i].reason);
        }
        for (int c = 0; c < 3; ++c)
            list->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &TestResultDialog::onActivated, this);
        sizer->Add(new wxStaticText(this, wxID_ANY, "Double-click a file to select it in the list."), 0,
                   wxLEFT | wxRIGHT, 10);
        sizer->Add(list, 1, wxEXPAND | wxALL, 10);
    }
    sizer->Add(CreateSeparatedButtonSizer(wxOK), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);
    CentreOnParent();
}

void TestResultDialog::Activate(long position)
{
    if (position < 0 || size_t(position) >= failures.size())
        return;
    if (pick)
        pick(failures[size_t(position)].index);
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

void TestResultDialog::onActivated(wxListEvent& event)
{
    Activate(event.GetIndex());
}
