// SPDX-License-Identifier: GPL-2.0-or-later
// Test archive: every row checked in memory, the result dialog, its double-click, and
// copying and saving its rows.
#include <cstdlib>
#include <functional>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/listctrl.h>

#include "app/testarchive/testresultdialog.h"
#include "gui_fixture.h"

namespace {

// What the result dialog showed; a double-click on the failure named `pick`.
struct ResultSeen {
    wxString summary;
    // The dialog's summary line.
    std::vector<std::string> rows;  // "name|archive|reason"
    int shown = 0;
};

class ExpectResult : public wxExpectModalBase<TestResultDialog, ExpectResult> {
public:
    // `pick` names a failure row to double-click; an empty `pick` clicks none.
    ExpectResult(ResultSeen* seen, const std::string& pick = "") : seen(seen), pick(pick) {}

protected:
    // Runs in place of showing the dialog. It records the summary and every failure row in list
    // order, with the three columns joined by '|'. It double-clicks the picked row as it passes
    // and returns wxID_OK as the dialog's result.
    int OnInvoked(TestResultDialog* dlg) const override
    {
        ++seen->shown;
        seen->summary = dlg->Summary();
        wxListCtrl* list = dlg->FailureList();
        for (long i = 0; list && i < list->GetItemCount(); ++i) {
            std::string row = std::string(list->GetItemText(i, 0).utf8_str()) + "|" +
                              std::string(list->GetItemText(i, 1).utf8_str()) + "|" +
                              std::string(list->GetItemText(i, 2).utf8_str());
            seen->rows.push_back(row);
            // rfind at position 0 is a prefix test on the first column. The appended '|' stops a
            // name such as "A" from matching "AB".
            if (!pick.empty() && row.rfind(pick + "|", 0) == 0) {
                // An activation event on the list stands in for the double-click.
                wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
                activated.SetEventObject(list);
                activated.m_itemIndex = i;
                list->GetEventHandler()->ProcessEvent(activated);
            }
        }
        return wxID_OK;
    }

private:
    // Points to the caller's ResultSeen, which must outlive this expectation.
    ResultSeen* seen;
    std::string pick;
};

// Shows the dialogs of type T on the screen, modally, and runs `script` once one is up;
// whatever the script leaves open is then closed. Other dialogs go to the expectations
// added to the hook, as under wxTEST_DIALOG.
template <typename T>
class ShowModally : public GTestModalHook {
public:
    explicit ShowModally(std::function<void(T*)> script)
        : GTestModalHook(__FILE__, __LINE__, ""), script(std::move(script))
    {
    }

protected:
    // A dialog of type T gets the script queued through CallAfter, so the script runs inside the
    // dialog's modal loop once the dialog is up. Returning wxID_NONE lets wx show the dialog for
    // real. Any other dialog goes to the base hook and its expectations.
    int Enter(wxDialog* dlg) override
    {
        T* shown = dynamic_cast<T*>(dlg);
        if (!shown)
            return GTestModalHook::Enter(dlg);
        dlg->CallAfter([this, shown] {
            script(shown);
            // If the script left the dialog open, ending its modal loop here keeps the test from
            // waiting on a dialog that nobody closes.
            if (shown->IsModal())
                shown->EndModal(wxID_CANCEL);
        });
        return wxID_NONE;
    }

private:
    std::function<void(T*)> script;
};

// Opens the clipboard for the scope and returns its text as UTF-8. The two bracketed markers make
// a failed open or missing text show up as a plain mismatch in EXPECT_EQ.
std::string ClipboardText()
{
    wxClipboardLocker open;
    if (!open)
        return "(clipboard not open)";
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data))
        return "(no text)";
    return std::string(data.GetText().utf8_str());
}

// Clicks the child with id `id` by sending wxEVT_BUTTON to its handler. A missing child fails the
// ASSERT, which returns from Press only.
void Press(wxWindow* dlg, int id)
{
    wxWindow* button = dlg->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

} // namespace

