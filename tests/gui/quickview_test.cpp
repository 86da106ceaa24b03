// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view: pictures, text and hex dumps of entries decoded in memory, following
// the list.
#include <climits>
#include <fstream>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <wx/config.h>
#include <wx/filesys.h>
#include <wx/dcmemory.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/mstream.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "app/enlarge.h"
#include "app/quickview/contentviews.h"
#include "app/quickview/htmlview.h"
#include "app/quickview/iconview.h"
#include "app/quickview/quickviewframe.h"
#include "app/quickview/savepicture.h"
#include "app/quickview/textview.h"
#include "engine/archiveguard.h"
#include "gui_fixture.h"
#include "icon_fixtures.h"
#include "picture_fixtures.h"
#include "pointer.h"

namespace {

// Compares RGB data only, ignoring alpha and mask. It is false if either image is invalid or the
// sizes differ.
bool SamePixels(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    // GetData holds width × height RGB triples, so a 7 x 5 picture compares 105 bytes.
    return std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
}

// A one-colour PNG, so a test can look for exactly that colour in a drawn page.
std::string SolidPng(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return PngBytes(image);
}

// The page as drawn, to look for the colours of the pictures in it.
wxImage DrawPage(wxHtmlWindow* page)
{
    // Draws the already laid-out cell tree onto a white bitmap, independent of the window's
    // scrolling or visibility.
    wxHtmlContainerCell* cell = page->GetInternalRepresentation();
    // Keeps the bitmap at least one pixel each way, even for an empty page.
    wxBitmap bitmap(std::max(cell->GetWidth(), 1), std::max(cell->GetHeight(), 1));
    {
        // The DC lives in its own block, so it lets go of the bitmap before ConvertToImage reads
        // it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        wxHtmlRenderingInfo info;
        wxDefaultHtmlRenderingStyle style;
        info.SetStyle(&style);
        // A view range from 0 to INT_MAX draws every cell of the page, not only the visible part.
        cell->Draw(dc, 0, 0, 0, INT_MAX, info);
    }
    return bitmap.ConvertToImage();
}

// Linear scan of the RGB triples for an exact match; alpha plays no part.
bool HasColour(const wxImage& image, unsigned char r, unsigned char g, unsigned char b)
{
    const unsigned char* p = image.GetData();
    for (size_t i = 0, n = size_t(image.GetWidth()) * image.GetHeight(); i < n; ++i, p += 3)
        if (p[0] == r && p[1] == g && p[2] == b)
            return true;
    return false;
}

// Turns the byte vectors built here into the string form that Entry takes.
std::string Bytes(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

} // namespace

// Window tests with one quick view, which is reached through the main frame and destroyed after
// each test.
class QuickViewTest : public WindowTest {
protected:
    void TearDown() override
    {
        // Destroy only schedules deletion, so pending events are run to finish it before the base
        // fixture tears down the main frame.
        if (QuickViewFrame* v = frame()->quickView) {
            v->Destroy();
            runPending();
        }
        WindowTest::TearDown();
    }
    // Null while no quick view is open.
    QuickViewFrame* view() { return frame()->quickView; }
    // Focuses the row of that name and presses F3.
    void quickView(const std::string& name)
    {
        // Searches the first column. The last matching row wins, and -1 (no match) fails the test.
        long pos = -1;
        std::vector<std::string> names = column(0);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                pos = long(i);
        ASSERT_GE(pos, 0) << name;
        // The quick view opens on the selected row, so the row is selected alone before F3.
        list()->SelectOnly(pos);
        menu(ID_QUICK_VIEW);
        ASSERT_NE(view(), nullptr);
        // The view reports a table row, so it is compared with the row stored as the item's data,
        // not with the list position.
        ASSERT_EQ(view()->Row(), int(list()->GetItemData(pos)));
    }
};

TEST_F(QuickViewTest, PicturesShowPixelForPixelWithTheirSize)
{
    const std::string game = GameBitmap(7, 5);
    const std::string png = Png(6, 4);
    open(writeArchive("pics.vsk", {Entry("FACE.BMP", game, STORED_CODE_ZLIB), Entry("LOGO.PNG", png)}));

    // The converted game bitmap, as extraction writes it.
    CaptureOut([&] { manager()->ExtractFile(0, dir.file("face.bmp").c_str()); });
    // The file written by extraction is the reference: the quick view must decode the game bitmap
    // to the same pixels.
    wxImage extracted;
    ASSERT_TRUE(extracted.LoadFile(wxString::FromUTF8(dir.file("face.bmp").c_str()), wxBITMAP_TYPE_BMP));

    quickView("FACE.BMP");
    // The note gives the size and zoom; the title gives the name and size.
    EXPECT_EQ(view()->Kind(), ContentKind::Picture);
    EXPECT_TRUE(SamePixels(view()->Picture(), extracted));
    EXPECT_TRUE(view()->Note().StartsWith("7 x 5 pixels at ")) << view()->Note();
    EXPECT_TRUE(view()->GetTitle().Contains("FACE.BMP (7 x 5 pixels)")) << view()->GetTitle();
    ASSERT_NE(view()->PictureView(), nullptr);
    // A picture opens fitted, not at 1:1. The toggle is set back to false before the next entry is
    // viewed.
    EXPECT_FALSE(view()->PictureView()->ActualSize());
    view()->SetActualSize(true);
    EXPECT_TRUE(view()->PictureView()->ActualSize());
    view()->SetActualSize(false);

    quickView("LOGO.PNG");
    EXPECT_EQ(view()->Kind(), ContentKind::Picture);
    wxImage expected;
    // The reference pixels come from decoding the stored PNG bytes directly.
    wxMemoryInputStream in(png.data(), png.size());
    ASSERT_TRUE(expected.LoadFile(in, wxBITMAP_TYPE_PNG));
    EXPECT_TRUE(SamePixels(view()->Picture(), expected));
    EXPECT_TRUE(view()->Note().StartsWith("6 x 4 pixels at ")) << view()->Note();
}

TEST_F(QuickViewTest, TextAndHexViewsOfKnownEntries)
{
    // The explicit length of 18 keeps the embedded NUL. The 18 bytes plus (1 << 20) + 82 filler
    // bytes make 1,048,676 in all, which is 100 bytes past one MiB.
    std::string binary = std::string("\x00\x01" "ABCDEFGHIJKLMN\x7f\xff", 18) + std::string((1 << 20) + 82, '\x03');
    // The explicit length keeps the NUL bytes. The content is not text, so this entry shows as
    // hex, while PLAIN.DOC with the same extension shows as text.
    std::string doc = std::string("\xd0\xcf\x11\xe0\x00\x00", 6) + "Word";
    open(writeArchive("texts.vsk", {
                                       Entry("README.TXT", "h\xc3\xa9llo w\xc3\xb6rld\n", STORED_CODE_ZLIB),
                                       Entry("OLD.TXT", "caf\xe9 \x80 5"),
                                       Entry("SETUP.INI", "[game]\r\nlevel=3\r\n", STORED_CODE_LZO),
                                       Entry("NOTES.DAT", "plain words only"),
                                       Entry("PLAIN.DOC", "a document in plain text"),
                                       Entry("WORD.DOC", doc),
                                       Entry("BIG.BIN", binary, STORED_CODE_ZLIB),
                                       Entry("EMPTY.TXT", ""),
                                   }));
    // An entry's expected kind and, for text entries, the expected text.
    struct Case {
        const char* name;
        ContentKind kind;
        const char* text;  // UTF-8
    };
    // The text of the WORD.DOC case is never used, since only Text cases compare text.
    const Case cases[] = {
        {"README.TXT", ContentKind::Text, "h\xc3\xa9llo w\xc3\xb6rld\n"},
        {"OLD.TXT", ContentKind::Text, "caf\xc3\xa9 \xe2\x82\xac 5"},  // Windows-1252
        {"SETUP.INI", ContentKind::Text, "[game]\r\nlevel=3\r\n"},
        {"NOTES.DAT", ContentKind::Text, "plain words only"},
        {"PLAIN.DOC", ContentKind::Text, "a document in plain text"},
        {"EMPTY.TXT", ContentKind::Text, ""},
        {"WORD.DOC", ContentKind::Hex, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quickView(c.name);
        EXPECT_EQ(view()->Kind(), c.kind);
        EXPECT_FALSE(view()->Failed());
        if (c.kind == ContentKind::Text) {
            wxString shown = view()->Text();
            // Line endings are made the same on both sides, so a control that turns CRLF into LF
            // still matches.
            shown.Replace("\r\n", "\n");
            wxString want = wxString::FromUTF8(c.text);
            want.Replace("\r\n", "\n");
            EXPECT_EQ(shown, want);
            EXPECT_EQ(view()->Note(), "");
        }
    }
    // The loop ended on WORD.DOC. A hex line holds the offset, sixteen bytes in two groups of
    // eight, and a character column with dots for bytes that do not print. A short line is padded
    // so the column stays aligned.
    EXPECT_EQ(view()->Hex()->Line(0), "00000000  d0 cf 11 e0 00 00 57 6f  72 64                    ......Word");

    // Only the first MiB of a long binary entry, with a line saying what is left out.
    quickView("BIG.BIN");
    EXPECT_EQ(view()->Kind(), ContentKind::Hex);
    ASSERT_NE(view()->Hex(), nullptr);
    // At sixteen bytes per line, 1 << 20 shown bytes make 65,536 lines.
    EXPECT_EQ(view()->Hex()->Bytes(), size_t(1) << 20);
    EXPECT_EQ(view()->Hex()->GetItemCount(), size_t(65536));
    EXPECT_EQ(view()->Hex()->Line(0), "00000000  00 01 41 42 43 44 45 46  47 48 49 4a 4b 4c 4d 4e  ..ABCDEFGHIJKLMN");
    EXPECT_EQ(view()->Hex()->Line(1), "00000010  7f ff 03 03 03 03 03 03  03 03 03 03 03 03 03 03  ................");
    // The note counts the bytes left out: 1,048,676 - 1,048,576 = 100.
    EXPECT_EQ(view()->Note(), "100 more bytes (of 1,048,676) are not shown.");
}

TEST_F(QuickViewTest, FollowsTheListAndPagesThroughIt)
{
    open(writeArchive("list.vsk", {Entry("A.TXT", "first"), Entry("B.TXT", "second"), Entry("C.TXT", "third")}));
    // Enter or a double-click on a row opens it.
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list()->GetId());
    activated.SetEventObject(list());
    activated.m_itemIndex = 1;
    list()->GetEventHandler()->ProcessEvent(activated);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->Text(), "second");

