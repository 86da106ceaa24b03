// SPDX-License-Identifier: GPL-2.0-or-later
// The progress dialog of long commands: its Cancel button, its size, and its leaving
// before the boxes that close a command.
#include <functional>

#include <gtk/gtk.h>

#include <wx/progdlg.h>
#include <wx/stattext.h>

#include "app/progress/progressrun.h"
#include "app/sizetext.h"
#include "app/testarchive/testresultdialog.h"
#include "gui_fixture.h"
#include "picture_fixtures.h"
#include "pointer.h"

namespace {

std::string Content(int i) { return "RIFF" + std::to_string(i * 7919); }

// `rows` entries named by `pattern` and the row's number, made by `entry`.
std::vector<VskEntryPlan> Numbered(int rows, const char* pattern,
                                   const std::function<VskEntryPlan(const std::string& name, int row)>& entry)
{
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < rows; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, pattern, i);
        entries.push_back(entry(name, i));
    }
    return entries;
}

// Any dialog a command shows: what it said and whether a progress dialog was still up.
struct DialogSeen {
    std::string text;  // the box's message, or "result: " and the summary of Test archive
    bool overProgress;
};

class ExpectAnyDialog : public wxExpectModalBase<wxDialog, ExpectAnyDialog> {
public:
    explicit ExpectAnyDialog(std::vector<DialogSeen>* seen) : seen(seen) { m_isOptional = true; }

protected:
    int OnInvoked(wxDialog* dlg) const override
    {
        wxString text = dlg->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dlg))
            text = box->GetMessage();
        if (auto* result = dynamic_cast<TestResultDialog*>(dlg))
            text = "result: " + result->Summary();
        seen->push_back({std::string(text.utf8_str()), ProgressDialogShown()});
        return wxID_OK;
    }

private:
    std::vector<DialogSeen>* seen;
};

// An archive of `rows` wav entries named S00000.WAV and on; every tenth is damaged.
std::vector<unsigned char> ArchiveWithDamagedRows(int rows)
{
    std::vector<unsigned char> noise(600);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>((i * 7) ^ (i >> 3));
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < rows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%05d.WAV", i);
        if (i % 10 == 5)
            entries.push_back(VskEntryPlan{name, noise, STORED_CODE_ZLIB});
        else
            entries.push_back(Entry(name, Content(i)));
    }
    VskWriter w;
    w.addDirectory(Directory(entries));
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    for (int i = 5; i < rows; i += 10) {
        const VskEntryLayout& e = layout.directories[0].entries[size_t(i)];
        for (uint32_t k = e.size / 2; k < e.size - 8; ++k)
            bytes[e.dataPos + k] ^= 0x5A;
    }
    return bytes;
}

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
    open(writeArchive("many.vsk", Numbered(kRows, "S%05d.WAV", [](const std::string& name, int i) {
                          return Entry(name, Content(i), i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE);
                      })));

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
        EXPECT_FALSE(box.overProgress);
        // The status bar keeps the count, not the name of the last entry written.
        EXPECT_EQ(status(), box.message);

        // Each row done before the stop is whole.
        for (int i = 0; i < stoppedAt; i += 997) {
            char name[16];
            std::snprintf(name, sizeof name, "S%05d.WAV", i);
            EXPECT_EQ(ReadAll(out + "/" + name), Bytes(Content(i))) << name;
        }
        // The dialog said which row came next and how far the run was.
        EXPECT_TRUE(message.StartsWith(wxString::Format("Extracting %d of %d: S%05d.WAV\n", pressedAt + 1, kRows, pressedAt)))
            << message;
        EXPECT_TRUE(message.Contains("KiB done") || message.Contains("MiB done")) << message;
        EXPECT_FALSE(frame()->IsBeingDeleted());
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_EQ(dynamic_cast<wxGenericProgressDialog*>(w), nullptr) << "the dialog is gone";
        ProgressRun::watcher = nullptr;
    }
}

