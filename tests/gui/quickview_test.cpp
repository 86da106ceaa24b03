// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view: pictures, text and hex dumps of entries decoded in memory, following
// the list.
#include <climits>

#include <gtk/gtk.h>
#include <wx/dcmemory.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/mstream.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "app/quickview/contentviews.h"
#include "app/quickview/htmlview.h"
#include "app/quickview/iconview.h"
#include "app/quickview/quickviewframe.h"
#include "app/quickview/textview.h"
#include "gui_fixture.h"
#include "icon_fixtures.h"
#include "picture_fixtures.h"

namespace {

bool SamePixels(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    return std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
}

std::string SolidPng(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return PngBytes(image);
}

// The page as drawn, to look for the colours of the pictures in it.
wxImage DrawPage(wxHtmlWindow* page)
{
    wxHtmlContainerCell* cell = page->GetInternalRepresentation();
    wxBitmap bitmap(std::max(cell->GetWidth(), 1), std::max(cell->GetHeight(), 1));
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        wxHtmlRenderingInfo info;
        wxDefaultHtmlRenderingStyle style;
        info.SetStyle(&style);
        cell->Draw(dc, 0, 0, 0, INT_MAX, info);
    }
    return bitmap.ConvertToImage();
}

bool HasColour(const wxImage& image, unsigned char r, unsigned char g, unsigned char b)
{
    const unsigned char* p = image.GetData();
    for (size_t i = 0, n = size_t(image.GetWidth()) * image.GetHeight(); i < n; ++i, p += 3)
        if (p[0] == r && p[1] == g && p[2] == b)
            return true;
    return false;
}

std::string Bytes(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

} // namespace

class QuickViewTest : public WindowTest {
protected:
    void TearDown() override
    {
        if (QuickViewFrame* v = frame()->quickView) {
            v->Destroy();
            runPending();
        }
        WindowTest::TearDown();
    }
    QuickViewFrame* view() { return frame()->quickView; }
    // Focuses the row of that name and presses F3.
    void quickView(const std::string& name)
    {
        long pos = -1;
        std::vector<std::string> names = column(0);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                pos = long(i);
        ASSERT_GE(pos, 0) << name;
        list()->SelectOnly(pos);
        menu(ID_QUICK_VIEW);
        ASSERT_NE(view(), nullptr);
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
    wxImage extracted;
    ASSERT_TRUE(extracted.LoadFile(wxString::FromUTF8(dir.file("face.bmp").c_str()), wxBITMAP_TYPE_BMP));

    quickView("FACE.BMP");
    EXPECT_EQ(view()->Kind(), ContentKind::Picture);
    EXPECT_TRUE(SamePixels(view()->Picture(), extracted));
    EXPECT_TRUE(view()->Note().StartsWith("7 x 5 pixels at ")) << view()->Note();
    EXPECT_TRUE(view()->GetTitle().Contains("FACE.BMP (7 x 5 pixels)")) << view()->GetTitle();
    ASSERT_NE(view()->PictureView(), nullptr);
    EXPECT_FALSE(view()->PictureView()->ActualSize());
    view()->SetActualSize(true);
    EXPECT_TRUE(view()->PictureView()->ActualSize());
    view()->SetActualSize(false);

    quickView("LOGO.PNG");
    EXPECT_EQ(view()->Kind(), ContentKind::Picture);
    wxImage expected;
    wxMemoryInputStream in(png.data(), png.size());
    ASSERT_TRUE(expected.LoadFile(in, wxBITMAP_TYPE_PNG));
    EXPECT_TRUE(SamePixels(view()->Picture(), expected));
    EXPECT_TRUE(view()->Note().StartsWith("6 x 4 pixels at ")) << view()->Note();
}

TEST_F(QuickViewTest, TextAndHexViewsOfKnownEntries)
{
    std::string binary = std::string("\x00\x01" "ABCDEFGHIJKLMN\x7f\xff", 18) + std::string((1 << 20) + 82, '\x03');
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
    struct Case {
        const char* name;
        ContentKind kind;
        const char* text;  // UTF-8
    };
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
            shown.Replace("\r\n", "\n");
            wxString want = wxString::FromUTF8(c.text);
            want.Replace("\r\n", "\n");
            EXPECT_EQ(shown, want);
            EXPECT_EQ(view()->Note(), "");
        }
    }
    EXPECT_EQ(view()->Hex()->Line(0), "00000000  d0 cf 11 e0 00 00 57 6f  72 64                    ......Word");

    // Only the first MiB of a long binary entry, with a line saying what is left out.
    quickView("BIG.BIN");
    EXPECT_EQ(view()->Kind(), ContentKind::Hex);
    ASSERT_NE(view()->Hex(), nullptr);
    EXPECT_EQ(view()->Hex()->Bytes(), size_t(1) << 20);
    EXPECT_EQ(view()->Hex()->GetItemCount(), size_t(65536));
    EXPECT_EQ(view()->Hex()->Line(0), "00000000  00 01 41 42 43 44 45 46  47 48 49 4a 4b 4c 4d 4e  ..ABCDEFGHIJKLMN");
    EXPECT_EQ(view()->Hex()->Line(1), "00000010  7f ff 03 03 03 03 03 03  03 03 03 03 03 03 03 03  ................");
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
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetEventObject(view());
        view()->GetEventHandler()->ProcessEvent(event);
    };
    press(WXK_PAGEDOWN);
    EXPECT_EQ(view()->Text(), "second");
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"B.TXT"});
    press(WXK_PAGEDOWN);
    press(WXK_PAGEDOWN);  // stays on the last row
    EXPECT_EQ(view()->Text(), "third");
    press(WXK_PAGEUP);
    EXPECT_EQ(view()->Text(), "second");

    // Escape closes it; F3 opens it again.
    press(WXK_ESCAPE);
    runPending();
    EXPECT_EQ(view(), nullptr);
    menu(ID_QUICK_VIEW);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->Text(), "second");
}

