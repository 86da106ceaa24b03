// SPDX-License-Identifier: GPL-2.0-or-later
// Sorting the list by its column headers, and the widths of its columns.
#include <functional>
#include <memory>
#include <random>

#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "app/windowstate.h"
#include "gui_fixture.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> v, bool ascending)
{
    std::sort(v.begin(), v.end());
    if (!ascending)
        std::reverse(v.begin(), v.end());
    return v;
}

} // namespace

TEST_F(WindowTest, HeaderClicksSortWithOneSharedDirection)
{
    // One entry of every type, with sizes and compression kinds spread over the rows.
    std::vector<VskEntryPlan> entries;
    const char* exts[] = {"ACT", "ANM", "BMP", "MP3", "BSP", "CFG", "CUR", "DOC", "DLL", "EXE", "FON", "GAS", "HTM", "MOD",
                          "MOM", "MUL", "NVC", "SCN", "SEQ", "SIF", "SHP", "STK", "TXT", "QQQ", "WAV", "YAK", "ZIP"};
    const uint32_t codes[] = {STORED_CODE_NONE, STORED_CODE_ZLIB, STORED_CODE_LZO, STORED_CODE_UNKNOWN};
    for (int i = 0; i < 27; ++i) {
        // Names run against the types, and a lower-case one among them.
        std::string name = std::string(1, char('Z' - i % 26)) + std::to_string(i) + "." + exts[i];
        if (i == 5)
            name = "apple.CFG";
        entries.push_back(Entry(name, std::string(size_t((i * 37) % 29), 'x'), codes[i % 4]));
    }
    VskWriter w;
    w.addDirectory(Directory(std::vector<VskEntryPlan>(entries.begin(), entries.begin() + 14)));
    w.addDirectory(Directory(std::vector<VskEntryPlan>(entries.begin() + 14, entries.end()), "SECOND.VSK"));
    open(writeArchive("sort.vsk", w));
    ASSERT_EQ(list()->GetItemCount(), 27);
    std::vector<std::string> names = column(0);

    std::string out = CaptureOut([&] { clickColumn(0); });
    EXPECT_EQ(out, "Click!\nColumn clucked! 0\n");
    EXPECT_TRUE(list()->ascending);
    EXPECT_EQ(column(0), Sorted(names, true));
    EXPECT_EQ(column(0).back(), "apple.CFG");  // capitals have the smaller bytes

    CaptureOut([&] { clickColumn(0); });
    EXPECT_EQ(column(0), Sorted(names, false));

    // The next header sorts in the direction opposite to the last sort, whatever its column.
    CaptureOut([&] { clickColumn(1); });
    EXPECT_TRUE(list()->ascending);
    std::vector<unsigned> sizes;
    for (const std::string& s : column(1))
        sizes.push_back(unsigned(std::stoul(s)));
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));

    CaptureOut([&] { clickColumn(2); });  // descending
    CaptureOut([&] { clickColumn(2); });  // ascending
    std::vector<std::string> types = column(2);
    EXPECT_EQ(types.front(), "ACT file?");
    EXPECT_EQ(types[2], "Bitmap");
    EXPECT_EQ(types[3], "MP3 sound");
    EXPECT_EQ(types[22], "Text document");
    EXPECT_EQ(types[23], "Unknown file type");
    EXPECT_EQ(types[24], "Wav audio");
    EXPECT_EQ(types.back(), "ZIP archive");

    CaptureOut([&] { clickColumn(4); });  // descending
    std::vector<std::string> kinds = column(4);
    EXPECT_EQ(kinds.front(), "Unknown compression type");
    EXPECT_EQ(kinds.back(), "None");
    CaptureOut([&] { clickColumn(4); });  // ascending
    kinds = column(4);
    std::vector<std::string> order = {"None", "LZO", "ZLib", "Unknown compression type"};
    auto rank = [&](const std::string& k) { return std::find(order.begin(), order.end(), k) - order.begin(); };
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end(), [&](const std::string& a, const std::string& b) {
        return rank(a) < rank(b);
    }));
    EXPECT_EQ(kinds.front(), "None");

    CaptureOut([&] { clickColumn(3); });  // descending
    EXPECT_EQ(column(3).front(), "SORT.VSK");
    EXPECT_EQ(column(3).back(), "SECOND.VSK");

    // Every row still shows its own table row, and a click beyond the columns sorts nothing.
    for (long i = 0; i < 27; ++i)
        EXPECT_EQ(column(0)[size_t(i)], manager()->fileTable[list()->GetItemData(i)]->filename);
    bool before = list()->ascending;
    std::vector<std::string> shown = column(0);
    EXPECT_EQ(CaptureOut([&] { clickColumn(-1); }), "Click!\n");
    EXPECT_EQ(list()->ascending, before);
    CaptureOut([&] { clickColumn(7); });
    EXPECT_EQ(list()->ascending, !before);
    EXPECT_EQ(column(0), shown);
}

