// SPDX-License-Identifier: GPL-2.0-or-later
// The filter bar over the list, the counts in the status bar, and the sorted column's arrow.
#include <functional>

#include <sys/stat.h>

#include <wx/choice.h>
#include <wx/srchctrl.h>

#include "app/listview/rowfilter.h"
#include "engine/namemask.h"
#include "format/filetypes.h"
#include "format/safename.h"
#include "app/quickview/quickviewframe.h"
#include "gui_fixture.h"
#include "pointer.h"

TEST(CountsTextTest, SaysRowsShownAndTheSelectionsSize)
{
    struct Case {
        long shown, total, selected;
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "0 entries"},
        {1, 1, 0, 0, "1 entry"},
        {5, 5, 1, 1, "5 entries; 1 selected, 1 byte"},
        {5, 5, 2, 999, "5 entries; 2 selected, 999 bytes"},
        {0, 7, 0, 0, "0 of 7 entries"},
        {3, 1000000, 131, 12345678, "3 of 1000000 entries; 131 selected, 11.8 MiB"},
        {9, 9, 9, 1000, "9 entries; 9 selected, 1000 bytes"},
        {9, 9, 9, 1536, "9 entries; 9 selected, 1.5 KiB"},
        {9, 9, 9, 4294967295ull * 1000, "9 entries; 9 selected, 3.9 TiB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountsText(c.shown, c.total, c.selected, c.bytes), c.text);
}

TEST(RowFilterTest, NarrowsOnlyWhenEveryRowItPassesPassedBefore)
{
    struct Case {
        const char* wider;
        int widerType;
        const char* narrower;
        int type;
        bool narrows;
    };
    const Case cases[] = {
        {"", -1, "a", -1, true},
        {"pi", -1, "PIC", -1, true},
        {"ic", -1, "pic", -1, true},
        {"pic", -1, "pi", -1, false},
        {"pic", -1, "pac", -1, false},
        {"", -1, "", FILETYPE_BMP, true},
        {"", FILETYPE_BMP, "", -1, false},
        {"", FILETYPE_BMP, "x", FILETYPE_WAV, false},
        // A mask may match names the text it grew from did not hold.
        {"a", -1, "a*", -1, false},
        {"*.b", -1, "*.bm", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wider) + " -> " + c.narrower);
        EXPECT_EQ(RowFilter(c.narrower, c.type).Narrows(RowFilter(c.wider, c.widerType)), c.narrows);
    }
}

class FilterTest : public WindowTest {
protected:
    wxSearchCtrl* field() { return frame()->filterField; }

    // Types into the field as the user does, a whole text at once.
    void type(const char* text)
    {
        field()->SetValue(wxString::FromUTF8(text));
        runPending();
    }

    void chooseType(int filetype)
    {
        wxChoice* choice = frame()->filterType;
        int index = filetype < 0 ? 0 : choice->FindString(wxString::FromUTF8(FiletypeDescription(filetype)));
        ASSERT_NE(index, wxNOT_FOUND);
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->GetEventHandler()->ProcessEvent(event);
        runPending();
    }

    void press(int key)
    {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetEventObject(field());
        field()->GetEventHandler()->ProcessEvent(event);
        runPending();
    }

    std::string counts()
    {
        runPending();
        wxTheApp->ProcessIdle();
        runPending();
        return std::string(frame()->statusBar->GetStatusText(1).utf8_str());
    }

    bool barShown() { return frame()->filterBar->IsShown(); }

    void openMixed()
    {
        open(writeArchive("mixed.vsk", {Entry("PIC1Z.BMP", "1"), Entry("pic22.bmp", "22"), Entry("Song.WAV", "333"),
                                        Entry("notes.txt", "4444"), Entry("Mapa.TXT", "55555"),
                                        Entry("caf\xE9.txt", "666666"), Entry("sound.wav", "7777777")}));
    }
};