TEST_F(QuickViewTest, DamagedAndMissingEntriesShowWhy)
{
    std::vector<unsigned char> big(60000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>((i * 13) ^ (i >> 7));
    VskWriter w;
    w.addDirectory(Directory({Entry("OK.TXT", "fine"), VskEntryPlan{"BROKEN.BIN", big, STORED_CODE_ZLIB}}));
    VskDirectoryPlan gone = Directory({Entry("AWAY.TXT", "far")}, "GONE.VSK");
    gone.dataHere = false;
    w.addDirectory(gone);
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    const VskEntryLayout& d = layout.directories[0].entries[1];
    for (uint32_t i = 8; i < d.size; ++i)
        bytes[d.dataPos + i] ^= 0x5A;
    std::string path = dir.file("bad.vsk");
    ASSERT_TRUE(WriteBytes(path, bytes));
    open(path);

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

class QuickViewKeysTest : public QuickViewTest {
protected:
    // A key as the quick view's window receives it: `ch` is the character it types.
    void press(int key, int ch = 0, int modifiers = 0)
    {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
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
    const int fit = std::min(64, std::min(area.x / 7, area.y / 5));  // at most 64 times
    ASSERT_GT(fit, 2);
    EXPECT_TRUE(panel->Fitting());
    EXPECT_DOUBLE_EQ(panel->Scale(), fit);
    EXPECT_EQ(view()->Note(), wxString::Format("7 x 5 pixels at %d%% (fit)", fit * 100));

    // Enlarged by whole factors, each source pixel a k x k block of the same colour.
    press('-');
    EXPECT_DOUBLE_EQ(panel->Scale(), fit - 1);
    EXPECT_EQ(view()->Note(), wxString::Format("7 x 5 pixels at %d%%", (fit - 1) * 100));
    press(WXK_NUMPAD_SUBTRACT);
    const int k = fit - 2;
    wxImage drawn = panel->Rendered();
    ASSERT_EQ(drawn.GetSize(), wxSize(7 * k, 5 * k));
    const wxImage& picture = view()->Picture();
    for (int y = 0; y < 5 * k; ++y)
        for (int x = 0; x < 7 * k; ++x)
            ASSERT_EQ(drawn.GetRed(x, y) * 65536 + drawn.GetGreen(x, y) * 256 + drawn.GetBlue(x, y),
                      picture.GetRed(x / k, y / k) * 65536 + picture.GetGreen(x / k, y / k) * 256 +
                          picture.GetBlue(x / k, y / k))
                << x << "," << y;
    press('=', '+');
    EXPECT_DOUBLE_EQ(panel->Scale(), fit - 1);
    press('0');
    EXPECT_TRUE(panel->Fitting());
    EXPECT_EQ(view()->Note(), wxString::Format("7 x 5 pixels at %d%% (fit)", fit * 100));

    // 1:1 centres the small picture and says so.
    view()->SetActualSize(true);
    EXPECT_EQ(view()->Note(), "7 x 5 pixels at 100%");
    EXPECT_EQ(panel->Rendered().GetSize(), wxSize(7, 5));
    const wxRect at = panel->PictureArea();
    EXPECT_EQ(at.x, (area.x - 7) / 2);
    EXPECT_EQ(at.y, (area.y - 5) / 2);

    // Zoom keys mean nothing to text: they are typed.
    quickView("A.TXT");
    press('+');
    EXPECT_EQ(view()->Kind(), ContentKind::Text);
}

TEST_F(QuickViewKeysTest, SaveAsWritesPngAndBmp)
{
    const std::string game = GameBitmap(9, 4);
    const std::string png = Png(5, 3);
    open(writeArchive("save.vsk", {Entry("FACE.BMP", game, STORED_CODE_LZO), Entry("LOGO.PNG", png)}));
    CaptureOut([&] { manager()->ExtractFile(0, dir.file("extracted.bmp").c_str()); });
    const std::string extracted = ReadText(dir.file("extracted.bmp"));
    ASSERT_FALSE(extracted.empty());

    struct Case {
        const char* entry;
        const char* file;
        wxBitmapType type;
        bool sameBytesAsExtraction;
    };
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
        wxTEST_DIALOG(press('S', 's', wxMOD_CONTROL), ExpectFile(wxString::FromUTF8(path.c_str()), wxID_OK, &seen));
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
    wxTEST_DIALOG(view()->SaveAs(), ExpectFile(wxString::FromUTF8(dir.file("never.png").c_str()), wxID_CANCEL));
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.file("never.png").c_str())));
}