TEST_F(WindowTest, TestArchiveListsEachFailingRowAndPicksOneInTheList)
{
    // 60000 deterministic bytes, used as the contents of all three compressed entries.
    std::vector<unsigned char> big(60000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>((i * 7) ^ (i >> 5));
    VskWriter w;
    VskEntryPlan damaged{"DAMAGED.BIN", big, STORED_CODE_ZLIB};
    VskEntryPlan outside{"OUTSIDE.BIN", big, STORED_CODE_ZLIB};
    VskEntryPlan shortLzo{"SHORT.BIN", big, STORED_CODE_LZO};
    // Directory 0 holds five entries in this order, so layout entries 1, 3 and 4 are DAMAGED.BIN,
    // OUTSIDE.BIN and SHORT.BIN. GOOD.TXT and ALSO.WAV are left intact.
    w.addDirectory(Directory({Entry("GOOD.TXT", "fine"), damaged, Entry("ALSO.WAV", "RIFF", STORED_CODE_LZO), outside,
                              shortLzo}));
    VskDirectoryPlan gone = Directory({Entry("ELSEWHERE.TXT", "far")}, "GONE.VSK");
    // The second directory's data lives in GONE.VSK, a file that is never written, so
    // ELSEWHERE.TXT fails as a missing archive file.
    gone.dataHere = false;
    w.addDirectory(gone);
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    // DAMAGED.BIN's check value is wrong; SHORT.BIN's header states more than its stream holds.
    const VskEntryLayout& d = layout.directories[0].entries[1];
    // The 32-bit field at dataPos + 4 is the stored stream's length, and the stream starts at
    // dataPos + 8. So this flips bits in the stream's last byte, which lies inside zlib's trailing
    // check value.
    bytes[d.dataPos + 8 + LoadU32(&bytes[d.dataPos + 4]) - 1] ^= 0x5A;
    // OUTSIDE.BIN's stored length becomes the whole archive's size, so its stream would run past
    // the end of the file.
    StoreU32(&bytes[layout.directories[0].entries[3].dataPos + 4], uint32_t(bytes.size()));
    const VskEntryLayout& l = layout.directories[0].entries[4];
    // The field at dataPos holds the size the stream is said to decode to. It is set to 60100,
    // while the LZO stream really yields 60000 bytes.
    StoreU32(&bytes[l.dataPos], 60100);
    std::string path = dir.file("test.vsk");
    ASSERT_TRUE(WriteBytes(path, bytes));
    open(path);
    CaptureOut([&] { clickColumn(0); });  // sorted by name, so list positions are not table rows

    ResultSeen seen;
    CaptureOut([&] { wxTEST_DIALOG(menu(ID_TEST_ARCHIVE), ExpectResult(&seen, "OUTSIDE.BIN")); });
    // There are six entries: five in the first directory plus ELSEWHERE.TXT. GOOD.TXT and ALSO.WAV
    // pass.
    EXPECT_EQ(seen.summary, "4 of 6 entries failed the test:");
    // A damaged stream names what its decoder found.
    EXPECT_EQ(seen.rows, (std::vector<std::string>{"DAMAGED.BIN|TEST.VSK|zlib: incorrect data check after 60000 of 60000 bytes",
                                                   "OUTSIDE.BIN|TEST.VSK|outside its archive",
                                                   "SHORT.BIN|TEST.VSK|LZO: decodes to 60000 of 60100 bytes",
                                                   "ELSEWHERE.TXT|GONE.VSK|missing archive file"}));
    // The double-click selected that row, alone, in the sorted list.
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"OUTSIDE.BIN"});
    // Each failure also goes to the log under its name.
    std::string log = logText();
    for (const char* name : {"DAMAGED.BIN", "OUTSIDE.BIN", "SHORT.BIN", "ELSEWHERE.TXT"})
        EXPECT_NE(log.find(std::string("Test failed: ") + name), std::string::npos) << log;

    // An intact archive.
    open(writeArchive("fine.vsk", {Entry("A.TXT", "a"), Entry("B.BIN", std::string(5000, 'b'), STORED_CODE_ZLIB)}));
    ResultSeen fine;
    CaptureOut([&] { wxTEST_DIALOG(menu(ID_TEST_ARCHIVE), ExpectResult(&fine)); });
    EXPECT_EQ(fine.summary, "All 2 entries are intact.");
    EXPECT_TRUE(fine.rows.empty());
}

