// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view: pictures, text and hex dumps of entries decoded in memory, following
// the list.
#include <wx/mstream.h>

#include "app/quickview/contentviews.h"
#include "app/quickview/quickviewframe.h"
#include "gui_fixture.h"

namespace {

std::string GameBitmap(unsigned width, unsigned height)
{
    std::vector<unsigned char> v = MakeGameBitmap(uint16_t(width), uint16_t(height), [](unsigned r, unsigned x) {
        return uint16_t((r * 2113 + x * 37) & 0xFFFF);
    });
    return std::string(v.begin(), v.end());
}

std::string Png(int width, int height)
{
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetRGB(x, y, static_cast<unsigned char>(x * 40), static_cast<unsigned char>(y * 60), 99);
    wxInitAllImageHandlers();
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    return std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
}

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
    EXPECT_EQ(view()->Note(), "7 x 5 pixels");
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
    EXPECT_EQ(view()->Note(), "6 x 4 pixels");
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