    // Moving in the list moves the view, type-ahead included.
    list()->SelectOnly(2);
    EXPECT_EQ(view()->Text(), "third");
    list()->TypeAhead('a', std::chrono::steady_clock::now() + std::chrono::hours(1));
    EXPECT_EQ(view()->Text(), "first");

    // Page Down and Page Up in the viewer move the list's focus, and the view with it.
    auto press = [&](int key) {
        // A char hook event sent to the view's own window, the way the frame sees a key before any
        // child control does.
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetEventObject(view());
        view()->GetEventHandler()->ProcessEvent(event);
    };
    press(WXK_PAGEDOWN);
    EXPECT_EQ(view()->Text(), "second");
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"B.TXT"});
    press(WXK_PAGEDOWN);
    // The third Page Down starts on the last row and leaves both the list and the view there.
    press(WXK_PAGEDOWN);  // stays on the last row
    EXPECT_EQ(view()->Text(), "third");
    press(WXK_PAGEUP);
    EXPECT_EQ(view()->Text(), "second");

    // Escape closes it; F3 opens it again.
    press(WXK_ESCAPE);
    // Closing finishes only once pending events have run; after that view() is null.
    runPending();
    EXPECT_EQ(view(), nullptr);
    // F3 reopens on the list's current row, still B.TXT after the Page Up.
    menu(ID_QUICK_VIEW);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->Text(), "second");
}

