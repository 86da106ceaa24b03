// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_TESTARCHIVE_TESTRESULTDIALOG_H
#define VEZ_APP_TESTARCHIVE_TESTRESULTDIALOG_H

#include <functional>
#include <vector>

#include <wx/datetime.h>
#include <wx/dialog.h>

class wxListCtrl;
class wxListEvent;

// One row that failed the test.
struct TestFailure {
    int index;          // table row
    wxString name;
    wxString archive;   // the archive file that holds it
    wxString reason;
};

// The result of Test archive: "All N entries are intact.", or the failing rows. A
// double-click on one picks it (`pick` receives its table row) and leaves the dialog
// open for the next; Ctrl+C copies the rows as text and Save... writes them to a file.
class TestResultDialog : public wxDialog {
public:
    TestResultDialog(wxWindow* parent, int tested, const std::vector<TestFailure>& failures,
                     std::function<void(int)> pick);

    wxString Summary() const { return summary; }
    wxListCtrl* FailureList() const { return list; }
    // A double-click on the failure shown at `position`.
    void Activate(long position);
    // What Ctrl+C copies: the selected rows, or every row when none is selected.
    wxString CopiedText() const;
    // What the saved report begins with: the archive tested, how many of its `total`
    // entries were tested, and when.
    void SetReportHeading(const wxString& archive, int total, const wxDateTime& when = wxDateTime::Now());
    // The saved report: that heading, then every row.
    wxString ReportText() const;
    // The report into the text file `path`; false when it cannot be written.
    bool SaveTo(const wxString& path) const;

private:
    void onActivated(wxListEvent& event);
    void onCopy(wxCommandEvent& event);
    void onSelectAll(wxCommandEvent& event);
    void onSave(wxCommandEvent& event);
    void fitColumns();

    std::vector<TestFailure> failures;
    std::function<void(int)> pick;
    wxString summary;
    int tested;
    int total;
    wxString archive;
    wxDateTime when;
    wxListCtrl* list = nullptr;
};

// "All 3 entries are intact." / "2 of 5 entries failed the test:".
wxString TestSummaryText(int tested, int failed);

// One failure as a line of text: name, archive file and reason, separated by tabs.
wxString FailureLine(const TestFailure& failure);

#endif