TEST_F(WindowTest, SelectionMovesWithItsRowsWhenSorted)
{
    open(writeArchive("sel.vsk", {Entry("D.TXT", "1"), Entry("B.TXT", "22"), Entry("C.TXT", "333"),
                                  Entry("A.TXT", "4444")}));
    select({0, 2});  // D and C
    list()->SetItemState(2, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    CaptureOut([&] { clickColumn(0); });
    ASSERT_EQ(column(0), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    std::vector<long> selected;
    for (long i = 0; i < 4; ++i)
        if (list()->GetItemState(i, wxLIST_STATE_SELECTED))
            selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<long>{2, 3}));
    EXPECT_EQ(list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 2);
    EXPECT_EQ(list()->GetItemData(2), 2);
    EXPECT_EQ(list()->GetItemData(3), 0);
}

TEST(Comparisons, AcceptRowsOfATableThatIsGone)
{
    VeskManager* saved = vman;
    VeskManager empty(nullptr);
    vman = nullptr;
    EXPECT_EQ(cmpFilename(0, 1, 1), 0);
    vman = &empty;  // no table: every name is null
    for (auto cmp : {cmpFilename, cmpSize, cmpType, cmpVesk, cmpCompression}) {
        EXPECT_EQ(cmp(0, 1, 1), 0);
        EXPECT_EQ(cmp(3, 2, 0), 0);
    }
    vman = saved;
}

TEST_F(WindowTest, EveryColumnFitsItsWidestTextAndHeading)
{
    // Names whose widest is not their longest in a proportional font, a name beyond
    // ASCII, the longest type and compression texts, and an archive name wider than
    // its heading.
    VskWriter mixed;
    VskDirectoryPlan elsewhere =
        Directory({Entry("WWWWWWWWWWWW.BMP", "w", STORED_CODE_UNKNOWN), Entry("big.qqq", std::string(4096, 'x'))},
                  "MMMMMMMMMMMM.VSK");
    elsewhere.dataHere = false;
    mixed.addDirectory(Directory({Entry("iiiiiiiiiiiiiiiiiiiiiiiiiiii.TXT", "i"), Entry("\xC9T\xC9.WAV", "e", 9)}));
    mixed.addDirectory(elsewhere);
    std::vector<VskEntryPlan> numbered;
    for (int i = 0; i < 600; ++i)
        numbered.push_back(Entry("F" + std::to_string(100000 + i) + ".BMP", std::string(size_t(i), 'n')));
    // Past hundreds of texts of one width, a wider one still counts.
    numbered.push_back(Entry("MMMMMMMMMMM.WAV", "m"));

    struct Case {
        const char* what;
        std::string archive;  // "": the list emptied
    } cases[] = {
        {"mixed", writeArchive("mixed.vsk", mixed)},
        {"numbered", writeArchive("numbered.vsk", numbered)},
        {"empty", ""},
    };
    wxClientDC cells(list());
    cells.SetFont(list()->GetFont());
    wxClientDC headings(list());
    headings.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.archive.empty())
            CaptureOut([&] { list()->Update(nullptr, 0); });
        else
            open(c.archive);
        for (int col = 0; col < list()->GetColumnCount(); ++col) {
            SCOPED_TRACE(col);
            int width = list()->GetColumnWidth(col);
            wxListItem heading;
            heading.SetMask(wxLIST_MASK_TEXT);
            list()->GetColumn(col, heading);
            // The header draws its label 6 pixels in from either side.
            EXPECT_GE(width, headings.GetTextExtent(heading.GetText()).GetWidth() + 12) << heading.GetText();
            EXPECT_GE(width, cells.GetTextExtent(heading.GetText()).GetWidth() + 12) << heading.GetText();
            // A cell's text is cut 8 pixels before the column's edge.
            for (long row = 0; row < list()->GetItemCount(); ++row) {
                wxString text = list()->GetCellContentsString(row, col);
                ASSERT_GE(width, cells.GetTextExtent(text).GetWidth() + 8) << text;
            }
        }
    }
    // The rows are sorted by a header as before.
    open(cases[0].archive);
    CaptureOut([&] { clickColumn(0); });
    EXPECT_EQ(column(0), (std::vector<std::string>{"WWWWWWWWWWWW.BMP", "big.qqq", "iiiiiiiiiiiiiiiiiiiiiiiiiiii.TXT",
                                                    "\xC3\x89T\xC3\x89.WAV"}));
}