TEST_F(QuickViewTest, DamagedAndMissingEntriesShowWhy)
{
    // 60,000 patterned bytes, compressed with zlib. Below, everything of the stored data from byte
    // 8 on is flipped, so it no longer decodes.
    std::vector<unsigned char> big(60000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>((i * 13) ^ (i >> 7));
    VskWriter w;
    w.addDirectory(Directory({Entry("OK.TXT", "fine"), VskEntryPlan{"BROKEN.BIN", big, STORED_CODE_ZLIB}}));
    VskDirectoryPlan gone = Directory({Entry("AWAY.TXT", "far")}, "GONE.VSK");
    // This directory's data lies in GONE.VSK, which the test never writes, so AWAY.TXT cannot be
    // read.
    gone.dataHere = false;
    w.addDirectory(gone);
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    // build fills `layout` with each entry's position and stored size in `bytes`, so the
    // corruption hits exactly that entry's data.
    const VskEntryLayout& d = layout.directories[0].entries[1];
    for (uint32_t i = 8; i < d.size; ++i)
        bytes[d.dataPos + i] ^= 0x5A;
    std::string path = dir.file("bad.vsk");
    ASSERT_TRUE(WriteBytes(path, bytes));
    open(path);

    // Each failure must set Failed and explain itself in the note. OK.TXT afterwards shows the
    // view recovers from a failed entry.
    for (const char* name : {"BROKEN.BIN", "AWAY.TXT"}) {
        SCOPED_TRACE(name);
        quickView(name);
        EXPECT_TRUE(view()->Failed());
        EXPECT_FALSE(view()->Note().empty());
    }
    quickView("OK.TXT");
    EXPECT_FALSE(view()->Failed());
    EXPECT_EQ(view()->Text(), "fine");
}

// The same fixture, with a press that also carries the typed character and the Control modifier.
class QuickViewKeysTest : public QuickViewTest {
protected:
    // A key as the quick view's window receives it: `ch` is the character it types.
    void press(int key, int ch = 0, int modifiers = 0)
    {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        // Without `ch`, the key code doubles as the character, so press('-') both presses and
        // types a minus.
        event.m_uniChar = ch ? ch : key;
        event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        event.SetEventObject(view());
        view()->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(QuickViewKeysTest, ZoomStepsByWholeFactorsAndFitsAgain)
{
    struct Step {
        double from;
        bool up;
        double to;
    };
    // Above 1 the zoom steps to the next whole factor (2.5 up gives 3, down gives 2). Below 1 it
    // steps through 1/2, 1/3 and so on (0.4 up gives 0.5). It stops at 64 and 1/64.
    const Step steps[] = {
        {1, true, 2},       {2.5, true, 3},      {0.4, true, 0.5},    {0.5, true, 1},        {1, false, 0.5},
        {0.5, false, 1. / 3}, {3, false, 2},     {2.5, false, 2},     {64, true, 64},        {1. / 64, false, 1. / 64},
    };
    for (const Step& s : steps)
        EXPECT_DOUBLE_EQ(PicturePanel::StepZoom(s.from, s.up), s.to) << s.from << (s.up ? " up" : " down");

    open(writeArchive("zoom.vsk", {Entry("FACE.BMP", GameBitmap(7, 5)), Entry("A.TXT", "text")}));
    quickView("FACE.BMP");
    view()->SetSize(640, 480);
    runPending();
    PicturePanel* panel = view()->PictureView();
    ASSERT_NE(panel, nullptr);
    const wxSize area = panel->GetClientSize();
    // The largest whole factor that fits both ways, capped at 64. For example, a 300 x 200 area
    // gives min(42, 40) = 40.
    const int fit = std::min(64, std::min(area.x / 7, area.y / 5));  // at most 64 times
    // Two zoom-out steps follow, so fit must exceed 2 to leave a factor k of at least 1.
    ASSERT_GT(fit, 2);
    EXPECT_TRUE(panel->Fitting());
    EXPECT_DOUBLE_EQ(panel->Scale(), fit);
    EXPECT_EQ(view()->Note(), wxString::Format("7 x 5 pixels at %d%% (fit)", fit * 100));

    // Enlarged by whole factors, each source pixel a k x k block of the same colour.
    press('-');
    // Fitting starts on a whole factor, so one step down lands on fit - 1, and the note drops
    // "(fit)".
    EXPECT_DOUBLE_EQ(panel->Scale(), fit - 1);
    EXPECT_EQ(view()->Note(), wxString::Format("7 x 5 pixels at %d%%", (fit - 1) * 100));
    // The keypad minus is a second zoom-out key, taking the scale to fit - 2.
    press(WXK_NUMPAD_SUBTRACT);
    const int k = fit - 2;
    wxImage drawn = panel->Rendered();
    // The picture is drawn at exactly 7k by 5k pixels, with no fractional scaling.
    ASSERT_EQ(drawn.GetSize(), wxSize(7 * k, 5 * k));
    const wxImage& picture = view()->Picture();
    // Each colour is packed into one number so a mismatch reports a single value. Drawn pixel (x,
    // y) must match source pixel (x / k, y / k); with k = 3, x from 0 to 2 maps to source column
    // 0.
    for (int y = 0; y < 5 * k; ++y)
        for (int x = 0; x < 7 * k; ++x)
            ASSERT_EQ(drawn.GetRed(x, y) * 65536 + drawn.GetGreen(x, y) * 256 + drawn.GetBlue(x, y),
                      picture.GetRed(x / k, y / k) * 65536 + picture.GetGreen(x / k, y / k) * 256 +
                          picture.GetBlue(x / k, y / k))
                << x << "," << y;
    // The '=' key typing '+' zooms in, from fit - 2 back to fit - 1.
    press('=', '+');
    EXPECT_DOUBLE_EQ(panel->Scale(), fit - 1);
    // '0' returns to fitting, and the note says "(fit)" again.
    press('0');
    EXPECT_TRUE(panel->Fitting());
    EXPECT_EQ(view()->Note(), wxString::Format("7 x 5 pixels at %d%% (fit)", fit * 100));

    // 1:1 centres the small picture and says so.
    view()->SetActualSize(true);
    EXPECT_EQ(view()->Note(), "7 x 5 pixels at 100%");
    EXPECT_EQ(panel->Rendered().GetSize(), wxSize(7, 5));
    const wxRect at = panel->PictureArea();
    // The spare room is halved with integer division. A width of 301, for example, puts the
    // picture at (301 - 7) / 2 = 147.
    EXPECT_EQ(at.x, (area.x - 7) / 2);
    EXPECT_EQ(at.y, (area.y - 5) / 2);

    // Zoom keys mean nothing to text: they are typed.
    quickView("A.TXT");
    // In a text entry '+' reaches the text control instead of zooming, and the view stays Text.
    press('+');
    EXPECT_EQ(view()->Kind(), ContentKind::Text);
}

TEST_F(QuickViewKeysTest, SaveAsWritesPngAndBmp)
{
    const std::string game = GameBitmap(9, 4);
    const std::string png = Png(5, 3);
    open(writeArchive("save.vsk", {Entry("FACE.BMP", game, STORED_CODE_LZO), Entry("LOGO.PNG", png)}));
    // Extracting row 0, FACE.BMP, gives the reference bytes for saving the game bitmap as BMP.
    CaptureOut([&] { manager()->ExtractFile(0, dir.file("extracted.bmp").c_str()); });
    const std::string extracted = ReadText(dir.file("extracted.bmp"));
    ASSERT_FALSE(extracted.empty());

    struct Case {
        const char* entry;
        const char* file;
        wxBitmapType type;
        bool sameBytesAsExtraction;
    };
    // Only the game bitmap saved as BMP must match extraction byte for byte; the other cases
    // compare pixels. An upper-case .PNG extension still gives a PNG.
    const Case cases[] = {
        {"FACE.BMP", "face.png", wxBITMAP_TYPE_PNG, false},
        {"FACE.BMP", "face.bmp", wxBITMAP_TYPE_BMP, true},
        {"LOGO.PNG", "logo.PNG", wxBITMAP_TYPE_PNG, false},
        {"LOGO.PNG", "logo.bmp", wxBITMAP_TYPE_BMP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        quickView(c.entry);
        const std::string path = dir.file(c.file);
        wxString seen;
        // Ctrl+S opens the file dialog. ExpectFile answers it with `path` and records the dialog's
        // filter string in `seen`.
        wxTEST_DIALOG(press('S', 's', wxMOD_CONTROL), ExpectFile(wxString::FromUTF8(path.c_str()), wxID_OK, &seen));
        // The filter offers PNG first, then BMP.
        EXPECT_TRUE(seen.StartsWith("Save picture as|PNG image (*.png)|*.png|BMP image (*.bmp)|*.bmp|")) << seen;
        wxImage back;
        ASSERT_TRUE(back.LoadFile(wxString::FromUTF8(path.c_str()), c.type));
        EXPECT_TRUE(SamePixels(back, view()->Picture()));
        if (c.sameBytesAsExtraction) {
            EXPECT_EQ(ReadText(path), extracted);
        }
    }
    // Cancelled: nothing written.
    quickView("LOGO.PNG");
    // Cancelling the dialog must leave no file behind.
    wxTEST_DIALOG(view()->SaveAs(), ExpectFile(wxString::FromUTF8(dir.file("never.png").c_str()), wxID_CANCEL));
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.file("never.png").c_str())));
}

TEST_F(QuickViewKeysTest, TextFindHighlightsMatchesAndTogglesStay)
{
    open(writeArchive("find.vsk", {Entry("A.TXT", "Alpha beta ALPHA gamma alpha\nlast line"), Entry("B.TXT", "second")}));
    quickView("A.TXT");
    TextView* text = view()->TextBody();
    ASSERT_NE(text, nullptr);
    // A position counts as highlighted when its background colour is set and differs from the
    // window's normal colour.
    auto highlighted = [&](long pos) {
        wxTextAttr attr;
        EXPECT_TRUE(text->Control()->GetStyle(pos, attr));
        wxColour c = attr.GetBackgroundColour();
        return c.IsOk() && c != wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    };

    press('F', 'f', wxMOD_CONTROL);
    // The search ignores case: "Alpha", "ALPHA" and "alpha" match at 0, 11 and 23. Find returns
    // the number of matches.
    EXPECT_EQ(text->Find("alpha"), 3u);
    EXPECT_EQ(text->Matches(), (std::vector<long>{0, 11, 23}));
    EXPECT_EQ(text->FindNote(), "3 matches");
    EXPECT_EQ(text->Current(), 0);
    // Positions 4 and 27 are the last letters of the first and third matches, so they are
    // highlighted. Positions 5, 6, 10 and the newline at 28 lie outside every match.
    for (long pos : {0L, 4L, 11L, 23L, 27L})
        EXPECT_TRUE(highlighted(pos)) << pos;
    for (long pos : {5L, 6L, 10L, 28L})
        EXPECT_FALSE(highlighted(pos)) << pos;
    text->FindNext();
    EXPECT_EQ(text->Current(), 11);
    text->FindNext();
    text->FindNext();
    // FindNext goes from 0 to 11 to 23 and then wraps back to 0.
    EXPECT_EQ(text->Current(), 0);  // round again

    // A search without matches leaves no highlight behind.
    EXPECT_EQ(text->Find("zeta"), 0u);
    // A search with no match clears the highlights of the last one.
    EXPECT_EQ(text->FindNote(), "No match");
    for (long pos : {0L, 11L, 23L})
        EXPECT_FALSE(highlighted(pos)) << pos;
    // An empty search finds nothing and leaves no note.
    EXPECT_EQ(text->Find(""), 0u);
    EXPECT_EQ(text->FindNote(), "");

    // The toggles change the view and stay for the next entry.
    GtkTextView* gtkView = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(text->Control()->GetHandle())));
    // By default the text wraps and uses a proportional font.
    EXPECT_NE(gtk_text_view_get_wrap_mode(gtkView), GTK_WRAP_NONE);
    EXPECT_FALSE(text->Control()->GetFont().IsFixedWidth());
    // The toggles keep the matches highlighted and the current one where it was.
    ASSERT_EQ(text->Find("alpha"), 3u);
    // The current match is moved to 11 first, so the test can tell that the toggles leave it
    // there.
    text->FindNext();
    text->SetWrap(false);
    text->SetMonospace(true);
    EXPECT_EQ(gtk_text_view_get_wrap_mode(gtkView), GTK_WRAP_NONE);
    EXPECT_TRUE(text->Control()->GetFont().IsFixedWidth());
    EXPECT_EQ(view()->Text(), "Alpha beta ALPHA gamma alpha\nlast line");
    EXPECT_EQ(text->FindNote(), "3 matches");
    EXPECT_EQ(text->Current(), 11);
    // The insertion point follows the current match.
    EXPECT_EQ(text->Control()->GetInsertionPoint(), 11);
    for (long pos : {0L, 11L, 23L})
        EXPECT_TRUE(highlighted(pos)) << pos;
    EXPECT_FALSE(highlighted(6));
    text->SetMonospace(false);
    text->SetWrap(true);
    for (long pos : {0L, 11L, 23L})
        EXPECT_TRUE(highlighted(pos)) << pos;
    text->SetWrap(false);
    text->SetMonospace(true);
    // Page Down to B.TXT builds a new text view, so `text` is fetched again. The wrap and font
    // settings carry over to it.
    press(WXK_PAGEDOWN);
    text = view()->TextBody();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "second");
    EXPECT_TRUE(text->Monospace());
    EXPECT_FALSE(text->Wrap());
    EXPECT_TRUE(text->Control()->GetFont().IsFixedWidth());
    gtkView = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(text->Control()->GetHandle())));
    EXPECT_EQ(gtk_text_view_get_wrap_mode(gtkView), GTK_WRAP_NONE);
    // The toggles are put back to the defaults seen at the start.
    text->SetWrap(true);
    text->SetMonospace(false);
}