// Tools > Extract all bitmaps again and again, the dialog showing at once or a moment
// later: each time the dialog and its Cancel take input, no other window holds the
// pointer, a click on Cancel as a hand gives it stops the run, and the keyboard is back
// in the list afterwards.
TEST_F(ProgressTest, CancelCanBePressedEveryTime)
{
    const int kRows = 3000;
    open(writeArchive("bitmaps.vsk", Numbered(kRows, "P%05d.BMP", [](const std::string& name, int) {
                          return Entry(name, GameBitmap(32, 32), STORED_CODE_ZLIB);
                      })));
    list()->SetFocus();
    runPending();

    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        std::string out = dir.file("out" + std::to_string(attempt));
        mkdir(out.c_str(), 0755);
        CaptureOut([&] { manager()->SetExtractToPath(wxString::FromUTF8(out.c_str())); });
        ProgressRun::showAfter = std::chrono::milliseconds(attempt % 2 ? 0 : 40);
        ProgressRun::refreshEvery = std::chrono::milliseconds(10);
        int refreshes = 0, insensitive = 0, grabbedElsewhere = 0, clicks = 0, sinceClick = 0;
        ProgressRun::watcher = [&](wxGenericProgressDialog& dlg, int) {
            ++refreshes;
            wxWindow* cancel = dlg.FindWindow(wxID_CANCEL);
            ASSERT_NE(cancel, nullptr);
            if (dlg.WasCancelled())
                return;
            if (!dlg.IsEnabled() || !cancel->IsEnabled() || !gtk_widget_is_sensitive(dlg.GetHandle()) ||
                !gtk_widget_is_sensitive(cancel->GetHandle()))
                ++insensitive;
            GtkWidget* grab = gtk_grab_get_current();
            if (grab && gtk_widget_get_toplevel(grab) != dlg.GetHandle())
                ++grabbedElsewhere;
            // Clicked once it is on the screen; again, as a hand would, if nothing came of it.
            if (!gtk_widget_get_mapped(cancel->GetHandle()) || (clicks > 0 && ++sinceClick < 30))
                return;
            wxRect at = cancel->GetScreenRect();
            ASSERT_TRUE(ClickAt(at.x + at.width / 2, at.y + at.height / 2));
            ++clicks;
            sinceClick = 0;
        };
        BoxSeen box;
        CaptureOut([&] { wxTEST_DIALOG(menu(ID_EXTRACT_BITMAPS), ExpectBox(wxOK, &box)); });
        ProgressRun::watcher = nullptr;
        EXPECT_GT(refreshes, 0);
        EXPECT_EQ(insensitive, 0);
        EXPECT_EQ(grabbedElsewhere, 0);
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(box.message.StartsWith("Stopped after ")) << box.message;
        EXPECT_LT(FilesIn(out).size(), size_t(kRows));
        runPending();
        EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(list()));
    }
}

