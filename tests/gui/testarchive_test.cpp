// Test archive: every row checked in memory, the result dialog, and its double-click.
#include <wx/listctrl.h>

#include "app/testarchive/testresultdialog.h"
#include "gui_fixture.h"

namespace {

// What the result dialog showed; a double-click on the failure named `pick`.
struct ResultSeen {
    wxString summary;
    std::vector<std::string> rows;  // "name|archive|reason"
    int shown = 0;
};

class ExpectResult : public wxExpectModalBase<TestResultDialog, ExpectResult> {
public:
    ExpectResult(ResultSeen* seen, const std::string& pick = "") : seen(seen), pick(pick) {}

protected:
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
            if (!pick.empty() && row.rfind(pick + "|", 0) == 0) {
                wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
                activated.SetEventObject(list);
                activated.m_itemIndex = i;
                list->GetEventHandler()->ProcessEvent(activated);
            }
        }
        return wxID_OK;
    }

private:
    ResultSeen* seen;
    std::string pick;
};

} // namespace

TEST_F(WindowTest, TestArchiveListsEachFailingRowAndPicksOneInTheList)
{
    std::vector<unsigned char> big(60000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>((i * 7) ^ (i >> 5));
    VskWriter w;
    VskEntryPlan damaged{"DAMAGED.BIN", big, STORED_CODE_ZLIB};
    VskEntryPlan outside{"OUTSIDE.BIN", big, STORED_CODE_ZLIB};
    w.addDirectory(Directory({Entry("GOOD.TXT", "fine"), damaged, Entry("ALSO.WAV", "RIFF", STORED_CODE_LZO), outside}));
    VskDirectoryPlan gone = Directory({Entry("ELSEWHERE.TXT", "far")}, "GONE.VSK");
    gone.dataHere = false;
    w.addDirectory(gone);
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    const VskEntryLayout& d = layout.directories[0].entries[1];
    for (uint32_t i = d.size / 2; i < d.size - 8; ++i)
        bytes[d.dataPos + i] ^= 0x5A;
    StoreU32(&bytes[layout.directories[0].entries[3].dataPos + 4], uint32_t(bytes.size()));
    std::string path = dir.file("test.vsk");
    ASSERT_TRUE(WriteBytes(path, bytes));
    open(path);
    CaptureOut([&] { clickColumn(0); });  // sorted by name, so list positions are not table rows

    ResultSeen seen;
    CaptureOut([&] { wxTEST_DIALOG(menu(ID_TEST_ARCHIVE), ExpectResult(&seen, "OUTSIDE.BIN")); });
    EXPECT_EQ(seen.summary, "3 of 5 entries failed the test:");
    EXPECT_EQ(seen.rows, (std::vector<std::string>{"DAMAGED.BIN|TEST.VSK|damaged", "OUTSIDE.BIN|TEST.VSK|outside its archive",
                                                   "ELSEWHERE.TXT|GONE.VSK|missing archive file"}));
    // The double-click selected that row, alone, in the sorted list.
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"OUTSIDE.BIN"});
    std::string log = logText();
    for (const char* name : {"DAMAGED.BIN", "OUTSIDE.BIN", "ELSEWHERE.TXT"})
        EXPECT_NE(log.find(std::string("Test failed: ") + name), std::string::npos) << log;

    // An intact archive.
    open(writeArchive("fine.vsk", {Entry("A.TXT", "a"), Entry("B.BIN", std::string(5000, 'b'), STORED_CODE_ZLIB)}));
    ResultSeen fine;
    CaptureOut([&] { wxTEST_DIALOG(menu(ID_TEST_ARCHIVE), ExpectResult(&fine)); });
    EXPECT_EQ(fine.summary, "All 2 entries are intact.");
    EXPECT_TRUE(fine.rows.empty());
}

TEST(TestSummaryTextTest, CountsReadAsSentences)
{
    EXPECT_EQ(TestSummaryText(1, 0), "The 1 entry is intact.");
    EXPECT_EQ(TestSummaryText(7, 0), "All 7 entries are intact.");
    EXPECT_EQ(TestSummaryText(1, 1), "1 of 1 entry failed the test:");
}