TEST_F(QuickViewKeysTest, HtmlPageShowsArchivePicturesAndOpensOnlyArchiveLinks)
{
    // A picture that lies only on disk beside the archive must never appear.
    const std::string disk = SolidPng(6, 6, 250, 10, 250);
    // A colour that no entry has, so its appearance in the drawn page would mean the disk was
    // read.
    ASSERT_TRUE(WriteBytes(dir.file("DISK.PNG"), std::vector<unsigned char>(disk.begin(), disk.end())));
    const std::string page = "<html><body><h1>Guide</h1>"
                             "<p><a href=\"docs/NEXT.TXT#top\">next</a> <a href=\"http://example.com/x\">web</a></p>"
                             "<img src=\"pics/../logo.png\"> <img src=\"FACE.BMP\"> <img src=\"DISK.PNG\">"
                             " <img src=\"file://" + dir.file("DISK.PNG") + "\"></body></html>";
    // A 4 x 4 game bitmap of one value. The drawn page must hold its converted colour.
    std::vector<unsigned char> face = MakeGameBitmap(4, 4, [](unsigned, unsigned) { return uint16_t(0x07E0); });
    open(writeArchive("html.vsk", {Entry("PAGE.HTM", page), Entry("LOGO.PNG", SolidPng(8, 8, 12, 200, 34)),
                                   Entry("FACE.BMP", Bytes(face), STORED_CODE_ZLIB), Entry("docs\\NEXT.TXT", "next page")}));
    quickView("PAGE.HTM");
    EXPECT_EQ(view()->Kind(), ContentKind::Html);
    HtmlView* html = view()->HtmlBody();
    ASSERT_NE(html, nullptr);
    EXPECT_FALSE(html->SourceShown());
    // The page is drawn off-screen, so the test can look for each picture's colour.
    wxImage drawn = DrawPage(html->Page());
    EXPECT_TRUE(HasColour(drawn, 12, 200, 34));   // the PNG entry
    EXPECT_TRUE(HasColour(drawn, 0, 252, 0));     // the game bitmap, converted
    EXPECT_FALSE(HasColour(drawn, 250, 10, 250));  // the file on disk

    // The source, with Find.
    html->ShowSource(true);
    EXPECT_TRUE(html->SourceShown());
    EXPECT_EQ(view()->Text(), wxString::FromUTF8(page.c_str()));
    html->ShowSource(false);
    // Ctrl+F on a drawn page switches to its source, so Find has text to search.
    press('F', 'f', wxMOD_CONTROL);
    EXPECT_TRUE(html->SourceShown());

    // A link outside the archive shows its target and stays.
    html->FollowLink("http://example.com/x");
    runPending();
    EXPECT_EQ(view()->HtmlBody(), html);
    EXPECT_EQ(html->Status(), "Not opened, outside the archive: http://example.com/x");
    // A link inside the archive with no such entry gets its own status text.
    html->FollowLink("docs/MISSING.TXT");
    EXPECT_EQ(html->Status(), "Not opened, not in the archive: docs/MISSING.TXT");

    // A link to an entry opens it here, and the list follows.
    html->FollowLink("docs/NEXT.TXT#top");
    runPending();
    EXPECT_EQ(view()->Kind(), ContentKind::Text);
    EXPECT_EQ(view()->Text(), "next page");
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"docs\\NEXT.TXT"});
}

