// SPDX-License-Identifier: GPL-2.0-or-later
// Starts the real application object and window, then runs the tests inside it.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/progdlg.h>

#include "app/edit/pendingedits.h"
#include "gui_fixture.h"
#include "support/logger.h"

// Set in main to this run's temporary folder, which also becomes HOME.
std::string g_startDir;

namespace {

// Counts the GTestModalHook objects alive: each one adds one when it is made and takes one away
// when it is destroyed. While the count is above zero, the stray-dialog hook stands aside.
int g_testHooks = 0;

// Outside wxTEST_DIALOG no dialog is expected; one that appears fails the test and is
// dismissed instead of waiting forever for a user.
class StrayDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dlg) override
    {
        // Returning wxID_NONE lets the dialog go on to the test's own hook.
        if (g_testHooks > 0)
            return wxID_NONE;
        ADD_FAILURE() << "unexpected dialog: " << dlg->GetTitle().utf8_str().data() << " "
                      << (dynamic_cast<wxMessageDialog*>(dlg)
                              ? dynamic_cast<wxMessageDialog*>(dlg)->GetMessage().utf8_str().data()
                              : "");
        // Answering with Cancel means the dialog never waits for a user.
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

GTestModalHook::GTestModalHook(const char* file, int line, const char* func) : wxTestingModalHook(file, line, func)
{
    ++g_testHooks;
}

GTestModalHook::~GTestModalHook() { --g_testHooks; }

int GTestModalHook::Enter(wxDialog* dlg)
{
    // When the base hook gives wxID_NONE, which would let the dialog show and wait, Cancel is
    // returned instead.
    int result = wxTestingModalHook::Enter(dlg);
    return result == wxID_NONE ? wxID_CANCEL : result;
}

bool ProgressDialogShown()
{
    // Checks every top-level window for a generic progress dialog that is shown. ExpectBox uses
    // this to note a box that appeared over a progress dialog.
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<wxGenericProgressDialog*>(w) && w->IsShown())
            return true;
    return false;
}

int ExpectFile::OnInvoked(wxFileDialog* dlg) const
{
    if (seen)
        *seen = wxString::Format("%s|%s|%d|%ld", dlg->GetMessage(), dlg->GetWildcard(), dlg->GetFilterIndex(),
                                 dlg->GetWindowStyle() & (wxFD_OPEN | wxFD_SAVE | wxFD_MULTIPLE));
    // The base class puts the expected path into the dialog and gives back the answer.
    int id = wxExpectModal<wxFileDialog>::OnInvoked(dlg);
    // A dialog for several files tells its choice only as a list.
    auto chosen = [dlg] {
        if (!dlg->HasFlag(wxFD_MULTIPLE))
            return dlg->GetPath();
        wxArrayString paths;
        dlg->GetPaths(paths);
        // With multiple selection, the choice counts only when exactly one path is chosen.
        return paths.size() == 1 ? paths[0] : wxString();
    };
    // The loop polls up to 200 times, sleeping 10 ms and yielding each time, until the dialog
    // reports the expected path. It returns the same answer even if the path never shows up.
    for (int i = 0; i < 200 && chosen() != m_path; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    return id;
}

void GTestModalHook::ReportFailure(const wxString& msg)
{
    // Failures from wx's testing hook become gtest failures rather than wx reports.
    ADD_FAILURE() << msg.utf8_str().data();
}

void WindowTest::SetUp()
{
    ASSERT_NE(g_frame, nullptr);
    // Each test works in a fresh temporary folder, so its archives and extracted files are its
    // own.
    cwd.reset(new ScopedCwd(dir.path()));
    GetLogger()->Flush();
    // The log's length now is remembered, so logText returns only what this test adds.
    logStart = ReadText(wxGetApp().userFiles.log).size();
    // Back to the state of a fresh start.
    CaptureOut([&] {
        manager()->EnableOption(OPT_CONVERT_BITMAPS | OPT_DECOMPRESS);
        manager()->SetExtractToPath("");
    });
    // The menu marks are set to match the options just enabled and the default picture options.
    frame()->fileMenu->Check(ID_CONVERT_BITMAPS, true);
    frame()->fileMenu->Check(ID_DECOMPRESS, true);
    manager()->picture = PictureOptions();
    frame()->fileMenu->Check(ID_SAVE_PNG, false);
    frame()->fileMenu->Check(ID_FULL_RANGE, false);
    frame()->ShowFilter(false);
    frame()->ForgetChanges();
    if (frame()->edits)
        frame()->edits->Close();
    // The rows are emptied and the sort direction and column widths are reset, so no test inherits
    // the previous one's list.
    list()->EmptyRows();
    list()->ascending = false;
    for (int c = 0; c < list()->GetColumnCount(); ++c)
        list()->SetColumnSetByUser(c, false);
    frame()->openedPath = "";
    frame()->extractToFolder = "";
    frame()->extractToExisting = ExistingFiles::Overwrite;
    frame()->statusBar->SetStatusText("", 0);
}

void WindowTest::TearDown()
{
    list()->EmptyRows();
    // Dropping the ScopedCwd made in SetUp ends the switch into the test folder.
    cwd.reset();
}

std::string WindowTest::writeArchive(const std::string& name, const VskWriter& w)
{
    std::string path = dir.file(name);
    // A failed write is recorded as a failure, but the path is still returned.
    EXPECT_TRUE(w.writeFile(path));
    return path;
}

std::string WindowTest::writeArchive(const std::string& name, const std::vector<VskEntryPlan>& entries)
{
    VskWriter w;
    // Every entry goes into a single directory of the archive.
    w.addDirectory(Directory(entries));
    return writeArchive(name, w);
}

void WindowTest::openThroughDialog(const std::string& path, BoxSeen* box, int expectBox)
{
    CaptureOut([&] {
        if (expectBox) {
            // The Open command runs with the file dialog answered with the path, and then a
            // message box answered with expectBox.
            wxTEST_DIALOG(menu(ID_OPEN), ExpectFile(wxString::FromUTF8(path.c_str())),
                          ExpectBox(expectBox, box));
        } else {
            wxTEST_DIALOG(menu(ID_OPEN), ExpectFile(wxString::FromUTF8(path.c_str())));
        }
    });
}

void WindowTest::open(const std::string& path)
{
    // This calls OpenArchive directly, without a dialog, and the test stops if no file table was
    // loaded.
    CaptureOut([&] { frame()->OpenArchive(wxString::FromUTF8(path.c_str())); });
    ASSERT_NE(manager()->fileTable, nullptr) << path;
}

void WindowTest::menu(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame());
    frame()->ProcessWindowEvent(event);
}