namespace {

// The mouse on the column headings, at `x` along them, as the window system delivers it.
void HeaderMouse(FileListCtrl* l, wxEventType type, int x)
{
    wxWindow* header = l->HeaderWindow();
    ASSERT_NE(header, nullptr);
    wxMouseEvent event(type);
    event.SetEventObject(header);
    event.SetPosition(wxPoint(x, 4));
    event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK || type == wxEVT_MOTION;
    header->GetEventHandler()->ProcessEvent(event);
}

// The divider at the right edge of `column`.
int Divider(FileListCtrl* l, int column)
{
    int x = 0;
    for (int c = 0; c <= column; ++c)
        x += l->GetColumnWidth(c);
    return x;
}

void DragDivider(FileListCtrl* l, int column, int by)
{
    int x = Divider(l, column);
    HeaderMouse(l, wxEVT_LEFT_DOWN, x);
    HeaderMouse(l, wxEVT_MOTION, x + by / 2);
    HeaderMouse(l, wxEVT_MOTION, x + by);
    HeaderMouse(l, wxEVT_LEFT_UP, x + by);
}

// A double-click: GTK sends a press and a release, then the double-click in place of
// the second press, then its release.
void DoubleClickDivider(FileListCtrl* l, int column)
{
    int x = Divider(l, column);
    HeaderMouse(l, wxEVT_LEFT_DOWN, x);
    HeaderMouse(l, wxEVT_LEFT_UP, x);
    HeaderMouse(l, wxEVT_LEFT_DCLICK, x);
    HeaderMouse(l, wxEVT_LEFT_UP, x);
}

std::vector<int> Widths(FileListCtrl* l)
{
    std::vector<int> out;
    for (int c = 0; c < l->GetColumnCount(); ++c)
        out.push_back(l->GetColumnWidth(c));
    return out;
}

} // namespace

TEST_F(WindowTest, ColumnWidthTheUserSetsIsKeptUntilADividerDoubleClick)
{
    std::string wide = writeArchive("widest-of-all.vsk", {Entry("A_RATHER_LONG_NAME_OF_AN_ENTRY.TXT", std::string(123456, 'x')),
                                                          Entry("B.WAV", "RIFF", STORED_CODE_ZLIB)});
    std::string narrow = writeArchive("n.vsk", {Entry("C.TXT", "c")});
    open(narrow);
    const std::vector<int> fitNarrow = Widths(list());
    open(wide);
    const std::vector<int> fitWide = Widths(list());
    for (int c : {0, 1, 3})
        ASSERT_NE(fitNarrow[size_t(c)], fitWide[size_t(c)]) << c;

    // A click on a divider that moves nothing chooses no width.
    HeaderMouse(list(), wxEVT_LEFT_DOWN, Divider(list(), 3));
    HeaderMouse(list(), wxEVT_LEFT_UP, Divider(list(), 3));
    DragDivider(list(), 0, 60);
    DragDivider(list(), 1, -10);
    ASSERT_EQ(list()->GetColumnWidth(0), fitWide[0] + 60);
    ASSERT_EQ(list()->GetColumnWidth(1), fitWide[1] - 10);
    std::vector<int> chosen = fitNarrow;
    chosen[0] = fitWide[0] + 60;
    chosen[1] = fitWide[1] - 10;

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int> want;  // the widths after it
    };
    std::string saved = dir.file("vezarazoz.conf");
    const Step steps[] = {
        // Another archive: the chosen widths stay, the others follow the new texts.
        {"another archive", [&] { open(narrow); }, chosen},
        // The next start: what was saved comes back, chosen widths as chosen.
        {"the next start",
         [&] {
             {
                 std::unique_ptr<wxConfigBase> settings(OpenSettings(saved.c_str()));
                 SaveWindowState(*settings, *frame(), *list());
             }
             for (int c = 0; c < list()->GetColumnCount(); ++c) {
                 list()->SetColumnSetByUser(c, false);
                 list()->SetColumnWidth(c, 50);
             }
             std::unique_ptr<wxConfigBase> settings(OpenSettings(saved.c_str()));
             RestoreWindowState(*settings, *frame(), *list());
             open(wide);
             open(narrow);
         },
         chosen},
        // A double-click on a divider fits that column again, and it follows its texts
        // from then on.
        {"double-click", [&] { DoubleClickDivider(list(), 0); },
         {fitNarrow[0], chosen[1], fitNarrow[2], fitNarrow[3], fitNarrow[4]}},
        {"after the double-click", [&] { open(wide); },
         {fitWide[0], chosen[1], fitWide[2], fitWide[3], fitWide[4]}},
        // On an empty list as well.
        {"empty list",
         [&] {
             CaptureOut([&] { list()->Update(nullptr, 0); });
             DoubleClickDivider(list(), 1);
             open(narrow);
         },
         fitNarrow},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(Widths(list()), s.want);
    }
}