// Whatever greys the dialog out while it is up (another part's window disabler, a
// disabled dialog, a widget made insensitive behind the toolkit's back), its Cancel
// still stops the run at the next refresh instead of being dead to the end.
TEST_F(ProgressTest, CancelAnswersWhenSomethingElseGreysTheDialogOut)
{
    const int kRows = 3000;
    open(writeArchive("bitmaps.vsk", Numbered(kRows, "P%05d.BMP", [](const std::string& name, int) {
                          return Entry(name, GameBitmap(32, 32), STORED_CODE_ZLIB);
                      })));
    runPending();
    struct Greying {
        const char* what;
        // Greys `dlg` out; the returned function lets go once the run is over.
        std::function<std::function<void()>(wxGenericProgressDialog& dlg)> grey;
    };
    const std::vector<Greying> cases = {
        {"a window disabler of all windows",
         [](wxGenericProgressDialog&) {
             auto* disabler = new wxWindowDisabler();
             return std::function<void()>([disabler] { delete disabler; });
         }},
        {"the dialog disabled", [](wxGenericProgressDialog& dlg) {
             dlg.Disable();
             return std::function<void()>([] {});
         }},
        {"the toolkit's sensitivity", [](wxGenericProgressDialog& dlg) {
             gtk_widget_set_sensitive(dlg.GetHandle(), FALSE);
             return std::function<void()>([] {});
         }},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].what);
        std::string out = dir.file("grey" + std::to_string(c));
        mkdir(out.c_str(), 0755);
        CaptureOut([&] { manager()->SetExtractToPath(wxString::FromUTF8(out.c_str())); });
        ProgressRun::showAfter = std::chrono::milliseconds(0);
        ProgressRun::refreshEvery = std::chrono::milliseconds(10);
        std::function<void()> letGo;
        int refreshes = 0, clicks = 0;
        ProgressRun::watcher = [&](wxGenericProgressDialog& dlg, int) {
            ++refreshes;
            wxWindow* cancel = dlg.FindWindow(wxID_CANCEL);
            ASSERT_NE(cancel, nullptr);
            if (!letGo) {
                letGo = cases[c].grey(dlg);
                return;
            }
            if (clicks > 0 || dlg.WasCancelled() || !gtk_widget_get_mapped(cancel->GetHandle()))
                return;
            wxRect at = cancel->GetScreenRect();
            ASSERT_TRUE(ClickAt(at.x + at.width / 2, at.y + at.height / 2));
            ++clicks;
        };
        BoxSeen box;
        CaptureOut([&] { wxTEST_DIALOG(menu(ID_EXTRACT_BITMAPS), ExpectBox(wxOK, &box)); });
        ProgressRun::watcher = nullptr;
        if (letGo)
            letGo();
        EXPECT_GT(refreshes, 1);
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(box.message.StartsWith("Stopped after ")) << box.message;
        EXPECT_LT(FilesIn(out).size(), size_t(kRows));
        runPending();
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