TEST_F(QuickViewKeysTest, TextFindHighlightsMatchesAndTogglesStay)
{
    open(writeArchive("find.vsk", {Entry("A.TXT", "Alpha beta ALPHA gamma alpha\nlast line"), Entry("B.TXT", "second")}));
    quickView("A.TXT");
    TextView* text = view()->TextBody();
    ASSERT_NE(text, nullptr);
    auto highlighted = [&](long pos) {
        wxTextAttr attr;
        EXPECT_TRUE(text->Control()->GetStyle(pos, attr));
        wxColour c = attr.GetBackgroundColour();
        return c.IsOk() && c != wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    };

    press('F', 'f', wxMOD_CONTROL);
    EXPECT_EQ(text->Find("alpha"), 3u);
    EXPECT_EQ(text->Matches(), (std::vector<long>{0, 11, 23}));
    EXPECT_EQ(text->FindNote(), "3 matches");
    EXPECT_EQ(text->Current(), 0);
    for (long pos : {0L, 4L, 11L, 23L, 27L})
        EXPECT_TRUE(highlighted(pos)) << pos;
    for (long pos : {5L, 6L, 10L, 28L})
        EXPECT_FALSE(highlighted(pos)) << pos;
    text->FindNext();
    EXPECT_EQ(text->Current(), 11);
    text->FindNext();
    text->FindNext();
    EXPECT_EQ(text->Current(), 0);  // round again

    // A search without matches leaves no highlight behind.
    EXPECT_EQ(text->Find("zeta"), 0u);
    EXPECT_EQ(text->FindNote(), "No match");
    for (long pos : {0L, 11L, 23L})
        EXPECT_FALSE(highlighted(pos)) << pos;
    EXPECT_EQ(text->Find(""), 0u);
    EXPECT_EQ(text->FindNote(), "");

    // The toggles change the view and stay for the next entry.
    GtkTextView* gtkView = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(text->Control()->GetHandle())));
    EXPECT_NE(gtk_text_view_get_wrap_mode(gtkView), GTK_WRAP_NONE);
    EXPECT_FALSE(text->Control()->GetFont().IsFixedWidth());
    text->SetWrap(false);
    text->SetMonospace(true);
    EXPECT_EQ(gtk_text_view_get_wrap_mode(gtkView), GTK_WRAP_NONE);
    EXPECT_TRUE(text->Control()->GetFont().IsFixedWidth());
    EXPECT_EQ(view()->Text(), "Alpha beta ALPHA gamma alpha\nlast line");
    press(WXK_PAGEDOWN);
    text = view()->TextBody();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "second");
    EXPECT_TRUE(text->Monospace());
    EXPECT_FALSE(text->Wrap());
    EXPECT_TRUE(text->Control()->GetFont().IsFixedWidth());
    gtkView = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(text->Control()->GetHandle())));
    EXPECT_EQ(gtk_text_view_get_wrap_mode(gtkView), GTK_WRAP_NONE);
    text->SetWrap(true);
    text->SetMonospace(false);
}

