// SPDX-License-Identifier: GPL-2.0-or-later
// The result dialog of Test archive: the failing rows, picked, copied or saved.
#include "app/testarchive/testresultdialog.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "app/dialogfolders.h"
#include "app/listview/textwidths.h"

namespace {

// The order here is the order of field(): 0 is the name, 1 the archive file, 2 the reason;
// kColumns must equal this array's length, since the constructor and fitColumns index it by
// column.
const char* const kHeadings[] = {"File name", "Archive file", "Reason"};
const int kColumns = 3;
// Room beside a cell's text and a heading's label, as in the file list.
const int kCellMargin = 12;
const int kHeadingMargin = 16;
// The list's first size: as wide as its columns within these bounds, some rows high.
const int kMinListWidth = 560;
// Only the height is fixed here; fitColumns works out the width.
const int kListHeight = 220;

// Every column other than 0 and 1 gives the reason, so callers must keep the column within 0 to
// kColumns - 1.
const wxString& field(const TestFailure& f, long column)
{
    return column == 0 ? f.name : column == 1 ? f.archive : f.reason;
}

// Reads its rows from the dialog's failures when they are drawn, so that a test in
// which every one of a million entries fails shows at once.
class FailureListCtrl : public wxListCtrl {
public:
    // Keeps a reference to the vector it is given, so that vector must outlive the list and keep
    // the size handed to SetItemCount.
    FailureListCtrl(wxWindow* parent, const std::vector<TestFailure>& failures)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
          failures(failures)
    {
    }

protected:
    // The virtual list asks for each cell it draws; a row or column out of range gives an empty
    // string instead of reading past the vector.
    wxString OnGetItemText(long item, long column) const override
    {
        if (item < 0 || size_t(item) >= failures.size() || column < 0 || column >= kColumns)
            return wxString();
        return field(failures[size_t(item)], column);
    }

private:
    const std::vector<TestFailure>& failures;
};

} // namespace

// The plural follows tested, not failed: (1, 0) gives "The 1 entry is intact.", (5, 2) gives "2 of
// 5 entries failed the test:", and (1, 1) gives "1 of 1 entry failed the test:".
wxString TestSummaryText(int tested, int failed)
{
    if (failed == 0)
        return tested == 1 ? wxString("The 1 entry is intact.") : wxString::Format("All %d entries are intact.", tested);
    return wxString::Format("%d of %d %s failed the test:", failed, tested, tested == 1 ? "entry" : "entries");
}

// CopiedText and ReportText both use this, so copied and saved rows have the same shape.
wxString FailureLine(const TestFailure& failure)
{
    return failure.name + "\t" + failure.archive + "\t" + failure.reason + "\n";
}

// total starts equal to tested and archive starts empty, so a report made without SetReportHeading
// never shows "(stopped)".
TestResultDialog::TestResultDialog(wxWindow* parent, int tested, const std::vector<TestFailure>& f,
                                   std::function<void(int)> p)
    : wxDialog(parent, wxID_ANY, "Test archive", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      failures(f),
      pick(std::move(p)),
      summary(TestSummaryText(tested, int(f.size()))),
      tested(tested),
      total(tested),
      when(wxDateTime::Now())
{
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, summary), 0, wxALL, 10);
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    // With no failures the dialog has only the summary and OK, list stays null, and the copy,
    // select-all and save handlers are never bound.
    if (!failures.empty()) {
        list = new FailureListCtrl(this, failures);
        for (int c = 0; c < kColumns; ++c)
            list->InsertColumn(c, kHeadings[c]);
        // Only the count is set; the rows come from OnGetItemText as they are drawn.
        list->SetItemCount(long(failures.size()));
        // Comes after InsertColumn, because fitColumns sets each column's width by index.
        fitColumns();
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &TestResultDialog::onActivated, this);
        sizer->Add(new wxStaticText(this, wxID_ANY, "Double-click a file to select it in the list."), 0,
                   wxLEFT | wxRIGHT, 10);
        sizer->Add(list, 1, wxEXPAND | wxALL, 10);

        buttons->Add(new wxButton(this, wxID_SAVE, "&Save..."));
        Bind(wxEVT_BUTTON, &TestResultDialog::onSave, this, wxID_SAVE);
        Bind(wxEVT_MENU, &TestResultDialog::onCopy, this, wxID_COPY);
        Bind(wxEVT_MENU, &TestResultDialog::onSelectAll, this, wxID_SELECTALL);
        // No menu holds Copy or Select all, so these keys reach onCopy and onSelectAll only
        // through this table.
        wxAcceleratorEntry keys[2];
        keys[0].Set(wxACCEL_CTRL, 'C', wxID_COPY);
        keys[1].Set(wxACCEL_CTRL, 'A', wxID_SELECTALL);
        SetAcceleratorTable(wxAcceleratorTable(2, keys));
    }
    buttons->AddStretchSpacer();
    wxButton* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->Add(ok);
    sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
    // Escape closes the dialog with OK, the one button that always exists.
    SetEscapeId(wxID_OK);
    SetSizerAndFit(sizer);
    CentreOnParent();
}