TEST_F(WindowTest, TestResultStaysOpenForEachPickAndCopiesOrSavesItsRows)
{
    // Three hundred rows in an archive file that is not there, and one that is here.
    std::vector<VskEntryPlan> far;
    for (int i = 0; i < 300; ++i)
        far.push_back(Entry("F" + std::to_string(1000 + i) + ".TXT", "far"));
    VskDirectoryPlan gone = Directory(far, "GONE.VSK");
    gone.dataHere = false;
    VskWriter w;
    w.addDirectory(Directory({Entry("HERE.TXT", "here")}));
    w.addDirectory(gone);
    const std::string archive = writeArchive("split.vsk", w);
    open(archive);
    // Two clicks sort by name descending, so F1299 comes first in the main list, while the dialog
    // keeps table order with F1000 first.
    CaptureOut([&] {
        clickColumn(0);
        clickColumn(0);  // by name, descending: list positions are not table rows
    });
    std::string all;
    for (int i = 0; i < 300; ++i)
        all += "F" + std::to_string(1000 + i) + ".TXT\tGONE.VSK\tmissing archive file\n";
    const std::string saved = dir.file("result.txt");
    // Answers the Save As file dialog with `saved`. It is added to the hook below, so that dialog
    // goes through the base hook.
    ExpectFile saveAs(wxString::FromUTF8(saved.c_str()));

    bool ran = false;
    ShowModally<TestResultDialog> hook([&](TestResultDialog* dlg) {
        ran = true;
        wxListCtrl* list = dlg->FailureList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetItemCount(), 300);
        // A double-click selects the row in the main list and leaves the dialog up for
        // the next one, down to the last row, which scrolling brings into view.
        struct Pick {
            long position;
            const char* name;
        };
        for (const Pick& p : {Pick{0, "F1000.TXT"}, Pick{150, "F1150.TXT"}, Pick{299, "F1299.TXT"}}) {
            SCOPED_TRACE(p.name);
            // EnsureVisible scrolls the dialog's list, and runPending lets the scroll and layout
            // settle before the row's rectangle is read. That rectangle must then lie inside the
            // client area.
            list->EnsureVisible(p.position);
            runPending();
            wxRect row;
            ASSERT_TRUE(list->GetItemRect(p.position, row));
            EXPECT_GE(row.y, 0);
            EXPECT_LE(row.GetBottom(), list->GetClientSize().y);
            wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
            activated.SetEventObject(list);
            activated.m_itemIndex = p.position;
            list->GetEventHandler()->ProcessEvent(activated);
            // The main list now has this row alone selected, and the dialog stays modal and shown.
            EXPECT_EQ(selectedNames(), std::vector<std::string>{p.name});
            EXPECT_TRUE(dlg->IsModal());
            EXPECT_TRUE(dlg->IsShown());
        }
        // A top item past 0 shows that the list really scrolled for the last pick.
        EXPECT_GT(list->GetTopItem(), 0);

        // Ctrl+C copies every row, or the selected ones, as tab-separated lines.
        wxKeyEvent ctrlC(wxEVT_KEY_DOWN);
        ctrlC.m_keyCode = 'C';
        ctrlC.m_controlDown = true;
        ASSERT_TRUE(dlg->GetAcceleratorTable() && dlg->GetAcceleratorTable()->IsOk());
        // Reading the command bound to Ctrl+C from the accelerator table and sending it as a menu
        // event does what the key would do, without real input.
        int copy = dlg->GetAcceleratorTable()->GetCommand(ctrlC);
        auto send = [&](int id) {
            wxCommandEvent command(wxEVT_MENU, id);
            command.SetEventObject(dlg);
            dlg->ProcessWindowEvent(command);
        };
        // The first copy expects every row. After rows 4 and 7 are selected, it expects only those
        // two, in list order.
        send(copy);
        EXPECT_EQ(ClipboardText(), all);
        list->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->SetItemState(7, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        send(copy);
        EXPECT_EQ(ClipboardText(), "F1004.TXT\tGONE.VSK\tmissing archive file\n"
                                   "F1007.TXT\tGONE.VSK\tmissing archive file\n");

        // Save... writes the archive, the time of the test and the counts, then every
        // row, whatever is selected.
        wxButton* save = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_SAVE));
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->GetLabelText(), "Save...");
        // The time is taken before saving, so the date in the report can be checked to lie within
        // 120 seconds of it. That margin allows for a slow run.
        wxDateTime before = wxDateTime::Now();
        // This press opens the file dialog, which saveAs answers with `saved`.
        Press(dlg, wxID_SAVE);
        std::string report = ReadText(saved);
        const std::string heading = "Archive: " + archive + "\nDate: ";
        EXPECT_EQ(report.substr(0, heading.size()), heading) << report;
        size_t dateEnd = report.find('\n', heading.size());
        ASSERT_NE(dateEnd, std::string::npos);
        wxDateTime when;
        wxString date = wxString::FromUTF8(report.substr(heading.size(), dateEnd - heading.size()).c_str());
        // The date is parsed back with the same format the dialog writes it in, offset included,
        // as the third test also shows.
        ASSERT_TRUE(when.ParseFormat(date, "%Y-%m-%d %H:%M:%S %z")) << date;
        EXPECT_LE(std::abs((when - before).GetSeconds().ToLong()), 120) << date;
        // After the date come the counts line, a blank line, then all 300 rows, even though rows 4
        // and 7 are still selected.
        EXPECT_EQ(report.substr(dateEnd + 1), "Entries: 301 tested, 1 intact, 300 failed\n\n" + all);
        // SaveTo returns false for a write it cannot make.
        EXPECT_FALSE(dlg->SaveTo(wxString::FromUTF8(dir.file("no such folder/result.txt").c_str())));

        // OK closes the dialog, so the hook's own EndModal does not have to run.
        Press(dlg, wxID_OK);
        EXPECT_FALSE(dlg->IsModal());
    });
    hook.AddExpectation(saveAs);
    menu(ID_TEST_ARCHIVE);
    // Fails if the Save As dialog that the expectation waits for never came up.
    hook.CheckUnmetExpectations();
    EXPECT_TRUE(ran);
    // The last pick's selection survives the closing of the dialog.
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"F1299.TXT"});
}