TEST_F(QuickViewKeysTest, HtmlPageShowsArchivePicturesAndOpensOnlyArchiveLinks)
{
    // A picture that lies only on disk beside the archive must never appear.
    const std::string disk = SolidPng(6, 6, 250, 10, 250);
    ASSERT_TRUE(WriteBytes(dir.file("DISK.PNG"), std::vector<unsigned char>(disk.begin(), disk.end())));
    const std::string page = "<html><body><h1>Guide</h1>"
                             "<p><a href=\"docs/NEXT.TXT#top\">next</a> <a href=\"http://example.com/x\">web</a></p>"
                             "<img src=\"pics/../logo.png\"> <img src=\"FACE.BMP\"> <img src=\"DISK.PNG\">"
                             " <img src=\"file://" + dir.file("DISK.PNG") + "\"></body></html>";
    std::vector<unsigned char> face = MakeGameBitmap(4, 4, [](unsigned, unsigned) { return uint16_t(0x07E0); });
    open(writeArchive("html.vsk", {Entry("PAGE.HTM", page), Entry("LOGO.PNG", SolidPng(8, 8, 12, 200, 34)),
                                   Entry("FACE.BMP", Bytes(face), STORED_CODE_ZLIB), Entry("docs\\NEXT.TXT", "next page")}));
    quickView("PAGE.HTM");
    EXPECT_EQ(view()->Kind(), ContentKind::Html);
    HtmlView* html = view()->HtmlBody();
    ASSERT_NE(html, nullptr);
    EXPECT_FALSE(html->SourceShown());
    wxImage drawn = DrawPage(html->Page());
    EXPECT_TRUE(HasColour(drawn, 12, 200, 34));   // the PNG entry
    EXPECT_TRUE(HasColour(drawn, 0, 252, 0));     // the game bitmap, converted
    EXPECT_FALSE(HasColour(drawn, 250, 10, 250));  // the file on disk

    // The source, with Find.
    html->ShowSource(true);
    EXPECT_TRUE(html->SourceShown());
    EXPECT_EQ(view()->Text(), wxString::FromUTF8(page.c_str()));
    html->ShowSource(false);
    press('F', 'f', wxMOD_CONTROL);
    EXPECT_TRUE(html->SourceShown());

    // A link outside the archive shows its target and stays.
    html->FollowLink("http://example.com/x");
    runPending();
    EXPECT_EQ(view()->HtmlBody(), html);
    EXPECT_EQ(html->Status(), "Not opened, outside the archive: http://example.com/x");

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
        int result;         // when no entry: -1 outside, -2 within the page
    };
    const Case cases[] = {
        {"PIC.PNG", "DOCS\\PIC.PNG", 0},
        {"pic.png?x=1#part", "DOCS\\PIC.PNG", 0},
        {"./pic%2Epng", "DOCS\\PIC.PNG", 0},
        {"../TOP.TXT", "TOP.TXT", 0},
        {"/top.txt", "TOP.TXT", 0},
        {"..\\top.txt", "TOP.TXT", 0},
        {"images/ONLY.BMP", "ART\\ONLY.BMP", 0},  // a bare name finds it elsewhere
        {"../../TOP.TXT", nullptr, -1},
        {"MISSING.TXT", nullptr, -1},
        {"http://example.com/TOP.TXT", nullptr, -1},
        {"file:///TOP.TXT", nullptr, -1},
        {"C:\\TOP.TXT", nullptr, -1},
        {"mailto:someone@example.com", nullptr, -1},
        {"#part", nullptr, -2},
        {"", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(LinkedRow(table, page, c.href), c.entry ? rowOf(c.entry) : c.result);
    }
}