TEST_F(FilterTest, TextMaskAndTypeNarrowTheListAsTheUserTypes)
{
    openMixed();
    EXPECT_FALSE(barShown());
    menu(ID_FILTER);
    ASSERT_TRUE(barShown());
    EXPECT_LT(frame()->filterBar->GetPosition().y, list()->GetPosition().y);
    EXPECT_EQ(counts(), "7 entries");

    const std::string cafe = "caf\xC3\xA9.txt";
    struct Step {
        const char* text;
        int type;
        std::vector<std::string> shown;  // in table order
    };
    // One after another, as typed: longer texts narrow what is shown, shorter ones widen it.
    const Step steps[] = {
        {"s", -1, {"Song.WAV", "notes.txt", "sound.wav"}},
        {"so", -1, {"Song.WAV", "sound.wav"}},
        {"sou", -1, {"sound.wav"}},
        {"sour", -1, {}},
        {"so", -1, {"Song.WAV", "sound.wav"}},
        {"PIC", -1, {"PIC1Z.BMP", "pic22.bmp"}},
        {"txt", -1, {"notes.txt", "Mapa.TXT", cafe}},
        {"caf\xC3\xA9", -1, {cafe}},
        {"CAF\xC3\x89", -1, {cafe}},
        {"*.wav", -1, {"Song.WAV", "sound.wav"}},
        {"p?c*;*.TXT", -1, {"PIC1Z.BMP", "pic22.bmp", "notes.txt", "Mapa.TXT", cafe}},
        {"s*", -1, {"Song.WAV", "sound.wav"}},  // a mask covers the whole name
        {"", FILETYPE_WAV, {"Song.WAV"}},  // types go by the extension's capitals
        {"ng", FILETYPE_WAV, {"Song.WAV"}},
        {"pic", FILETYPE_WAV, {}},
        {"pic", -1, {"PIC1Z.BMP", "pic22.bmp"}},
        {"", -1, {"PIC1Z.BMP", "pic22.bmp", "Song.WAV", "notes.txt", "Mapa.TXT", cafe, "sound.wav"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.text) + " / " + std::to_string(s.type));
        chooseType(s.type);
        type(s.text);
        EXPECT_EQ(column(0), s.shown);
        for (long pos = 0; pos < list()->GetItemCount(); ++pos)
            EXPECT_EQ(column(0)[size_t(pos)], ArchiveTextToUtf8(manager()->fileTable[list()->GetItemData(pos)]->filename));
        std::string want = s.shown.size() == 7 ? "7 entries" : std::to_string(s.shown.size()) + " of 7 entries";
        EXPECT_EQ(counts(), want);
    }
}

TEST_F(FilterTest, CommandsOnTheListWorkOnTheRowsShown)
{
    openMixed();
    const std::string cafe = "caf\xC3\xA9.txt";
    menu(ID_FILTER);
    type("txt");
    ASSERT_EQ(list()->GetItemCount(), 3);

    // Select all, then Extract selected: the rows shown, not those hidden.
    std::string out = dir.file("out");
    mkdir(out.c_str(), 0755);
    CaptureOut([&] { manager()->SetExtractToPath(wxString::FromUTF8(out.c_str())); });
    menu(ID_SELECT_ALL);
    EXPECT_EQ(counts(), "3 of 7 entries; 3 selected, 15 bytes");
    CaptureOut([&] { menu(ID_EXTRACT); });
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"notes.txt", "Mapa.TXT", cafe}));

    // Masks and inversion see only the rows shown.
    select({});
    EXPECT_EQ(list()->SelectByMask(NameMask("*"), true), 3);
    list()->SelectByMask(NameMask("m*"), false);
    list()->InvertSelection();
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Mapa.TXT"}));
    EXPECT_EQ(counts(), "3 of 7 entries; 1 selected, 5 bytes");

    // A sort while filtered orders the hidden rows too; the selected row stays selected
    // when the filter goes, and the others come back unselected.
    CaptureOut([&] { clickColumn(1); });  // by size, ascending
    EXPECT_EQ(column(0), (std::vector<std::string>{"notes.txt", "Mapa.TXT", cafe}));
    CaptureOut([&] { clickColumn(1); });
    EXPECT_EQ(column(0), (std::vector<std::string>{cafe, "Mapa.TXT", "notes.txt"}));
    type("");
    EXPECT_EQ(column(0), (std::vector<std::string>{"sound.wav", cafe, "Mapa.TXT", "notes.txt", "Song.WAV", "pic22.bmp",
                                                    "PIC1Z.BMP"}));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Mapa.TXT"}));
    EXPECT_EQ(counts(), "7 entries; 1 selected, 5 bytes");

    // Type-ahead skips the rows hidden.
    type("t");
    EXPECT_EQ(list()->FindByPrefix("s", 0), -1);
    EXPECT_EQ(list()->FindByPrefix("m", 0), 1);
}