void WindowTest::toggle(int id, bool checked)
{
    // The menu has already toggled its mark when the handler runs.
    frame()->fileMenu->Check(id, checked);
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame());
    event.SetInt(checked ? 1 : 0);
    frame()->ProcessWindowEvent(event);
}

void WindowTest::clickColumn(int col)
{
    wxListEvent event(wxEVT_LIST_COL_CLICK, list()->GetId());
    event.SetEventObject(list());
    event.m_col = col;
    // The column click is delivered to the list's own event handler, as a click on the header
    // would be.
    list()->GetEventHandler()->ProcessEvent(event);
}

std::vector<std::string> WindowTest::column(int col)
{
    std::vector<std::string> out;
    for (long i = 0; i < list()->GetItemCount(); ++i)
        out.push_back(std::string(list()->GetCellContentsString(i, col).utf8_str()));
    return out;
}

std::vector<std::string> WindowTest::selectedNames()
{
    std::vector<std::string> out;
    for (long pos = list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); pos != -1;
         pos = list()->GetNextItem(pos, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        out.push_back(std::string(list()->GetCellContentsString(pos, 0).utf8_str()));
    return out;
}

void WindowTest::select(const std::vector<long>& positions)
{
    // Item -1 clears the selection on every row before the given positions are selected. The focus
    // is not changed.
    list()->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    for (long p : positions)
        list()->SetItemState(p, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

std::string WindowTest::logText()
{
    GetLogger()->Flush();
    std::string all = ReadText(wxGetApp().userFiles.log);
    // If the log is now shorter than it was at SetUp, the result is empty.
    return all.size() > logStart ? all.substr(logStart) : std::string();
}

void WindowTest::runPending()
{
    // Pending events are run, and then the loop yields so that queued work and painting can
    // happen.
    wxTheApp->ProcessPendingEvents();
    wxYield();
}

namespace {

// A failed wx assertion fails the test instead of opening a box.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion " << cond.utf8_str().data() << " in " << func.utf8_str().data() << ": " << msg.utf8_str().data();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // When tests are only being listed, the toolkit is never started.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // Every extracted file lands in a folder of this run's own.
    TempDir start;
    g_startDir = start.path();
    // The run stops with exit code 2 if it cannot enter its folder.
    if (chdir(g_startDir.c_str()) != 0)
        return 2;
    // The window keeps its log, viewer table, settings and recent archives in the user's
    // folders: never the real user's.
    setenv("HOME", g_startDir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_startDir + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (g_startDir + "/state").c_str(), 1);

    // wx gets only the program name; gtest has already taken its own flags from argv.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    // The handler is installed before the application object exists, so asserts raised while
    // starting up are caught too.
    wxSetAssertHandler(FailOnAssert);
    wxApp::SetInstance(new VEZarazozApp);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        // GTK's own complaint goes to a log nobody flushes yet.
        const char* display = getenv("DISPLAY");
        fprintf(stderr, "gui_tests: cannot start the toolkit on display \"%s\"\n", display ? display : "");
        // Exit code 3 means the toolkit could not start, as with no display.
        return 3;
    }
    StrayDialogHook stray;
    // The stray-dialog hook stays registered for the whole run, so every test is covered.
    stray.Register();
    // The result stays 4 if the application's OnInit fails.
    int result = 4;
    if (wxTheApp->CallOnInit()) {
        // Let the window map and paint once, as the main loop would.
        wxTheApp->ProcessPendingEvents();
        wxYield();
        result = RUN_ALL_TESTS();
        // The frame is destroyed and pending events are processed so that its destruction is
        // carried out before OnExit and cleanup run.
        if (g_frame)
            g_frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->OnExit();
    }
    stray.Unregister();
    wxEntryCleanup();
    return result;
}
