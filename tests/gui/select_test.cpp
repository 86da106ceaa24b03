// SPDX-License-Identifier: GPL-2.0-or-later
// Finding and selecting rows by name: masks, inversion, type-ahead.
#include <algorithm>
#include <functional>

#include "engine/namemask.h"
#include "gui_fixture.h"
#include "pointer.h"

TEST(NameMaskTest, MatchesWholeNamesWithWildcardsInAnyCase)
{
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.BMP", "PIC.bmp", true},
        {"*.BMP", "PIC.BMPX", false},
        {"*.BMP", "BMP", false},
        {"PIC?Z.*", "PIC1Z.TXT", true},
        {"PIC?Z.*", "pic1z.", true},
        {"PIC?Z.*", "PIC12Z.TXT", false},
        {"PIC?Z.*", "PICZ.TXT", false},
        {"*.bmp; *.WAV", "A.wav", true},
        {" *.bmp ;;*.wav ", "A.BMP", true},
        {"*", "X", true},
        {"*.*", "NOEXT", false},
        {"a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
        {"*a*b", "xxaxxb", true},
        {"", "A.BMP", false},
        {" ; ", "A.BMP", false},
        // Names that are not UTF-8 read as Latin-1, whose letters fold too.
        {"caf\xC3\xA9.*", "caf\xE9.txt", true},
        {"CAF\xC3\x89.*", "caf\xE9.txt", true},
        {"caf\xC3\xA9.*", "caf\xC3\xA9.txt", true},
        {"caf?.txt", "caf\xE9.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.name);
        EXPECT_EQ(NameMask(wxString::FromUTF8(c.mask)).Matches(c.name), c.matches);
    }
    EXPECT_TRUE(NameMask(" ; ").Empty());
    EXPECT_FALSE(NameMask("*.BMP").Matches(nullptr));
}

class SelectTest : public WindowTest {
protected:
    void openNames(const std::vector<std::string>& names)
    {
        std::vector<VskEntryPlan> entries;
        for (const std::string& n : names)
            entries.push_back(Entry(n, "x"));
        open(writeArchive("names.vsk", entries));
    }
    // The selected positions as the list answers for each row.
    std::vector<long> askedRowByRow()
    {
        std::vector<long> asked;
        for (long pos = 0; pos < list()->GetItemCount(); ++pos)
            if (list()->GetItemState(pos, wxLIST_STATE_SELECTED))
                asked.push_back(pos);
        return asked;
    }
};

TEST_F(SelectTest, MaskDialogSelectsAndDeselectsMatchingNames)
{
    openNames({"PIC1Z.BMP", "PIC12Z.BMP", "song.wav", "Notes.TXT", "pic2z.cfg"});
    const std::vector<std::string> all = column(0);
    struct Case {
        const char* what;
        std::vector<long> before;
        int command;
        const char* mask;
        int answer;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"extension", {}, ID_SELECT_BY_MASK, "*.bmp", wxID_OK, {"PIC1Z.BMP", "PIC12Z.BMP"}},
        {"one character", {}, ID_SELECT_BY_MASK, "PIC?Z.*", wxID_OK, {"PIC1Z.BMP", "pic2z.cfg"}},
        {"several masks", {}, ID_SELECT_BY_MASK, "*.WAV;*.txt", wxID_OK, {"song.wav", "Notes.TXT"}},
        {"adds to the selection", {2}, ID_SELECT_BY_MASK, "*.txt", wxID_OK, {"song.wav", "Notes.TXT"}},
        {"nothing matches", {0}, ID_SELECT_BY_MASK, "*.zip", wxID_OK, {"PIC1Z.BMP"}},
        {"deselect", {0, 1, 2, 3, 4}, ID_DESELECT_BY_MASK, "*.BMP", wxID_OK, {"song.wav", "Notes.TXT", "pic2z.cfg"}},
        {"deselect keeps the rest", {0, 3}, ID_DESELECT_BY_MASK, "pic*", wxID_OK, {"Notes.TXT"}},
        {"cancelled", {0}, ID_SELECT_BY_MASK, "*", wxID_CANCEL, {"PIC1Z.BMP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.before);
        wxTEST_DIALOG(menu(c.command), ExpectText(c.mask, c.answer));
        EXPECT_EQ(selectedNames(), c.after);
    }

    // The dialog's title names the command, and offers the mask used last.
    wxString seen;
    wxTEST_DIALOG(menu(ID_DESELECT_BY_MASK), ExpectText("x", wxID_CANCEL, &seen));
    EXPECT_EQ(seen, "Deselect by mask|pic*");
}

TEST_F(SelectTest, InvertSelectionAndSelectAll)
{
    openNames({"A.BMP", "B.BMP", "C.WAV", "D.TXT"});
    struct Case {
        std::vector<long> before;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{0, 2}, {"B.BMP", "D.TXT"}},
        {{}, {"A.BMP", "B.BMP", "C.WAV", "D.TXT"}},
        {{0, 1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        select(c.before);
        menu(ID_INVERT_SELECTION);
        EXPECT_EQ(selectedNames(), c.after);
    }
    // Inverting twice gives the selection back, after a sort too.
    CaptureOut([&] { clickColumn(0); });
    CaptureOut([&] { clickColumn(0); });  // descending: D, C, B, A
    select({1, 3});
    menu(ID_INVERT_SELECTION);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"D.TXT", "B.BMP"}));
    menu(ID_INVERT_SELECTION);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"C.WAV", "A.BMP"}));

    // A sort carries the rows a mask selected with them.
    CaptureOut([&] { clickColumn(0); });  // ascending: A, B, C, D
    select({});
    wxTEST_DIALOG(menu(ID_SELECT_BY_MASK), ExpectText("*.BMP;D*"));
    CaptureOut([&] { clickColumn(0); });  // descending
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"D.TXT", "B.BMP", "A.BMP"}));

    // Changes made after a mask command, by hand or with Select all, count as well.
    select({});
    wxTEST_DIALOG(menu(ID_SELECT_BY_MASK), ExpectText("*.BMP"));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"B.BMP", "A.BMP"}));
    list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    menu(ID_INVERT_SELECTION);
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"C.WAV"});
    menu(ID_SELECT_ALL);
    EXPECT_EQ(list()->GetSelectedItemCount(), 4);
    menu(ID_INVERT_SELECTION);
    EXPECT_EQ(list()->GetSelectedItemCount(), 0);
}