TEST_F(QuickViewKeysTest, LinksResolveToEntriesOfTheArchive)
{
    open(writeArchive("links.vsk", {Entry("DOCS\\INDEX.HTM", "<p>"), Entry("DOCS\\PIC.PNG", "x"), Entry("TOP.TXT", "t"),
                                    Entry("ART\\ONLY.BMP", "b")}));
    const ArchiveTable& table = manager()->Table();
    // Gives -9, a value no row index can have, for a name the table does not hold.
    auto rowOf = [&](const char* name) {
        for (int i = 0; i < table.RowCount(); ++i)
            if (std::string(table.Row(i)->filename) == name)
                return i;
        return -9;
    };
    const int page = rowOf("DOCS\\INDEX.HTM");
    struct Case {
        const char* href;
        const char* entry;  // null: no entry
        int result;         // when no entry
    };
    // Links resolve from the page's folder DOCS, ignoring case, query and fragment, with percent
    // codes decoded and either slash accepted. A leading slash means the archive's top. Going
    // above the top, a scheme, or a drive letter counts as outside.
    const Case cases[] = {
        {"PIC.PNG", "DOCS\\PIC.PNG", 0},
        {"pic.png?x=1#part", "DOCS\\PIC.PNG", 0},
        {"./pic%2Epng", "DOCS\\PIC.PNG", 0},
        {"../TOP.TXT", "TOP.TXT", 0},
        {"/top.txt", "TOP.TXT", 0},
        {"..\\top.txt", "TOP.TXT", 0},
        {"images/ONLY.BMP", "ART\\ONLY.BMP", 0},  // a bare name finds it elsewhere
        {"../../TOP.TXT", nullptr, kLinkOutside},
        {"MISSING.TXT", nullptr, kLinkNoEntry},
        {"http://example.com/TOP.TXT", nullptr, kLinkOutside},
        {"file:///TOP.TXT", nullptr, kLinkOutside},
        {"C:\\TOP.TXT", nullptr, kLinkOutside},
        {"mailto:someone@example.com", nullptr, kLinkOutside},
        {"#part", nullptr, kLinkWithinPage},
        {"", nullptr, kLinkNoEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        // LinkedRow gives the row of the linked entry, or one of the kLink codes when there is
        // none.
        EXPECT_EQ(LinkedRow(table, page, c.href), c.entry ? rowOf(c.entry) : c.result);
    }
}

TEST_F(QuickViewKeysTest, CursorsAndIconsShowEveryPictureOrWhyNot)
{
    // A mask with no transparent pixels.
    auto none = [](unsigned, unsigned) { return false; };
    // A 4 x 4, 1-bit picture with alternating pixels and a two-colour palette. Its mask makes
    // column 3 transparent.
    std::vector<unsigned char> small = MakeIconDib(
        4, 4, 1, [](unsigned x, unsigned y) { return (x + y) % 2; }, [](unsigned x, unsigned) { return x == 3; },
        {0x00000000, 0x00FF0000});
    std::vector<unsigned char> large = MakeIconDib(32, 32, 32, [](unsigned, unsigned) { return 0xFF2040E0u; }, none);
    // A cursor holding both pictures, with hot spots (2, 1) and (16, 30).
    std::vector<unsigned char> cursor = MakeIconFile(true, {{small, 2, 1}, {large, 16, 30}});
    std::vector<unsigned char> cut = MakeIconFile(false, {{small}});
    cut[4] = 9;  // nine images listed, one there
    std::vector<unsigned char> half = MakeIconFile(false, {{large}, {large}});
    // Writes 99999 into the second picture's directory data, so picture 2 cannot be shown while
    // picture 1 still can.
    StoreU32(&half[6 + 16 + 12], 99999);
    open(writeArchive("icons.vsk", {Entry("ARROW.CUR", Bytes(cursor), STORED_CODE_ZLIB), Entry("BROKEN.ICO", Bytes(cut)),
                                    Entry("HALF.ICO", Bytes(half))}));

    quickView("ARROW.CUR");
    EXPECT_EQ(view()->Kind(), ContentKind::Icons);
    EXPECT_EQ(view()->Note(), "Cursor with 2 pictures");
    ASSERT_NE(view()->IconBody(), nullptr);
    const std::vector<IconCell>& cells = view()->IconBody()->Cells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].label, "4 x 4, 1 bit\nhot spot 2, 1");
    EXPECT_EQ(cells[1].label, "32 x 32, 32 bits\nhot spot 16, 30");
    EXPECT_EQ(cells[0].hotSpot, wxPoint(2, 1));
    const wxImage& a = cells[0].image;
    ASSERT_TRUE(a.IsOk());
    EXPECT_EQ(a.GetRed(1, 0), 0xFF);  // palette entry 1 is red
    EXPECT_EQ(a.GetRed(0, 0), 0x00);
    // Unmasked pixels are opaque; the masked column 3 is fully transparent.
    EXPECT_EQ(a.GetAlpha(0, 0), 255);
    EXPECT_EQ(a.GetAlpha(3, 0), 0);
    EXPECT_EQ(cells[1].image.GetRed(5, 5), 0x20);
    EXPECT_EQ(cells[1].image.GetBlue(5, 5), 0xE0);
    // One factor for the file, the largest picture's, so 4 x 4 stays an eighth of 32 x 32.
    EXPECT_EQ(view()->IconBody()->Factor(), 3);
    // On its own the small picture would get 4. The shared factor of 3 is set by the 32 x 32
    // picture.
    EXPECT_EQ(IconView::Enlargement({cells[0]}), 4);

    quickView("BROKEN.ICO");
    EXPECT_EQ(view()->Kind(), ContentKind::Icons);
    EXPECT_FALSE(view()->Failed());
    // A damaged header is not a failure of the view: the icon view opens, and the note says what
    // is wrong.
    EXPECT_EQ(view()->Note(), "Damaged: its header lists 9 images but the file ends inside their directory.");

    quickView("HALF.ICO");
    ASSERT_NE(view()->IconBody(), nullptr);
    // The note counts the pictures that could not be shown and names the first such picture by
    // number.
    EXPECT_TRUE(view()->Note().StartsWith("Icon with 2 pictures; 1 cannot be shown. Image 2: its data")) << view()->Note();
    EXPECT_TRUE(view()->IconBody()->Cells()[0].image.IsOk());
    EXPECT_FALSE(view()->IconBody()->Cells()[1].image.IsOk());
}

// Save as writes the pixels shown: plain RGB through the program's own writers, so the
// file is byte for byte extraction's; never over the open archive; a failure says why
// and leaves nothing behind.
TEST(WritePicture, WritesThePixelsShownAndRefusesTheArchive)
{
    TempDir dir;
    std::vector<unsigned char> game =
        MakeGameBitmap(5, 3, [](unsigned r, unsigned x) { return uint16_t(r * 4000 + x * 300); });
    RgbImage pixels;
    ASSERT_TRUE(GameBitmapToRgb(5, 3, game.data() + 8, true, pixels));
    RgbImage copy;
    ASSERT_TRUE(GameBitmapToRgb(5, 3, game.data() + 8, true, copy));
    wxImage image = ImageOfPixels(copy);
    ASSERT_TRUE(image.IsOk());
    // The guard holds the open archive's path, so WritePicture refuses to write over it.
    ArchiveGuard guard;
    const std::string archive = dir.file("OPEN.VSK");
    // The file's content is read back after the refusal, to show the file was left as it was.
    std::ofstream(archive) << "archive";
    guard.AddPath(archive.c_str());
    for (PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png}) {
        PictureOptions o;
        o.format = format;
        o.fullRange = true;
        std::vector<unsigned char> extracted;
        // ConvertGameBitmap hands its output to the callback in chunks. Together they are the
        // bytes extraction writes with these options.
        ConvertGameBitmap(5, 3, game.data() + 8, [&](const unsigned char* d, size_t n) {
            extracted.insert(extracted.end(), d, d + n);
            return true;
        }, o);
        const std::string path = dir.file(format == PictureFormat::Png ? "p.png" : "p.bmp");
        wxString error;
        // With full range set as extraction's options have it, the saved file must equal
        // extraction's bytes in both formats.
        ASSERT_TRUE(WritePicture(wxString::FromUTF8(path.c_str()), format, image, &guard, error)) << error;
        EXPECT_EQ(ReadAll(path), extracted);

        EXPECT_FALSE(WritePicture(wxString::FromUTF8(archive.c_str()), format, image, &guard, error));
        EXPECT_TRUE(error.EndsWith("cannot be written: the output would replace the archive it is read from")) << error;
        EXPECT_EQ(ReadText(archive), "archive");
        // A folder that does not exist: the error ends with the system's message.
        const std::string nowhere = dir.file("missing/p.png");
        EXPECT_FALSE(WritePicture(wxString::FromUTF8(nowhere.c_str()), format, image, &guard, error));
        EXPECT_TRUE(error.EndsWith("cannot be written: No such file or directory")) << error;
    }
    wxString error;
    // An empty image fails before any writing, even with no guard given.
    EXPECT_FALSE(WritePicture(wxString::FromUTF8(dir.file("none.png").c_str()), PictureFormat::Png, wxImage(),
                              nullptr, error));
    EXPECT_EQ(error, "There is no picture to save.");
}