// The columns as wide as their widest text, which the list's own fitting would find
// only among the rows on screen; the list as wide as its columns while the screen has
// room, and scrolled sideways when it has not.
void TestResultDialog::fitColumns()
{
    // Cells are measured in the list's font; headings take the wider of that font and the default
    // GUI font.
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    wxClientDC headingDc(list);
    headingDc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    TextWidths widths(dc);
    int total = 0;
    for (int c = 0; c < kColumns; ++c) {
        WidestText widest(widths);
        for (size_t i = 0; i < failures.size(); ++i)
            widest.Offer(i, field(failures[i], c).utf8_str());
        // held keeps the text alive after the lambda returns, so the pointer it hands back stays
        // valid until the next call.
        wxScopedCharBuffer held;
        int cells = widest.Width([&](size_t i) {
            held = field(failures[i], c).utf8_str();
            return held.data();
        });
        int heading = std::max(dc.GetTextExtent(kHeadings[c]).GetWidth(), headingDc.GetTextExtent(kHeadings[c]).GetWidth());
        // Example: cells 300 wide and a heading 80 wide give max(312, 96) = 312.
        int width = std::max(cells + kCellMargin, heading + kHeadingMargin);
        list->SetColumnWidth(c, width);
        total += width;
    }
    int screen = wxDisplay(GetParent() ? GetParent() : this).GetClientArea().GetWidth();
    int scrollbar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list);
    // Example on a 1920-wide screen: columns of 500 plus a scrollbar of 15 give 523, which is
    // raised to 560. Columns of 2000 give 2023, which is capped at 1536, and the list scrolls. On
    // a 600-wide screen the cap is still 560, never 480.
    int width = std::min(std::max(total + scrollbar + 8, kMinListWidth), std::max(kMinListWidth, screen * 4 / 5));
    list->SetInitialSize(wxSize(width, kListHeight));
}

void TestResultDialog::Activate(long position)
{
    // A position outside the vector, such as -1, is ignored, and so is a null pick.
    if (position < 0 || size_t(position) >= failures.size())
        return;
    if (pick)
        pick(failures[size_t(position)].index);
}

void TestResultDialog::onActivated(wxListEvent& event)
{
    Activate(event.GetIndex());
}

wxString TestResultDialog::CopiedText() const
{
    wxString text;
    // any is false when there is no list or nothing is selected, and then every failure is copied;
    // otherwise only the selected rows are copied, in vector order.
    bool any = list && list->GetSelectedItemCount() > 0;
    for (size_t i = 0; i < failures.size(); ++i)
        if (!any || list->GetItemState(long(i), wxLIST_STATE_SELECTED))
            text += FailureLine(failures[i]);
    return text;
}

void TestResultDialog::onCopy(wxCommandEvent& event)
{
    (void)event;
    wxClipboardLocker open;
    // If the clipboard cannot be opened, nothing is copied and no message is shown.
    if (!open)
        return;
    wxTheClipboard->SetData(new wxTextDataObject(CopiedText()));
    // The text stays on the clipboard after the dialog, and the program, have gone.
    wxTheClipboard->Flush();
}

void TestResultDialog::onSelectAll(wxCommandEvent& event)
{
    (void)event;
    // Index -1 gives the state to every row.
    list->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void TestResultDialog::SetReportHeading(const wxString& a, int t, const wxDateTime& w)
{
    archive = a;
    // total is the archive's entry count, so a tested count below it marks the run as stopped in
    // ReportText.
    total = t;
    when = w;
}

wxString TestResultDialog::ReportText() const
{
    int failed = int(failures.size());
    wxString text = "Archive: " + archive + "\n";
    text << "Date: " << when.Format("%Y-%m-%d %H:%M:%S %z") << "\n";
    text << "Entries: ";
    // Example: 40 tested of 100 with 3 failures reads "Entries: 40 of 100 tested (stopped), 37
    // intact, 3 failed".
    if (tested < total)
        text << wxString::Format("%d of %d tested (stopped)", tested, total);
    else
        text << wxString::Format("%d tested", tested);
    text << wxString::Format(", %d intact, %d failed\n\n", tested - failed, failed);
    for (const TestFailure& f : failures)
        text += FailureLine(f);
    return text;
}

bool TestResultDialog::SaveTo(const wxString& path) const
{
    wxString text = ReportText();
    wxFFile file;
    {
        wxLogNull quiet;  // the box below says it once
        // "wb" writes the UTF-8 bytes and the \n line ends unchanged and empties any existing
        // file.
        if (!file.Open(path, "wb"))
            return false;
    }
    wxScopedCharBuffer bytes = text.utf8_str();
    bool written = file.Write(bytes.data(), bytes.length()) == bytes.length();
    // Close runs even after a short write; true needs both the full write and the close.
    return file.Close() && written;
}

void TestResultDialog::onSave(wxCommandEvent& event)
{
    (void)event;
    wxFileDialog dialog(this, "Save the test result", LastDialogFolder("TestResult"), "test-result.txt",
                        "Text files (*.txt)|*.txt|All files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The folder is remembered before writing, so the next Save dialog opens there even if this
    // save fails.
    RememberDialogFolder("TestResult", dialog.GetPath());
    if (!SaveTo(dialog.GetPath())) {
        wxMessageDialog box(this, "Unable to write " + dialog.GetPath() + ".", "Save the test result",
                            wxOK | wxICON_ERROR);
        box.ShowModal();
    }
}
