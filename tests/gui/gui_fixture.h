// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_GUI_FIXTURE_H
#define VEZ_TESTS_GUI_FIXTURE_H

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dirdlg.h>
#include <wx/textdlg.h>
#include <wx/testing.h>

#include "app/listview/filelistctrl.h"
#include "app/vezarazoz.h"
#include "archive_fixtures.h"
#include "testutil.h"

// Dialog expectations report to the test instead of asserting, and an unexpected dialog
// is dismissed rather than left waiting for a user.
class GTestModalHook : public wxTestingModalHook {
public:
    GTestModalHook(const char* file, int line, const char* func);
    ~GTestModalHook() override;

protected:
    int Enter(wxDialog* dlg) override;
    void ReportFailure(const wxString& msg) override;
};
#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook

// Whether a progress dialog is on the screen.
bool ProgressDialogShown();

// What a message box showed.
struct BoxSeen {
    wxString message;
    wxString caption;
    long style = 0;
    int shown = 0;
    bool overProgress = false;  // a progress dialog was still on the screen
};

// A message box answered with `answer` (wxOK, wxCANCEL), recording what it showed.
class ExpectBox : public wxExpectModal<wxMessageDialog> {
public:
    ExpectBox(int answer, BoxSeen* seen) : wxExpectModal<wxMessageDialog>(answer), seen(seen) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        if (seen) {
            seen->message = dlg->GetMessage();
            seen->caption = dlg->GetCaption();
            seen->style = dlg->GetMessageDialogStyle();
            seen->overProgress = seen->overProgress || ProgressDialogShown();
            ++seen->shown;
        }
        return m_id;
    }

private:
    BoxSeen* seen;
};

// The Open dialog answered with a file. GTK's chooser learns a file in a folder it has
// not shown yet only once it has read that folder, so the answer waits for it.
class ExpectFile : public wxExpectModal<wxFileDialog> {
public:
    explicit ExpectFile(const wxString& path, int id = wxID_OK, wxString* seen = nullptr)
        : wxExpectModal<wxFileDialog>(path, id), seen(seen)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dlg) const override;

private:
    // "message|wildcard|filter index|style" of the dialog, when asked for.
    wxString* seen;
};

// The folder chooser, answered with a folder (OK) or cancelled.
class ExpectDir : public wxExpectModalBase<wxDirDialog, ExpectDir> {
public:
    ExpectDir(const wxString& path, int id, wxString* message = nullptr) : path(path), id(id), message(message) {}

protected:
    int OnInvoked(wxDirDialog* dlg) const override
    {
        if (message)
            *message = dlg->GetMessage();
        dlg->SetPath(path);
        dlg->wxDirDialogBase::SetPath(path);
        return id;
    }

private:
    wxString path;
    int id;
    wxString* message;
};

// A text question (the mask dialog), answered with a text, recording its title.
class ExpectText : public wxExpectModalBase<wxTextEntryDialog, ExpectText> {
public:
    ExpectText(const wxString& text, int id = wxID_OK, wxString* seen = nullptr) : text(text), id(id), seen(seen) {}

protected:
    int OnInvoked(wxTextEntryDialog* dlg) const override
    {
        if (seen)
            *seen = dlg->GetTitle() + "|" + dlg->GetValue();
        dlg->SetValue(text);
        return id;
    }

private:
    wxString text;
    int id;
    wxString* seen;
};

// The folder the program started in.
extern std::string g_startDir;

// The real window, put back into its start-up state before each test, with the current
// folder moved to a fresh temporary one.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    VEZarazozFrame* frame() { return g_frame; }
    FileListCtrl* list() { return g_frame->listCtrl; }
    VeskManager* manager() { return g_frame->manager; }

    // Writes an archive into the test's folder and returns its path.
    std::string writeArchive(const std::string& name, const std::vector<VskEntryPlan>& entries);
    std::string writeArchive(const std::string& name, const VskWriter& w);

    // Opens through the real Open command, answering its dialog with `path`.
    void openThroughDialog(const std::string& path, BoxSeen* box = nullptr, int expectBox = 0);
    // Quiet open of a good archive, with no boxes expected.
    void open(const std::string& path);

    // Sends a menu command; for check items `checked` is the item's new state.
    void menu(int id);
    void toggle(int id, bool checked);
    void clickColumn(int column);

    std::vector<std::string> column(int col);
    void select(const std::vector<long>& positions);
    // Names of the selected rows, in display order.
    std::vector<std::string> selectedNames();
    std::string status() { return std::string(g_frame->statusBar->GetStatusText(0).utf8_str()); }
    std::string logText();
    void runPending();

    TempDir dir;
    std::unique_ptr<ScopedCwd> cwd;
    size_t logStart = 0;
};

#endif