TEST_F(SelectTest, TypedLettersMoveTheFocusToTheNextMatchingName)
{
    openNames({"ALPHA.TXT", "BETA.TXT", "BRAVO.TXT", "beach.cfg", "CHARLIE.TXT"});
    using Clock = std::chrono::steady_clock;
    Clock::time_point t = Clock::now();
    auto focused = [&] {
        long pos = list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        return std::string(list()->GetCellContentsString(pos, 0).utf8_str());
    };
    struct Step {
        wxChar key;
        int pauseMs;
        const char* focus;
    };
    const Step steps[] = {
        {'b', 5000, "BETA.TXT"},
        {'R', 100, "BRAVO.TXT"},     // "br": refines the current match
        {'b', 2000, "beach.cfg"},    // a new word: the next name after the focus
        {'b', 2000, "BETA.TXT"},     // wraps around
        {'z', 2000, "BETA.TXT"},     // nothing starts with z: the focus stays
        {'c', 2000, "CHARLIE.TXT"},
        {'h', 200, "CHARLIE.TXT"},
        {'x', 200, "CHARLIE.TXT"},   // "chx" matches nothing
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(1, char(s.key)) + " -> " + s.focus);
        t += std::chrono::milliseconds(s.pauseMs);
        EXPECT_TRUE(list()->TypeAhead(s.key, t));
        EXPECT_EQ(focused(), s.focus);
        EXPECT_EQ(selectedNames(), std::vector<std::string>{s.focus});
    }
    // Keys that are no part of a name are left to the list.
    EXPECT_FALSE(list()->TypeAhead(WXK_NONE, t + std::chrono::seconds(5)));
    EXPECT_FALSE(list()->TypeAhead(' ', t + std::chrono::seconds(10)));

    // A real key press reaches the type-ahead through the window that draws the rows.
    wxWindow* rows = list()->GetChildren().empty() ? list() : list()->GetChildren().back();
    for (wxWindow* child : list()->GetChildren())
        if (child->GetSize().GetHeight() > rows->GetSize().GetHeight())
            rows = child;
    wxKeyEvent key(wxEVT_CHAR);
    key.m_uniChar = 'a';
    key.m_keyCode = 'a';
    key.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(focused(), "ALPHA.TXT");
}

// Rows selected one at a time (as the gallery's clicks select them), between the mask
// commands and the list's own changes: the selection read back is the list's, each time.
TEST_F(SelectTest, RowsSelectedOneByOneAreReadBackAsTheListHasThem)
{
    openNames({"ALPHA.TXT", "BRAVO.TXT", "BETA.TXT", "CHARLIE.TXT", "DELTA.TXT", "ECHO.TXT"});
    FileListCtrl* l = list();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<long> selected;
    } const steps[] = {
        {"from none", [&] { l->SetRowSelected(1, true); l->SetRowSelected(3, true); }, {1, 3}},
        {"again", [&] { l->SetRowSelected(1, true); l->SetRowSelected(5, false); }, {1, 3}},
        {"by mask", [&] { l->SelectByMask(NameMask("B*"), true); }, {1, 2, 3}},
        {"after the mask", [&] { l->SetRowSelected(3, false); l->SetRowSelected(4, true); }, {1, 2, 4}},
        {"after one row alone", [&] { l->SelectOnly(0); l->SetRowSelected(5, true); }, {0, 5}},
        {"after the list itself", [&] { l->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                                        l->SetRowSelected(0, false); }, {2, 5}},
        {"after inverting", [&] { l->InvertSelection(); l->SetRowSelected(1, false); }, {0, 3, 4}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(askedRowByRow(), s.selected);
        EXPECT_EQ(l->SelectedPositions(), s.selected);
    }
}