TEST_F(FilterTest, KeysOfTheFieldMoveToTheListClearAndClose)
{
    openMixed();
    struct Case {
        const char* what;
        const char* text;
        int type;
        std::vector<int> keys;
        const char* textAfter;
        long rowsAfter;
        bool barAfter;
        bool toRows;  // the first row shown ends focused and selected
    };
    const Case cases[] = {
        {"Enter", "txt", -1, {WXK_RETURN}, "txt", 3, true, true},
        {"Down", "bmp", -1, {WXK_DOWN}, "bmp", 2, true, true},
        {"Escape clears", "song", -1, {WXK_ESCAPE}, "", 7, true, false},
        {"Escape clears a type", "", FILETYPE_WAV, {WXK_ESCAPE}, "", 7, true, false},
        {"Escape clears text and type, the next closes", "so", FILETYPE_WAV, {WXK_ESCAPE, WXK_ESCAPE}, "", 7, false,
         false},
        {"Escape on an empty field closes", "", -1, {WXK_ESCAPE}, "", 7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        menu(ID_FILTER);
        ASSERT_TRUE(barShown());
        chooseType(c.type);
        type(c.text);
        list()->SetItemState(-1, 0, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
        for (int key : c.keys)
            press(key);
        EXPECT_EQ(field()->GetValue(), c.textAfter);
        if (c.keys.back() == WXK_ESCAPE) {
            EXPECT_EQ(frame()->filterType->GetSelection(), 0);
        }
        EXPECT_EQ(list()->GetItemCount(), c.rowsAfter);
        EXPECT_EQ(barShown(), c.barAfter);
        if (c.toRows) {
            EXPECT_EQ(list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 0);
            EXPECT_EQ(list()->SelectedPositions(), std::vector<long>{0});
        }
    }

    // Enter leaves a selection alone that the focused row is part of, and selects the
    // focused row alone when it is not.
    menu(ID_FILTER);
    type("t");
    select({0, 2});
    list()->SetItemState(2, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    press(WXK_RETURN);
    EXPECT_EQ(list()->SelectedPositions(), (std::vector<long>{0, 2}));
    list()->SetItemState(1, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    press(WXK_RETURN);
    EXPECT_EQ(list()->SelectedPositions(), std::vector<long>{1});

    // A key the bar does not take stays with the field.
    wxKeyEvent letter(wxEVT_CHAR_HOOK);
    letter.m_keyCode = 'A';
    letter.SetEventObject(field());
    field()->GetEventHandler()->ProcessEvent(letter);
    EXPECT_TRUE(letter.GetSkipped());
    frame()->ShowFilter(false);
}

// Keys as the user presses them, to the window that has the focus.
TEST_F(FilterTest, EscapeOnTheRowsAndCtrlAInTheField)
{
    openMixed();
    auto pressKeys = [&](const std::vector<std::string>& keys, const std::function<bool()>& done) {
        ASSERT_TRUE(PressKeys(keys));
        for (int i = 0; i < 200 && !done(); ++i) {
            runPending();
            wxMilliSleep(5);
        }
        runPending();
    };
    frame()->Raise();
    menu(ID_FILTER);
    type("txt");
    runPending();

    // Ctrl+A in the field selects its text, not the rows.
    field()->SetFocus();
    field()->SetInsertionPointEnd();
    runPending();
    long from = -1, to = -1;
    pressKeys({"Control_L", "a"}, [&] {
        field()->GetSelection(&from, &to);
        return from != to || list()->GetSelectedItemCount() > 0;
    });
    field()->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 3);
    EXPECT_EQ(list()->GetSelectedItemCount(), 0);
    EXPECT_EQ(field()->GetValue(), "txt");

    // On the rows it selects every row shown.
    list()->SetFocus();
    runPending();
    pressKeys({"Control_L", "a"}, [&] { return list()->GetSelectedItemCount() > 0; });
    EXPECT_EQ(list()->GetSelectedItemCount(), 3);

    // Escape on the rows clears the filter, then closes the bar; the focus stays there.
    pressKeys({"Escape"}, [&] { return field()->GetValue().empty(); });
    EXPECT_EQ(field()->GetValue(), "");
    EXPECT_EQ(list()->GetItemCount(), 7);
    EXPECT_TRUE(barShown());
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus && (focus == list() || focus->GetParent() == list()));
    pressKeys({"Escape"}, [&] { return !barShown(); });
    EXPECT_FALSE(barShown());
    // Without the bar Escape on the rows does nothing of the filter's.
    pressKeys({"Escape"}, [] { return false; });
    EXPECT_FALSE(barShown());
    EXPECT_EQ(list()->GetItemCount(), 7);
}

TEST_F(FilterTest, TypeChoiceOffersTheArchivesTypes)
{
    auto offered = [&] {
        std::vector<std::string> names;
        for (unsigned i = 0; i < frame()->filterType->GetCount(); ++i)
            names.push_back(std::string(frame()->filterType->GetString(i).utf8_str()));
        return names;
    };
    openMixed();
    menu(ID_FILTER);
    EXPECT_EQ(offered(),
              (std::vector<std::string>{"All types", "Bitmap", "Text document", "Unknown file type", "Wav audio"}));
    chooseType(FILETYPE_WAV);
    EXPECT_EQ(column(0), std::vector<std::string>{"Song.WAV"});

    // An archive that has the type chosen keeps it chosen; one without it shows every row.
    open(writeArchive("sounds.vsk", {Entry("A.WAV", "a"), Entry("B.DOC", "b"), Entry("C.WAV", "c")}));
    EXPECT_EQ(offered(), (std::vector<std::string>{"All types", "Document", "Wav audio"}));
    EXPECT_EQ(frame()->filterType->GetStringSelection(), "Wav audio");
    EXPECT_EQ(column(0), (std::vector<std::string>{"A.WAV", "C.WAV"}));
    open(writeArchive("docs.vsk", {Entry("X.DOC", "x"), Entry("Y.DOC", "y")}));
    EXPECT_EQ(offered(), (std::vector<std::string>{"All types", "Document"}));
    EXPECT_EQ(frame()->filterType->GetSelection(), 0);
    EXPECT_EQ(column(0), (std::vector<std::string>{"X.DOC", "Y.DOC"}));
    frame()->ShowFilter(false);
}

// The quick view never stays on a row the filter has hidden.
TEST_F(FilterTest, QuickViewFollowsTheFilter)
{
    openMixed();
    frame()->OpenQuickView(3);  // notes.txt
    ASSERT_NE(frame()->quickView, nullptr);
    menu(ID_FILTER);
    type("txt");
    EXPECT_STREQ(manager()->GetFilename(frame()->quickView->Row()), "notes.txt");
    // The row it shows goes: the focused row shown, or the first, takes its place.
    type("wav");
    ASSERT_NE(frame()->quickView, nullptr);
    EXPECT_STREQ(manager()->GetFilename(frame()->quickView->Row()), "Song.WAV");
    list()->SetItemState(1, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    type("bmp");
    ASSERT_NE(frame()->quickView, nullptr);
    EXPECT_EQ(list()->PositionOf(frame()->quickView->Row()), 0);
    // With no row shown there is nothing to show.
    type("nothing like it");
    runPending();
    EXPECT_EQ(frame()->quickView, nullptr);
    frame()->ShowFilter(false);
}

TEST_F(FilterTest, CountsFollowTheSelection)
{
    openMixed();
    EXPECT_EQ(counts(), "7 entries");
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* counts;
    };
    const Step steps[] = {
        {"one row", [&] { list()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); },
         "7 entries; 1 selected, 3 bytes"},
        {"a second row", [&] { list()->SetItemState(6, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); },
         "7 entries; 2 selected, 10 bytes"},
        {"one deselected", [&] { list()->SetItemState(2, 0, wxLIST_STATE_SELECTED); }, "7 entries; 1 selected, 7 bytes"},
        {"select all", [&] { menu(ID_SELECT_ALL); }, "7 entries; 7 selected, 28 bytes"},
        {"the list's own select all, then one off",
         [&] {
             list()->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
             list()->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
             list()->SetItemState(6, 0, wxLIST_STATE_SELECTED);
         },
         "7 entries; 6 selected, 21 bytes"},
        {"by mask", [&] { list()->SelectByMask(NameMask("*.bmp"), false); }, "7 entries; 4 selected, 18 bytes"},
        {"type-ahead", [&] { list()->TypeAhead('n', std::chrono::steady_clock::now()); },
         "7 entries; 1 selected, 4 bytes"},
        {"none", [&] { list()->SetItemState(-1, 0, wxLIST_STATE_SELECTED); }, "7 entries"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(counts(), s.counts);
    }
    // No archive: nothing to count.
    list()->EmptyRows();
    frame()->openedPath = "";
    EXPECT_EQ(counts(), "");
}

TEST_F(FilterTest, SortedColumnShowsItsDirection)
{
    int changes = 0;
    // Counted beside the window's own hook, which the later tests of this run still need.
    const std::function<void()> windowHook = list()->onShownRowsChanged;
    list()->onShownRowsChanged = [&] {
        ++changes;
        if (windowHook)
            windowHook();
    };
    // Names alike in their first 24 bytes and more, and equal keys in other columns.
    open(writeArchive("long.vsk", {Entry("A_LONG_COMMON_PREFIX_OF_NAMES_2.TXT", "bb"),
                                   Entry("A_LONG_COMMON_PREFIX_OF_NAMES.TXT", "a"),
                                   Entry("A_LONG_COMMON_PREFIX_OF_NAMES_10.TXT", "bb"),
                                   Entry("A_LONG_COMMON_PREFIX_OF_NAMES_1.BMP", "a"), Entry("B.WAV", "a")}));
    EXPECT_EQ(changes, 2);  // emptied, then filled
    EXPECT_EQ(list()->GetSortIndicator(), -1);
    std::vector<std::string> names = column(0);

    CaptureOut([&] { clickColumn(0); });
    EXPECT_EQ(list()->GetSortIndicator(), 0);
    EXPECT_TRUE(list()->IsAscendingSortIndicator());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(column(0), sorted);

    // Rows of equal size keep the order of the name sort, whichever way sizes go.
    CaptureOut([&] { clickColumn(1); });
    EXPECT_EQ(list()->GetSortIndicator(), 1);
    EXPECT_FALSE(list()->IsAscendingSortIndicator());
    EXPECT_EQ(column(0), (std::vector<std::string>{"A_LONG_COMMON_PREFIX_OF_NAMES_10.TXT", "A_LONG_COMMON_PREFIX_OF_NAMES_2.TXT",
                                                    "A_LONG_COMMON_PREFIX_OF_NAMES.TXT", "A_LONG_COMMON_PREFIX_OF_NAMES_1.BMP",
                                                    "B.WAV"}));
    // The arrow turns with the one direction all columns share.
    CaptureOut([&] { clickColumn(0); });
    EXPECT_EQ(list()->GetSortIndicator(), 0);
    EXPECT_TRUE(list()->IsAscendingSortIndicator());
    EXPECT_EQ(column(0), sorted);
    CaptureOut([&] { clickColumn(0); });
    EXPECT_FALSE(list()->IsAscendingSortIndicator());
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(column(0), sorted);
    EXPECT_EQ(changes, 6);

    // The filter keeps the arrow; another archive comes in table order, without it.
    menu(ID_FILTER);
    type("common");
    EXPECT_EQ(list()->GetSortIndicator(), 0);
    EXPECT_EQ(changes, 7);
    open(writeArchive("other.vsk", {Entry("Z.TXT", "z"), Entry("commonA.TXT", "a"), Entry("COMMON.TXT", "")}));
    EXPECT_EQ(list()->GetSortIndicator(), -1);
    EXPECT_EQ(column(0), (std::vector<std::string>{"commonA.TXT", "COMMON.TXT"}));
    list()->onShownRowsChanged = windowHook;
}