TEST_F(WindowTest, TestReportSaysWhatWasTestedAndWhen)
{
    std::vector<TestFailure> failures = {{3, "A.TXT", "X.VSK", "zlib: incorrect data check after 5 of 5 bytes"},
                                         {9, "B.WAV", "Y.VSK", "missing archive file"}};
    // A fixed time, so the expected date line can be built with the same format.
    wxDateTime when(17, wxDateTime::Dec, 2026, 16, 45, 12);
    const wxString date = "Date: " + when.Format("%Y-%m-%d %H:%M:%S %z") + "\n";
    const wxString rows = "A.TXT\tX.VSK\tzlib: incorrect data check after 5 of 5 bytes\nB.WAV\tY.VSK\tmissing archive file\n";
    // A `tested` count below `total` marks a stopped run, and the counts line then reads "10 of
    // 300 tested (stopped)". The intact count is tested minus failures: 10 − 2 = 8.
    struct Case {
        const char* what;
        int tested;
        int total;
        std::vector<TestFailure> failures;
        wxString counts;
        wxString rows;
    } cases[] = {
        {"whole run", 10, 10, failures, "Entries: 10 tested, 8 intact, 2 failed\n", rows},
        {"stopped", 10, 300, failures, "Entries: 10 of 300 tested (stopped), 8 intact, 2 failed\n", rows},
        {"intact", 4, 4, {}, "Entries: 4 tested, 4 intact, 0 failed\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog is built directly, without being shown, so ReportText can be read for each
        // case.
        TestResultDialog dlg(frame(), c.tested, c.failures, nullptr);
        // Sets the archive path, the total entry count and the time used in the report heading.
        dlg.SetReportHeading("/games/z3/TEXTURES.VSK", c.total, when);
        // The report is the archive line, the date line, the counts, a blank line, then one
        // tab-separated line per failure. With no failures it ends at the blank line.
        EXPECT_EQ(dlg.ReportText(), "Archive: /games/z3/TEXTURES.VSK\n" + date + c.counts + "\n" + c.rows);
    }
}

TEST(TestSummaryTextTest, CountsReadAsSentences)
{
    // The first count is entries tested and the second is those that failed. A count of one takes
    // the singular, and the intact sentence starts with "The" or "All".
    EXPECT_EQ(TestSummaryText(1, 0), "The 1 entry is intact.");
    EXPECT_EQ(TestSummaryText(7, 0), "All 7 entries are intact.");
    EXPECT_EQ(TestSummaryText(1, 1), "1 of 1 entry failed the test:");
}