TEST(EnlargeWhole, EachPixelBecomesABlockWithItsAlphaAndMask)
{
    wxImage source(3, 2);
    source.SetAlpha();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Every pixel gets its own colour and alpha, so any misplaced block shows up.
            source.SetRGB(x, y, (unsigned char)(x * 80), (unsigned char)(y * 100), (unsigned char)(x + 3 * y));
            source.SetAlpha(x, y, (unsigned char)(40 * x + y));
        }
    struct Case {
        bool alpha;
        bool mask;
        int k;
    };
    // Cases cover k = 1, which should change nothing, and each mix of alpha and mask.
    const Case cases[] = {{false, false, 1}, {false, false, 2}, {true, false, 3}, {true, true, 5}, {false, true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        wxImage image = source.Copy();
        if (!c.alpha)
            image.ClearAlpha();
        // The mask colour (80, 0, 1) is pixel (1, 0)'s own colour: x × 80 = 80, y × 100 = 0, x +
        // 3y = 1.
        if (c.mask)
            image.SetMaskColour(80, 0, 1);
        wxImage big = EnlargeWhole(image, c.k);
        ASSERT_EQ(big.GetSize(), wxSize(3 * c.k, 2 * c.k));
        EXPECT_EQ(big.HasAlpha(), c.alpha);
        EXPECT_EQ(big.HasMask(), c.mask);
        if (c.mask) {
            EXPECT_EQ(wxColour(big.GetMaskRed(), big.GetMaskGreen(), big.GetMaskBlue()), wxColour(80, 0, 1));
        }
        for (int y = 0; y < big.GetHeight(); ++y)
            for (int x = 0; x < big.GetWidth(); ++x) {
                // Integer division maps each enlarged pixel back to the source pixel its block
                // came from.
                const int sx = x / c.k, sy = y / c.k;
                ASSERT_EQ(big.GetRed(x, y), image.GetRed(sx, sy)) << x << "," << y;
                ASSERT_EQ(big.GetGreen(x, y), image.GetGreen(sx, sy)) << x << "," << y;
                ASSERT_EQ(big.GetBlue(x, y), image.GetBlue(sx, sy)) << x << "," << y;
                if (c.alpha) {
                    ASSERT_EQ(big.GetAlpha(x, y), image.GetAlpha(sx, sy)) << x << "," << y;
                }
            }
    }
}

