// SPDX-License-Identifier: GPL-2.0-or-later
// The file dialogs start in the folder last used with each of them.
#include <sys/stat.h>

#include <wx/config.h>

#include "app/quickview/quickviewframe.h"
#include "app/testarchive/testresultdialog.h"
#include "gui_fixture.h"
#include "picture_fixtures.h"

namespace {

// A file dialog that only notes the folder it starts in, and is cancelled.
class ExpectStartFolder : public wxExpectModalBase<wxFileDialog, ExpectStartFolder> {
public:
    // Keeps only the caller's pointer, so the string it points to must outlive the dialog run;
    // each use below passes a local that does.
    explicit ExpectStartFolder(wxString* folder) : folder(folder) {}

protected:
    // Runs in place of the modal dialog: it writes the folder the dialog was set to start in
    // through the pointer, then cancels so nothing is opened or saved.
    int OnInvoked(wxFileDialog* dlg) const override
    {
        *folder = dlg->GetDirectory();
        return wxID_CANCEL;
    }

private:
    wxString* folder;
};

} // namespace

TEST_F(WindowTest, FileDialogsStartInTheFolderLastUsed)
{
    // One folder for each dialog, so a start folder read from the wrong setting shows up as a
    // mismatch.
    for (const char* sub : {"archives", "pictures", "reports"})
        ASSERT_EQ(mkdir(dir.file(sub).c_str(), 0755), 0);
    wxConfigBase* settings = wxConfigBase::Get();
    // With these entries cleared first, each setting checked below can only have been written by
    // the choice made in this test.
    for (const char* key : {"/Folders/Open", "/Folders/SavePicture", "/Folders/TestResult"})
        settings->DeleteEntry(key);
    std::string archive = writeArchive("archives/pics.vsk", {Entry("A.BMP", GameBitmap(4, 3))});
    // Cuts the path at its last slash, so ".../archives/pics.vsk" gives ".../archives".
    auto folderOf = [](const std::string& path) { return wxString::FromUTF8(path.substr(0, path.rfind('/')).c_str()); };

    struct Case {
        const char* what;
        const char* setting;
        std::function<void()> choose;  // the dialog, answered with a file in the folder
        std::function<wxString()> startFolder;  // where the dialog starts next time
        std::string chosen;
    };
    // The dialog keeps the failures by reference: they outlive it.
    const std::vector<TestFailure> failures = {{0, "A.BMP", "PICS.VSK", "damaged"}};
    // Made by the third case's choose and reused by its startFolder, so both Save clicks go to the
    // same result dialog.
    TestResultDialog* result = nullptr;
    // A Save button click sent straight to the result dialog, as the button itself would send it.
    auto saveResult = [&] {
        wxCommandEvent click(wxEVT_BUTTON, wxID_SAVE);
        click.SetEventObject(result);
        result->ProcessWindowEvent(click);
    };
    const Case cases[] = {
        {"Open", "/Folders/Open", [&] { openThroughDialog(archive); },
         [&] {
             wxString folder;
             CaptureOut([&] { wxTEST_DIALOG(menu(ID_OPEN), ExpectStartFolder(&folder)); });
             return folder;
         },
         archive},
        {"Save picture as", "/Folders/SavePicture",
         [&] {
             frame()->OpenQuickView(0);
             wxTEST_DIALOG(frame()->quickView->SaveAs(),
                           ExpectFile(wxString::FromUTF8(dir.file("pictures/a.png").c_str())));
         },
         [&] {
             wxString folder;
             wxTEST_DIALOG(frame()->quickView->SaveAs(), ExpectStartFolder(&folder));
             return folder;
         },
         dir.file("pictures/a.png")},
        {"Save test result", "/Folders/TestResult",
         [&] {
             result = new TestResultDialog(frame(), 1, failures, nullptr);
             wxTEST_DIALOG(saveResult(), ExpectFile(wxString::FromUTF8(dir.file("reports/r.txt").c_str())));
         },
         [&] {
             wxString folder;
             wxTEST_DIALOG(saveResult(), ExpectStartFolder(&folder));
             return folder;
         },
         dir.file("reports/r.txt")},
    };
    // choose must run before startFolder, because the choice is what writes the setting the next
    // dialog starts from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.choose();
        EXPECT_TRUE(FileExists(c.chosen));
        EXPECT_EQ(settings->Read(c.setting, ""), folderOf(c.chosen));
        EXPECT_EQ(c.startFolder(), folderOf(c.chosen));
    }
    // A folder that has gone leaves the dialog in the working folder.
    settings->Write("/Folders/Open", wxString::FromUTF8(dir.file("gone").c_str()));
    // The setting now names a folder under the test directory that was never made.
    wxString folder;
    CaptureOut([&] { wxTEST_DIALOG(menu(ID_OPEN), ExpectStartFolder(&folder)); });
    // Only the inequality is checked: the dialog must not start in the missing folder, whichever
    // folder it falls back to.
    EXPECT_NE(folder, wxString::FromUTF8(dir.file("gone").c_str()));

    // The quick view is destroyed only if one is still open.
    if (frame()->quickView)
        frame()->quickView->Destroy();
    result->Destroy();
    // Runs the pending events so the windows destroyed above are deleted before the test ends.
    runPending();
}
