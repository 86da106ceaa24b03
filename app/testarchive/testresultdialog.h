#ifndef VEZ_APP_TESTARCHIVE_TESTRESULTDIALOG_H
#define VEZ_APP_TESTARCHIVE_TESTRESULTDIALOG_H

#include <functional>
#include <vector>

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

// The result of Test archive: "All N entries are intact.", or the failing rows, of which
// a double-click picks one (`pick` receives its table row and the dialog closes).
class TestResultDialog : public wxDialog {
public:
    TestResultDialog(wxWindow* parent, int tested, const std::vector<TestFailure>& failures,
                     std::function<void(int)> pick);

    wxString Summary() const { return summary; }
    wxListCtrl* FailureList() const { return list; }
    // A double-click on the failure shown at `position`.
    void Activate(long position);

private:
    void onActivated(wxListEvent& event);

    std::vector<TestFailure> failures;
    std::function<void(int)> pick;
    wxString summary;
    wxListCtrl* list = nullptr;
};

// "All 3 entries are intact." / "2 of 5 entries failed the test:".
wxString TestSummaryText(int tested, int failed);

#endif