// A picture fitted into a smaller window: each pixel the rounded average of the box of
// pixels it covers, boxes of uneven size where the sizes do not divide.
TEST(ReduceBox, EachPixelIsTheAverageOfItsBox)
{
    // Builds a picture from packed 0xRRGGBB values in row order.
    auto picture = [](int w, int h, std::vector<unsigned> rgb) {
        wxImage image(w, h, false);
        for (int i = 0; i < w * h; ++i)
            image.SetRGB(i % w, i / w, (unsigned char)(rgb[i] >> 16), (unsigned char)(rgb[i] >> 8), (unsigned char)rgb[i]);
        return image;
    };
    auto pixels = [](const wxImage& image) {
        std::vector<unsigned> rgb;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                rgb.push_back(unsigned(image.GetRed(x, y)) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y));
        return rgb;
    };
    struct Case {
        const char* what;
        wxImage in;
        int w, h;
        std::vector<unsigned> out;
    };
    // Box one averages 00, 0A, 02 and 0C to 06 for red, 00, 14, 02 and 16 to 0B for green, and 00,
    // 1E, 02 and 20 to 10 for blue. Box two's blue is (100 + 50 + 100 + 0) / 4 = 62.5, which
    // rounds up to 63 (0x3F).
    const Case cases[] = {
        {"2 x 2 boxes, a half rounded up",
         picture(4, 2, {0x000000, 0x0A141E, 0x646464, 0xC80032, 0x020202, 0x0C1620, 0x646464, 0x000000}), 2, 1,
         {0x060B10, 0x64323F}},
        // Columns [0, 1) and [1, 3), rows [0, 1) and [1, 3).
        {"uneven boxes",
         picture(3, 3, {0x100000, 0x200000, 0x400000, 0x000010, 0x000020, 0x000040, 0x001000, 0x002000, 0x004000}), 2, 2,
         {0x100000, 0x300000, 0x000808, 0x001818}},
        {"one colour stays that colour", picture(1, 1, {0x123456}).Scale(600, 300), 7, 5,
         std::vector<unsigned>(35, 0x123456)},
        {"the same size is the same picture", picture(2, 1, {0xFF0000, 0x00FF00}), 2, 1, {0xFF0000, 0x00FF00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxImage small = ReduceBox(c.in, c.w, c.h);
        ASSERT_EQ(small.GetSize(), wxSize(c.w, c.h));
        EXPECT_EQ(pixels(small), c.out);
    }
    // Alpha is averaged by the toolkit's own box filter, and a larger size is no reduction.
    wxImage clear = picture(4, 4, std::vector<unsigned>(16, 0x808080));
    clear.SetAlpha();
    wxImage reduced = ReduceBox(clear, 2, 2);
    EXPECT_EQ(reduced.GetSize(), wxSize(2, 2));
    EXPECT_TRUE(reduced.HasAlpha());
    EXPECT_EQ(ReduceBox(picture(1, 1, {1}), 3, 2).GetSize(), wxSize(3, 2));
}

namespace {

// Runs the window's events for up to two seconds, until `done`.
template <typename Done>
bool RunUntil(Done done)
{
    // At most 200 rounds of events with 10 ms sleeps, so about two seconds. Returns the final
    // check of `done`.
    for (int i = 0; i < 200 && !done(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(10);
    }
    return done();
}

// Lets the window lay itself out and scroll as it does once shown.
void Settle()
{
    // A fixed 30 rounds, about 300 ms, with no condition to end early.
    for (int i = 0; i < 30; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(10);
    }
}

} // namespace

// Keys typed as a user types them, through X, with no window manager to hand the
// keyboard around.
TEST_F(QuickViewTest, KeysWorkWhateverTheViewShows)
{
    open(writeArchive("keys.vsk", {Entry("A.TXT", "first text"), Entry("B.BMP", GameBitmap(7, 5)),
                                   Entry("C.TXT", "third text"), Entry("D.HTM", "<p>a page</p>")}));
    // PressKeys takes X key names, and the lambda then waits for `done`. It is false if either
    // step fails.
    auto press = [&](const std::vector<std::string>& keys, auto done) { return PressKeys(keys) && RunUntil(done); };
    quickView("A.TXT");
    view()->SetSize(640, 480);
    // F3 hands it the keyboard at once, without a click inside it.
    ASSERT_TRUE(RunUntil([&] { return view()->HasKeyboard(); }));

    // "Next" and "Prior" are the X names of Page Down and Page Up.
    EXPECT_TRUE(press({"Next"}, [&] { return view()->Kind() == ContentKind::Picture; }));
    ASSERT_NE(view()->PictureView(), nullptr);
    EXPECT_TRUE(press({"minus"}, [&] { return !view()->PictureView()->Fitting(); }));
    EXPECT_TRUE(press({"0"}, [&] { return view()->PictureView()->Fitting(); }));

    // A text control holding the keyboard does not keep Page Up or Page Down.
    EXPECT_TRUE(press({"Next"}, [&] { return view()->Text() == "third text"; }));
    EXPECT_TRUE(view()->HasKeyboard());
    // The text control gets the focus, to show that Page Up still reaches the view.
    view()->TextBody()->Control()->SetFocus();
    EXPECT_TRUE(press({"Prior"}, [&] { return view()->Kind() == ContentKind::Picture; }));
    EXPECT_TRUE(press({"Next"}, [&] { return view()->Text() == "third text"; }));
    // Nor does the Find field.
    TextView* text = view()->TextBody();
    // The Find field is a child of the TextView other than its text control.
    EXPECT_TRUE(press({"Control_L", "f"}, [&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && focus->GetParent() == text && focus != text->Control();
    }));
    EXPECT_TRUE(press({"Next"}, [&] { return view()->Kind() == ContentKind::Html; }));
    EXPECT_TRUE(view()->HasKeyboard());
    EXPECT_TRUE(press({"Prior"}, [&] { return view()->Text() == "third text"; }));

    // Escape and Ctrl+W close it.
    EXPECT_TRUE(press({"Escape"}, [&] { return view() == nullptr; }));
    menu(ID_QUICK_VIEW);
    ASSERT_NE(view(), nullptr);
    // The view must hold the keyboard again before Ctrl+W can be expected to close it.
    ASSERT_TRUE(RunUntil([&] { return view()->HasKeyboard(); }));
    EXPECT_TRUE(press({"Control_L", "w"}, [&] { return view() == nullptr; }));
}

TEST_F(QuickViewTest, ReopensWhereAndAsLargeAsItWasLeft)
{
    // Get(false) returns the current settings object without creating one.
    wxConfigBase* settings = wxConfigBase::Get(false);
    ASSERT_NE(settings, nullptr);
    open(writeArchive("place.vsk", {Entry("A.TXT", "a")}));
    quickView("A.TXT");
    const wxRect left(130, 90, 520, 340);
    view()->SetSize(left);
    runPending();
    view()->Close();
    runPending();
    ASSERT_EQ(view(), nullptr);
    // Idle: a window is made ready ahead for the next quick view, which still opens where
    // the last one was left, not where that one was when it was made.
    wxTheApp->ProcessIdle();

    menu(ID_QUICK_VIEW);
    ASSERT_NE(view(), nullptr);
    runPending();
    // The reopened window takes the whole rectangle it was closed with, both place and size.
    EXPECT_EQ(view()->GetRect(), left);
    // Kept in the settings for the next run.
    long width = 0, x = 0;
    EXPECT_TRUE(settings->Read("/QuickView/Width", &width));
    EXPECT_TRUE(settings->Read("/QuickView/X", &x));
    EXPECT_EQ(width, 520);
    EXPECT_EQ(x, 130);
    // The saved place is removed, so later tests open the view at its default place.
    settings->DeleteGroup("/QuickView");
}

TEST_F(QuickViewTest, TextAndPageSourceOpenAtTheTopLeft)
{
    // 300 lines of over 300 characters: too long and too wide for a 500 x 400 window, so both
    // directions have room to scroll.
    std::string text, page = "<html><body>\n";
    for (int i = 0; i < 300; ++i) {
        text += "line " + std::to_string(i) + " " + std::string(300, 'x') + "\n";
        page += "<p>" + std::string(400, 'y') + "</p>\n";
    }
    page += "</body></html>";
    open(writeArchive("long.vsk", {Entry("LONG.TXT", text), Entry("MORE.TXT", text), Entry("PAGE.HTM", page)}));
    // Where a control's view lies, with how far it could scroll.
    struct Scroll {
        double down, across, downRoom, acrossRoom;
    };
    // Reads the GTK adjustments of the text control's scrolled window. The room is upper minus
    // page size, the farthest the value can go.
    auto scroll = [](wxTextCtrl* control) {
        GtkScrolledWindow* window = GTK_SCROLLED_WINDOW(control->GetHandle());
        GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(window);
        GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(window);
        return Scroll{gtk_adjustment_get_value(v), gtk_adjustment_get_value(h),
                      gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v),
                      gtk_adjustment_get_upper(h) - gtk_adjustment_get_page_size(h)};
    };

    quickView("LONG.TXT");
    view()->SetSize(500, 400);
    Settle();
    ASSERT_NE(view()->TextBody(), nullptr);
    Scroll at = scroll(view()->TextBody()->Control());
    // There must be room to scroll, or a position of 0 would prove nothing.
    EXPECT_GT(at.downRoom, 0);
    EXPECT_EQ(at.down, 0);
    EXPECT_EQ(view()->TextBody()->Control()->GetInsertionPoint(), 0);

    // Unwrapped, in the fixed font, the next one opens at the left edge too.
    view()->TextBody()->SetWrap(false);
    view()->TextBody()->SetMonospace(true);
    quickView("MORE.TXT");
    Settle();
    at = scroll(view()->TextBody()->Control());
    EXPECT_GT(at.downRoom, 0);
    EXPECT_GT(at.acrossRoom, 0);
    EXPECT_EQ(at.down, 0);
    EXPECT_EQ(at.across, 0);

    quickView("PAGE.HTM");
    ASSERT_NE(view()->HtmlBody(), nullptr);
    view()->HtmlBody()->ShowSource(true);
    Settle();
    at = scroll(view()->HtmlBody()->Source()->Control());
    EXPECT_GT(at.downRoom, 0);
    EXPECT_GT(at.acrossRoom, 0);
    EXPECT_EQ(at.down, 0);
    EXPECT_EQ(at.across, 0);
    // The source view's toggles are put back to wrapped and proportional.
    view()->HtmlBody()->Source()->SetMonospace(false);
    view()->HtmlBody()->Source()->SetWrap(true);
}

namespace {

// The Save picture as dialog: the names it offers as the user picks BMP, then PNG again.
class ExpectFilterNames : public wxExpectModalBase<wxFileDialog, ExpectFilterNames> {
public:
    explicit ExpectFilterNames(std::vector<std::string>* names) : names(names) {}

protected:
    // Records the name the GTK chooser proposes, then the name after switching to the BMP filter,
    // then after switching back. It answers Cancel, so nothing is saved.
    int OnInvoked(wxFileDialog* dlg) const override
    {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg->GetHandle());
        auto offered = [&] {
            // The chooser returns a newly allocated string or null, and it is freed with g_free.
            gchar* name = gtk_file_chooser_get_current_name(chooser);
            std::string text = name ? name : "";
            g_free(name);
            return text;
        };
        names->push_back(offered());
        dlg->SetFilterIndex(1);
        names->push_back(offered());
        dlg->SetFilterIndex(0);
        names->push_back(offered());
        return wxID_CANCEL;
    }

private:
    std::vector<std::string>* names;
};

} // namespace

TEST_F(QuickViewTest, SaveAsNameTakesTheChosenFilterExtension)
{
    open(writeArchive("filter.vsk", {Entry("FACE.BMP", GameBitmap(4, 4))}));
    quickView("FACE.BMP");
    std::vector<std::string> names;
    wxTEST_DIALOG(view()->SaveAs(), ExpectFilterNames(&names));
    // The proposed name keeps the entry's stem and takes the chosen filter's extension each time.
    EXPECT_EQ(names, (std::vector<std::string>{"FACE.png", "FACE.bmp", "FACE.png"}));
}

namespace {

// Every location wxWidgets' file system is asked about while this handler is installed.
class RecordingFSHandler : public wxFileSystemHandler {
public:
    // Answers false and serves nothing; it only records the locations it is asked about.
    bool CanOpen(const wxString& location) override
    {
        asked.push_back(std::string(location.utf8_str()));
        return false;
    }
    wxFSFile* OpenFile(wxFileSystem&, const wxString& location) override
    {
        asked.push_back(std::string(location.utf8_str()));
        return nullptr;
    }
    std::vector<std::string> asked;
};

// The names of the files opened in some folders while it lives, as the kernel saw them.
class OpenWatch {
public:
    // A non-blocking inotify descriptor that watches each folder for files opened or read in it.
    explicit OpenWatch(const std::vector<std::string>& folders) : fd(inotify_init1(IN_NONBLOCK))
    {
        for (const std::string& folder : folders)
            inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { close(fd); }
    // False when inotify_init1 failed.
    bool Ok() const { return fd >= 0; }
    std::vector<std::string> Opened()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        // Reads until read returns 0 or -1. With IN_NONBLOCK, an empty queue gives -1 instead of
        // blocking.
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
                // An event with no name was on the watched folder itself.
                names.push_back(event->len ? event->name : "(the folder)");
                // Each record is the header followed by `len` bytes of name, so this steps to the
                // next record.
                at += sizeof(inotify_event) + event->len;
            }
        return names;
    }

private:
    int fd;
};

} // namespace