TEST_F(WindowTest, HeaderClicksOrderRowsAsAStableSortByTheComparisons)
{
    // Rows whose keys tie often and whose names differ late: names alike over more bytes
    // than any key could hold whole, from a small alphabet and from a wide one, with
    // bytes beyond ASCII, repeated names, sizes across the whole range.
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::string prefix(30, 'Q');
    struct Table {
        const char* what;
        std::function<std::string(int)> name;
    } tables[] = {
        {"alike", [&](int i) { return prefix.substr(0, size_t(pick(31))) + std::to_string(pick(50)) + (i % 2 ? ".A" : ".B"); }},
        {"wide",
         [&](int) {
             std::string n;
             for (int k = 0, len = 1 + pick(39); k < len; ++k)
                 n += char(k < 20 && pick(4) ? 'Z' : 0x21 + pick(0xDE));
             return n;
         }},
    };
    const uint32_t codes[] = {STORED_CODE_NONE, STORED_CODE_ZLIB, STORED_CODE_LZO, STORED_CODE_UNKNOWN};
    const char* exts[] = {"", ".BMP", ".WAV", ".TXT"};
    for (const Table& t : tables) {
        SCOPED_TRACE(t.what);
        VskWriter w;
        std::vector<VskEntryPlan> entries;
        for (int i = 0; i < 400; ++i) {
            std::string name = t.name(i);
            name = name.substr(0, 39 - 4) + exts[pick(4)];
            entries.push_back(Entry(name, std::string(size_t(pick(3) * 5), 'x'), codes[pick(4)]));
        }
        w.addDirectory(Directory(std::vector<VskEntryPlan>(entries.begin(), entries.begin() + 150)));
        w.addDirectory(Directory(std::vector<VskEntryPlan>(entries.begin() + 150, entries.end()), "OTHER.VSK"));
        open(writeArchive("stable.vsk", w));
        ASSERT_EQ(list()->GetItemCount(), 400);
        int (*cmps[])(long, long, long) = {cmpFilename, cmpSize, cmpType, cmpVesk, cmpCompression};
        for (int column : {2, 0, 1, 4, 3, 0, 1, 2, 0, 3, 4, 1, 0}) {
            SCOPED_TRACE(column);
            std::vector<long> expected;
            for (long pos = 0; pos < 400; ++pos)
                expected.push_back(list()->GetItemData(pos));
            bool up = !list()->ascending;
            std::stable_sort(expected.begin(), expected.end(),
                             [&](long a, long b) { return cmps[column](a, b, up ? 1 : 0) < 0; });
            CaptureOut([&] { clickColumn(column); });
            std::vector<long> shown;
            for (long pos = 0; pos < 400; ++pos)
                shown.push_back(list()->GetItemData(pos));
            ASSERT_EQ(shown, expected);
        }
    }
}
