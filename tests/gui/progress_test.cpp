// The progress dialog of long commands and its Cancel button.
#include <wx/progdlg.h>

#include "app/progress/progressrun.h"
#include "gui_fixture.h"

namespace {

std::string Content(int i) { return "RIFF" + std::to_string(i * 7919); }

} // namespace

class ProgressTest : public WindowTest {
protected:
    void TearDown() override
    {
        ProgressRun::showAfter = std::chrono::milliseconds(500);
        ProgressRun::refreshEvery = std::chrono::milliseconds(250);
        ProgressRun::watcher = nullptr;
        WindowTest::TearDown();
    }
};

TEST_F(ProgressTest, CancelStopsAfterTheEntryInProgressAndSaysHowManyWereDone)
{
    const int kRows = 20000;
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < kRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%05d.WAV", i);
        entries.push_back(Entry(name, Content(i), i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE));
    }
    open(writeArchive("many.vsk", entries));

    struct Case {
        const char* what;
        int command;
        bool selectAll;
        int cancelAt;
    };
    const Case cases[] = {
        {"Extract all wavs", ID_EXTRACT_WAVS, false, 9000},
        {"Extract selected files", ID_EXTRACT, true, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = dir.file(std::string("out-") + std::to_string(c.command));
        mkdir(out.c_str(), 0755);
        CaptureOut([&] { manager()->SetExtractToPath(wxString::FromUTF8(out.c_str())); });
        if (c.selectAll)
            menu(ID_SELECT_ALL);

        // The dialog shows at once here and follows closely; Cancel is pressed once the
        // rows pass a mark.
        ProgressRun::showAfter = std::chrono::milliseconds(0);
        ProgressRun::refreshEvery = std::chrono::milliseconds(10);
        int pressedAt = -1;
        wxString message;
        ProgressRun::watcher = [&](wxGenericProgressDialog& dlg, int done) {
            if (pressedAt < 0 && done >= c.cancelAt) {
                pressedAt = done;
                message = dlg.GetMessage();
                wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
                cancel.SetEventObject(&dlg);
                dlg.ProcessWindowEvent(cancel);
            }
        };
        BoxSeen box;
        CaptureOut([&] { wxTEST_DIALOG(menu(c.command), ExpectBox(wxOK, &box)); });
        ASSERT_GE(pressedAt, c.cancelAt);
        ASSERT_LT(pressedAt, kRows);
        // Rows run on several threads: those in progress at Cancel are finished, and the
        // box counts them, so it names exactly the files that were written.
        std::set<std::string> files = FilesIn(out);
        const int stoppedAt = int(files.size());
        EXPECT_GE(stoppedAt, pressedAt);
        EXPECT_LE(stoppedAt, pressedAt + 1024);
        EXPECT_EQ(box.message, wxString::Format("Stopped after %d of %d entries.", stoppedAt, kRows));

        // Each row done before the stop is whole.
        for (int i = 0; i < stoppedAt; i += 997) {
            char name[16];
            std::snprintf(name, sizeof name, "S%05d.WAV", i);
            EXPECT_EQ(ReadAll(out + "/" + name), Bytes(Content(i))) << name;
        }
        // The dialog said which row came next and how far the run was.
        EXPECT_TRUE(message.StartsWith(wxString::Format("Extracting %d of %d: S%05d.WAV\n", pressedAt + 1, kRows, pressedAt)))
            << message;
        EXPECT_TRUE(message.Contains("KB done")) << message;
        EXPECT_FALSE(frame()->IsBeingDeleted());
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_EQ(dynamic_cast<wxGenericProgressDialog*>(w), nullptr) << "the dialog is gone";
        ProgressRun::watcher = nullptr;
    }
}

TEST_F(ProgressTest, ShortCommandsShowNoDialog)
{
    open(writeArchive("few.vsk", {Entry("A.WAV", "a"), Entry("B.WAV", "b")}));
    int refreshes = 0;
    ProgressRun::watcher = [&](wxGenericProgressDialog&, int) { ++refreshes; };
    CaptureOut([&] { menu(ID_EXTRACT_WAVS); });
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(FileExists(dir.file("A.WAV")));
    EXPECT_TRUE(FileExists(dir.file("B.WAV")));
}

TEST(ProgressRunTest, SizeTextReadsAsPeopleWriteSizes)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {{0, "0 bytes"}, {1023, "1023 bytes"}, {1536, "1.5 KB"}, {5u << 20, "5.0 MB"},
                          {3ull << 30, "3.0 GB"}};
    for (const Case& c : cases)
        EXPECT_EQ(ProgressRun::SizeText(c.bytes), c.text);
}