TEST(SizeTextTest, CountsInPowersOf1024AndSaysSo)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {{0, "0 bytes"},          {1, "1 byte"},
                          {1023, "1023 bytes"},    {1024, "1.0 KiB"},
                          {1536, "1.5 KiB"},       {1048524, "1023.9 KiB"},
                          {1048575, "1.0 MiB"},    {5u << 20, "5.0 MiB"},
                          {3ull << 30, "3.0 GiB"}, {5ull << 40, "5.0 TiB"}};
    for (const Case& c : cases)
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST_F(ProgressTest, TheDialogIsGoneBeforeTheBoxesThatCloseACommand)
{
    const int kRows = 4000;
    std::string path = dir.file("damaged.vsk");
    ASSERT_TRUE(WriteBytes(path, ArchiveWithDamagedRows(kRows)));
    open(path);

    struct Case {
        const char* what;
        int command;
        int cancelAt;  // -1: runs to the end
        // What the boxes and the result dialog say, in order; a stopped run's count is
        // filled in.
        std::vector<std::string> said;
    };
    const std::string stopped = "Stopped after %d of 4000 entries.";
    const Case cases[] = {
        {"Test archive", ID_TEST_ARCHIVE, -1, {"result: 400 of 4000 entries failed the test:"}},
        {"Test archive, stopped", ID_TEST_ARCHIVE, 2000, {stopped, "result: "}},
        {"Extract all wavs", ID_EXTRACT_WAVS, -1, {"400 entries could not be extracted.\n\nlog.html lists them."}},
        {"Extract all wavs, stopped", ID_EXTRACT_WAVS, 2000, {" entries could not be extracted.", stopped}},
        {"Extract selected files", ID_EXTRACT, -1, {"400 entries could not be extracted.\n\nlog.html lists them."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = dir.file(std::string("out-") + std::to_string(&c - cases));
        mkdir(out.c_str(), 0755);
        CaptureOut([&] { manager()->SetExtractToPath(wxString::FromUTF8(out.c_str())); });
        menu(ID_SELECT_ALL);
        ProgressRun::showAfter = std::chrono::milliseconds(0);
        ProgressRun::refreshEvery = std::chrono::milliseconds(5);
        bool shown = false;
        bool pressed = false;
        ProgressRun::watcher = [&](wxGenericProgressDialog& dlg, int done) {
            shown = true;
            if (c.cancelAt >= 0 && !pressed && done >= c.cancelAt) {
                pressed = true;
                wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
                cancel.SetEventObject(&dlg);
                dlg.ProcessWindowEvent(cancel);
            }
        };
        std::vector<DialogSeen> seen;
        ExpectAnyDialog first(&seen), second(&seen), third(&seen);
        CaptureOut([&] {
            GTestModalHook hook(__FILE__, __LINE__, "");
            hook.AddExpectation(first);
            hook.AddExpectation(second);
            hook.AddExpectation(third);
            menu(c.command);
            hook.CheckUnmetExpectations();
        });
        ProgressRun::watcher = nullptr;
        EXPECT_TRUE(shown);
        ASSERT_EQ(seen.size(), c.said.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(seen[i].text);
            EXPECT_FALSE(seen[i].overProgress);
            if (c.said[i] == stopped) {
                int done = 0;
                ASSERT_EQ(std::sscanf(seen[i].text.c_str(), stopped.c_str(), &done), 1);
                EXPECT_GE(done, c.cancelAt);
                EXPECT_LT(done, kRows);
                EXPECT_EQ(status(), seen[i].text);
            } else {
                EXPECT_NE(seen[i].text.find(c.said[i]), std::string::npos);
            }
        }
    }
}

TEST_F(ProgressTest, DialogIsSizedOnceForItsLongestMessage)
{
    // Past ten thousand rows the count takes another digit, and the names grow wider
    // half-way through: neither may make the dialog grow, nor wrap its lines.
    const int kRows = 20000;
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < kRows; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, i < kRows / 2 ? "S%d.WAV" : "A_MUCH_WIDER_NAME_%05d.WAV", i);
        entries.push_back(Entry(name, Content(i)));
    }
    open(writeArchive("widening.vsk", entries));

    // The rows go fast: the dialog follows them as closely as it can.
    ProgressRun::showAfter = std::chrono::milliseconds(0);
    ProgressRun::refreshEvery = std::chrono::milliseconds(1);
    wxSize first;
    int refreshes = 0;
    int pastTenThousand = 0;
    ProgressRun::watcher = [&](wxGenericProgressDialog& dlg, int done) {
        ++refreshes;
        if (done >= 10000)
            ++pastTenThousand;
        if (first == wxSize())
            first = dlg.GetSize();
        wxString message = dlg.GetMessage();
        SCOPED_TRACE(std::string(message.utf8_str()));
        EXPECT_EQ(dlg.GetSize(), first);
        // The message shows whole: as wide and as high as its text, inside the dialog.
        wxStaticText* label = nullptr;
        for (wxWindow* child : dlg.GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                if (text->GetLabel() == message)
                    label = text;
        ASSERT_NE(label, nullptr);
        wxSize need = label->GetBestSize();
        EXPECT_GE(label->GetSize().x, need.x);
        EXPECT_GE(label->GetSize().y, need.y);
        EXPECT_LE(label->GetRect().GetRight(), dlg.GetClientSize().x);
        EXPECT_TRUE(message.Contains("bytes done") || message.Contains("KiB done") || message.Contains("MiB done"));
    };
    wxTEST_DIALOG(menu(ID_TEST_ARCHIVE), wxExpectAny(wxID_OK));
    ProgressRun::watcher = nullptr;
    EXPECT_GT(refreshes, 10);
    EXPECT_GT(pastTenThousand, 0);
}