// Ranges chosen with Shift, by clicks and keys as the window that draws the rows gets
// them: from the anchor (the row last clicked, or the focus another way moved) to the row
// reached, in place of the rest, or added to it with Ctrl. Each is read back as the list
// has it, row by row, and the counts follow.
TEST_F(SelectTest, ShiftSelectsFromTheAnchorWithClicksAndKeys)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("ROW" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".TXT");
    openNames(names);
    FileListCtrl* l = list();
    wxWindow* rows = l->GetChildren().empty() ? l : l->GetChildren().back();
    for (wxWindow* child : l->GetChildren())
        if (child->GetSize().GetHeight() > rows->GetSize().GetHeight())
            rows = child;
    frame()->Raise();
    runPending();
    auto click = [&](long pos, bool shift, bool ctrl) {
        l->EnsureVisible(pos);
        runPending();
        wxRect rect;
        ASSERT_TRUE(l->GetItemRect(pos, rect));
        wxPoint at = rows->ScreenToClient(l->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2)));
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(at);
            event.SetShiftDown(shift);
            event.SetControlDown(ctrl);
            event.SetEventObject(rows);
            rows->GetEventHandler()->ProcessEvent(event);
        }
    };
    auto key = [&](int code, bool shift) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.m_shiftDown = shift;
        event.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(event);
    };
    auto range = [](long from, long to) {
        std::vector<long> out;
        for (long pos = from; pos <= to; ++pos)
            out.push_back(pos);
        return out;
    };
    auto plus = [](std::vector<long> a, const std::vector<long>& b) {
        a.insert(a.end(), b.begin(), b.end());
        std::sort(a.begin(), a.end());
        return a;
    };
    const long page = std::max(l->GetCountPerPage() - 1, 1);
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<long> selected;
        long focus;
    } const steps[] = {
        {"a click", [&] { click(5, false, false); }, {5}, 5},
        {"Shift+click below", [&] { click(9, true, false); }, range(5, 9), 9},
        {"Shift+click above: the anchor stays", [&] { click(2, true, false); }, range(2, 5), 2},
        {"Ctrl+click adds one", [&] { click(20, false, true); }, plus(range(2, 5), {20}), 20},
        {"Ctrl+Shift+click adds a range from there", [&] { click(23, true, true); }, plus(range(2, 5), range(20, 23)), 23},
        {"Shift+Up", [&] { key(WXK_UP, true); }, range(20, 22), 22},
        {"Shift+Home", [&] { key(WXK_HOME, true); }, range(0, 20), 0},
        {"Shift+End", [&] { key(WXK_END, true); }, range(20, 39), 39},
        {"Up alone: the list's own key", [&] { key(WXK_UP, false); }, {38}, 38},
        {"Shift+Page Up from the new anchor", [&] { key(WXK_PAGEUP, true); }, range(std::max(38 - page, 0L), 38),
         std::max(38 - page, 0L)},
        {"Shift+Down", [&] { key(WXK_DOWN, true); }, range(std::max(38 - page, 0L) + 1, 38), std::max(38 - page, 0L) + 1},
        {"a click on a selected row selects it alone", [&] { click(30, false, false); }, {30}, 30},
        {"Shift+Page Down", [&] { key(WXK_PAGEDOWN, true); }, range(30, std::min(30 + page, 39L)), std::min(30 + page, 39L)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        runPending();
        EXPECT_EQ(askedRowByRow(), s.selected);
        EXPECT_EQ(l->SelectedPositions(), s.selected);
        EXPECT_EQ(l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), s.focus);
        EXPECT_EQ(l->SelectedCount(), long(s.selected.size()));
        EXPECT_EQ(l->SelectedBytes(), uint64_t(s.selected.size()));   // one byte each
    }

    // The same through X, as the keyboard and the pointer give them: the window's own
    // translation of keys and clicks reaches the ranges too.
    auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            runPending();
            wxMilliSleep(5);
        }
        runPending();
    };
    click(12, false, false);
    frame()->Raise();
    rows->SetFocus();
    l->EnsureVisible(15);
    runPending();
    wxRect rect;
    ASSERT_TRUE(l->GetItemRect(15, rect));
    wxPoint at = l->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2));
    ASSERT_TRUE(ClickAt(at.x, at.y, {"Shift_L"}));
    until([&] { return l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) == 15; });
    EXPECT_EQ(l->SelectedPositions(), range(12, 15));
    ASSERT_TRUE(PressKeys({"Shift_L", "Home"}));
    until([&] { return l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) == 0; });
    EXPECT_EQ(l->SelectedPositions(), range(0, 12));
}