TEST_F(QuickViewKeysTest, CursorsAndIconsShowEveryPictureOrWhyNot)
{
    auto none = [](unsigned, unsigned) { return false; };
    std::vector<unsigned char> small = MakeIconDib(
        4, 4, 1, [](unsigned x, unsigned y) { return (x + y) % 2; }, [](unsigned x, unsigned) { return x == 3; },
        {0x00000000, 0x00FF0000});
    std::vector<unsigned char> large = MakeIconDib(32, 32, 32, [](unsigned, unsigned) { return 0xFF2040E0u; }, none);
    std::vector<unsigned char> cursor = MakeIconFile(true, {{small, 2, 1}, {large, 16, 30}});
    std::vector<unsigned char> cut = MakeIconFile(false, {{small}});
    cut[4] = 9;  // nine images listed, one there
    std::vector<unsigned char> half = MakeIconFile(false, {{large}, {large}});
    StoreU32(&half[6 + 16 + 12], 99999);
    open(writeArchive("icons.vsk", {Entry("ARROW.CUR", Bytes(cursor), STORED_CODE_ZLIB), Entry("BROKEN.ICO", Bytes(cut)),
                                    Entry("HALF.ICO", Bytes(half))}));

    quickView("ARROW.CUR");
    EXPECT_EQ(view()->Kind(), ContentKind::Icons);
    EXPECT_EQ(view()->Note(), "Cursor with 2 pictures");
    ASSERT_NE(view()->IconBody(), nullptr);
    const std::vector<IconCell>& cells = view()->IconBody()->Cells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].label, "4 x 4, 1 bits\nhot spot 2, 1");
    EXPECT_EQ(cells[1].label, "32 x 32, 32 bits\nhot spot 16, 30");
    EXPECT_EQ(cells[0].hotSpot, wxPoint(2, 1));
    const wxImage& a = cells[0].image;
    ASSERT_TRUE(a.IsOk());
    EXPECT_EQ(a.GetRed(1, 0), 0xFF);  // palette entry 1 is red
    EXPECT_EQ(a.GetRed(0, 0), 0x00);
    EXPECT_EQ(a.GetAlpha(0, 0), 255);
    EXPECT_EQ(a.GetAlpha(3, 0), 0);
    EXPECT_EQ(cells[1].image.GetRed(5, 5), 0x20);
    EXPECT_EQ(cells[1].image.GetBlue(5, 5), 0xE0);
    EXPECT_EQ(IconView::Enlargement(a), 4);
    EXPECT_EQ(IconView::Enlargement(cells[1].image), 3);

    quickView("BROKEN.ICO");
    EXPECT_EQ(view()->Kind(), ContentKind::Icons);
    EXPECT_FALSE(view()->Failed());
    EXPECT_EQ(view()->Note(), "Damaged: its header lists 9 images but the file ends inside their directory.");

    quickView("HALF.ICO");
    ASSERT_NE(view()->IconBody(), nullptr);
    EXPECT_TRUE(view()->Note().StartsWith("Icon with 2 pictures; 1 cannot be shown. Image 2: its data")) << view()->Note();
    EXPECT_TRUE(view()->IconBody()->Cells()[0].image.IsOk());
    EXPECT_FALSE(view()->IconBody()->Cells()[1].image.IsOk());
}