// A page whose pictures name files on the disk, through entries whose names read as
// locations to wxWidgets: nothing outside the archive is opened, and the pictures come
// from the entries.
TEST_F(QuickViewTest, HostilePageOpensNothingOutsideTheArchive)
{
    const std::string home = dir.file("home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    const std::string secret = home + "/secret.png";
    const std::string disk = SolidPng(6, 6, 250, 10, 250);
    for (const std::string& path : {secret, dir.file("secret.png"), dir.file("other.png")})
        ASSERT_TRUE(WriteBytes(path, std::vector<unsigned char>(disk.begin(), disk.end())));
    // Forms that could reach the disk: a bare name beside the archive, file: URLs, an absolute
    // path, dot-dot paths (some percent-encoded), names with # read as chained locations, memory:
    // and zip: locations, and an http address.
    const char* sources[] = {
        "secret.png",
        "file:{HOME}/secret.png",
        "file://{HOME}/secret.png",
        "{HOME}/secret.png",
        "../home/secret.png",
        "%2e%2e/%2e%2e/{HOME}/secret.png",
        "X%23file:{HOME}/secret.png",
        "Z:%2e%2e#file:{HOME}/secret.png",
        "other.png",
        "memory:secret.png",
        "zip:{HOME}/secret.png#x.png",
        "http://127.0.0.1:9/secret.png",
    };
    std::string page = "<html><body>";
    for (const char* src : sources) {
        wxString s(src);
        s.Replace("{HOME}", wxString::FromUTF8(home.c_str()));
        page += "<img src=\"" + std::string(s.utf8_str()) + "\"> ";
    }
    page += "</body></html>";
    const std::string inside = SolidPng(6, 6, 12, 200, 34);
    // Entry names hold at most 39 characters; a location relative to the working folder
    // (the test's) reaches the disk as well as an absolute one.
    open(writeArchive("hostile.vsk", {Entry("PAGE.HTM", page), Entry("Y#file:home/secret.png", inside),
                                      Entry("Z:..#file:home/secret.png", inside),
                                      Entry("other.png#file:secret.png", inside)}));

    // The handler is removed again before it is deleted, so the file system never keeps a dangling
    // pointer.
    RecordingFSHandler* recorder = new RecordingFSHandler;
    wxFileSystem::AddHandler(recorder);
    // The watch starts before the view opens, so any open made while showing the page is recorded.
    OpenWatch watch({dir.path(), home});
    ASSERT_TRUE(watch.Ok());
    quickView("PAGE.HTM");
    ASSERT_NE(view()->HtmlBody(), nullptr);
    const wxImage drawn = DrawPage(view()->HtmlBody()->Page());
    // Settle runs events after the drawing, so loads that happen later are caught as well.
    Settle();
    std::vector<std::string> opened;
    for (const std::string& name : watch.Opened())
        if (name != "hostile.vsk")
            opened.push_back(name);
    wxFileSystem::RemoveHandler(recorder);
    std::vector<std::string> asked = recorder->asked;
    delete recorder;

    EXPECT_EQ(opened, std::vector<std::string>{});
    EXPECT_EQ(asked, std::vector<std::string>{});
    EXPECT_TRUE(HasColour(drawn, 12, 200, 34));
    EXPECT_FALSE(HasColour(drawn, 250, 10, 250));
}

TEST(PageNestingDepth, CountsLevelsAsThePageParserPairsTags)
{
    struct Case {
        std::string page;
        size_t depth;
    };
    auto nested = [](const std::string& open, const std::string& close, int n) {
        std::string page;
        for (int i = 0; i < n; ++i)
            page += open;
        page += "x";
        for (int i = 0; i < n; ++i)
            page += close;
        return page;
    };
    // Void tags and tags never closed count 0. Crossed tags still count both levels. Tags in
    // comments or script text are ignored. Stray closings and self-closed tags count 0. A table
    // closed only by </table> counts just the table level, so 3000 of them count 3000.
    const Case cases[] = {
        {"plain text", 0},
        {"<b>x</b>", 1},
        {"<B><i>x</I></b>", 2},
        {"<p>one<p>two<br><img src=a.png><hr>", 0},  // never closed: they hold nothing
        {"<b><i>x</b></i>", 2},                      // crossed
        {"<b><!-- <b><b> --></b>", 1},
        {"<script>if (a <b) x();</b></script>", 1},
        {"</b></i><b>", 0},
        {"<b/><b/></b>", 0},
        {"<table border=1><tr><td>x</td></tr></table>", 3},
        {nested("<b><i>", "</i></b>", 60000), 120000},
        {nested("<table><tr><td>", "</td></tr></table>", 3000), 9000},
        {nested("<table><tr><td>", "", 3000), 0},
        {nested("<table><tr><td>", "</table>", 3000), 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.substr(0, 60));
        EXPECT_EQ(PageNestingDepth(wxString::FromUTF8(c.page.c_str())), c.depth);
    }
}

// Pages nested deeper than the page parser's stack allows are shown as their source with
// a line saying why; one just inside the bound is drawn.
TEST_F(QuickViewTest, PagesTooDeepToDrawShowTheirSource)
{
    auto nested = [](const std::string& open, const std::string& close, size_t n) {
        std::string page = "<html><body>";
        for (size_t i = 0; i < n; ++i)
            page += open;
        page += "x";
        for (size_t i = 0; i < n; ++i)
            page += close;
        return page + "</body></html>";
    };
    struct Case {
        const char* name;
        std::string page;
        bool tooDeep;
    };
    const Case cases[] = {
        {"BOLD.HTM", nested("<b><i>", "</i></b>", 60000), true},
        {"TABLES.HTM", nested("<table><tr><td>", "</td></tr></table>", 3000), true},
        {"LOOSE.HTM", nested("<table><tr><td>", "</table>", 3000), true},
        {"EDGE.HTM", nested("<table><tr><td>", "</td></tr></table>", (kMaxPageDepth - 2) / 3), false},
        {"EDGE2.HTM", nested("<table><tr><td>", "</table>", kMaxPageDepth - 2), false},
    };
    std::vector<VskEntryPlan> entries;
    for (const Case& c : cases)
        entries.push_back(Entry(c.name, c.page, STORED_CODE_ZLIB));
    open(writeArchive("deep.vsk", entries));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quickView(c.name);
        HtmlView* html = view()->HtmlBody();
        ASSERT_NE(html, nullptr);
        EXPECT_EQ(html->TooDeep(), c.tooDeep);
        EXPECT_EQ(html->SourceShown(), c.tooDeep);
        if (c.tooDeep) {
            EXPECT_TRUE(html->Status().Contains("too deep")) << html->Status();
            // The page is plain ASCII, so the shown source's length equals the page's byte count:
            // the source is shown whole.
            EXPECT_EQ(view()->Text().length(), c.page.size());
            html->ShowSource(false);  // the toggle cannot bring the page up
            EXPECT_TRUE(html->SourceShown());
        } else {
            // Drawing the page checks that it really lays out, and ToText that its content is
            // there.
            DrawPage(html->Page());
            EXPECT_TRUE(html->Page()->ToText().Contains("x"));
        }
    }
}
