// SPDX-License-Identifier: GPL-2.0-or-later
// The thumbnail gallery: its cells, thumbnails and marks, and the list's selection driven from it.
#include <chrono>

#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/srchctrl.h>
#include <wx/mstream.h>

#include "app/gallery/thumbdecode.h"
#include "app/gallery/thumbgallery.h"
#include "app/quickview/entrycontent.h"
#include "app/quickview/quickviewframe.h"
#include "archive/batch.h"
#include "gui_fixture.h"
#include "picture_fixtures.h"
#include "tests/core/pngread.h"

namespace {

// Red follows x times 7 and green follows y times 5, each wrapping past 255 as an unsigned char,
// with blue fixed at 200. Neighbouring pixels therefore differ, so a scaled copy can be checked
// against the source pixel it came from.
wxImage Pattern(int width, int height)
{
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetRGB(x, y, static_cast<unsigned char>(x * 7), static_cast<unsigned char>(y * 5), 200);
    return image;
}

} // namespace

// Worked numbers for the small cases: 20 by 10 in 64 takes factor 3 (60 by 30), and in 256 takes
// factor 12 (240 by 120). At 128, 300 by 150 shrinks by 128/300 to 128 by 64.
TEST(FitThumbnail, FitsEveryShapeIntoItsSquare)
{
    struct Case {
        int width, height, size;
        int fittedWidth, fittedHeight;
    } cases[] = {
        {300, 150, 128, 128, 64},   // larger: shrunk, proportions kept
        {150, 300, 64, 32, 64},
        {1000, 2, 128, 128, 1},     // a thin strip keeps a pixel
        {20, 10, 128, 120, 60},     // small: the largest whole factor (6)
        {20, 10, 64, 60, 30},
        {20, 10, 256, 240, 120},
        {100, 70, 128, 100, 70},    // too big to double: as it is
        {128, 128, 128, 128, 128},
        {64, 64, 128, 128, 128},    // exactly half: doubled
    };
    for (const Case& c : cases) {
        wxImage fitted = FitThumbnail(Pattern(c.width, c.height), c.size);
        EXPECT_EQ(fitted.GetSize(), wxSize(c.fittedWidth, c.fittedHeight))
            << c.width << "x" << c.height << " in " << c.size;
    }
    // Enlarged pixel art stays sharp: each pixel becomes a block of its own colour.
    wxImage small = Pattern(3, 2);
    // A 3 by 2 picture in 64 takes factor 21, because 3 times 22 is 66, which is more than 64.
    // That gives 63 by 42, so output pixel (x, y) must carry the red of source pixel (x/21, y/21).
    wxImage big = FitThumbnail(small, 64);
    ASSERT_EQ(big.GetSize(), wxSize(63, 42));
    for (int y = 0; y < 42; ++y)
        for (int x = 0; x < 63; ++x)
            ASSERT_EQ(big.GetRed(x, y), small.GetRed(x / 21, y / 21)) << x << "," << y;
    // An image that is not Ok gives back an image that is not Ok, rather than one with a size.
    EXPECT_FALSE(FitThumbnail(wxImage(), 128).IsOk());
}

TEST(FitCellName, CutsLongNamesInTheMiddle)
{
    // The small bitmap only gives the memory DC something to draw on, so that text can be measured
    // in the normal font.
    wxBitmap canvas(10, 10);
    wxMemoryDC dc(canvas);
    dc.SetFont(*wxNORMAL_FONT);
    struct Case {
        const char* name;
        int width;  // 0: as wide as the name
        const char* head;  // what is kept at each end when cut; null when it fits
        const char* tail;
    } cases[] = {
        // A thumbnail's width at 64 pixels: the extension stays.
        {"DOOR0001_LEFT_WING_OPEN.BMP", 62, "D", "BMP"},
        {"SKY.BMP", 0, nullptr, nullptr},
        {"AN_EXTREMELY_LONG_NAME_OF_A_TEXTURE_FILE.PNG", 126, "AN_", "PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxString name(c.name);
        // A width of 0 becomes the name's own measured width, so the name just fits and must come
        // back unchanged.
        int width = c.width ? c.width : dc.GetTextExtent(name).x;
        wxString fitted = FitCellName(name, dc, width);
        // Every result, cut or not, must measure no wider than the width it was given.
        EXPECT_LE(dc.GetTextExtent(fitted).x, width);
        if (!c.head) {
            EXPECT_EQ(fitted, name);
            continue;
        }
        EXPECT_TRUE(fitted.StartsWith(c.head)) << fitted;
        EXPECT_TRUE(fitted.EndsWith(c.tail)) << fitted;
        EXPECT_NE(fitted.Find("..."), wxNOT_FOUND) << fitted;
    }
}

class GalleryTest : public WindowTest {
protected:
    // The quick view is destroyed and pending events are run before the gallery is hidden. The
    // thumbnail size goes back to the default, because the chosen size is written to the config
    // and would otherwise carry into the next test.
    void TearDown() override
    {
        if (QuickViewFrame* v = frame()->quickView) {
            v->Destroy();
            runPending();
        }
        frame()->ShowThumbnails(false);
        if (gallery())
            gallery()->SetThumbSize(kDefaultThumbSize);
        WindowTest::TearDown();
    }

    // This is null while the frame has made no gallery yet, which is why TearDown checks it and
    // show() asserts on it.
    ThumbnailGallery* gallery() { return frame()->gallery; }

    // A check or radio item of the View menu chosen, its mark set first as the menu does.
    void view(int id, bool checked = true)
    {
        frame()->viewMenu->Check(id, checked);
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame());
        // The int carries the new check state, which the handler can read from the event.
        event.SetInt(checked ? 1 : 0);
        frame()->ProcessWindowEvent(event);
    }

    // The gallery is opened through the View menu, then the helper waits until every cell on
    // screen is ready, so the checks that follow see thumbnails or marks.
    void show()
    {
        view(ID_THUMBNAILS);
        ASSERT_NE(gallery(), nullptr);
        ASSERT_TRUE(gallery()->IsShown());
        waitReady();
    }

    // Until every cell on screen shows its thumbnail or mark, as the event loop would.
    void waitReady()
    {
        // The 10-second deadline makes a cell that never becomes ready fail the test instead of
        // hanging it.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        runPending();
        while (!gallery()->VisibleReady() && std::chrono::steady_clock::now() < until) {
            runPending();
            // The short sleep keeps the loop from spinning while the work behind the cells goes
            // on.
            wxMilliSleep(2);
        }
        ASSERT_TRUE(gallery()->VisibleReady());
    }

    std::vector<std::string> cellNames()
    {
        std::vector<std::string> names;
        // Each cell is turned into an archive index by IndexOf and then into a name, so the names
        // come out in cell order.
        for (size_t c = 0; c < gallery()->CellCount(); ++c)
            names.push_back(manager()->GetFilename(gallery()->IndexOf(c)));
        return names;
    }

    void mouse(wxEventType type, size_t cell, bool ctrl = false, bool shift = false)
    {
        wxMouseEvent event(type);
        // The point is 20 pixels in from the cell's top-left corner, so it hits the cell and not a
        // gap between cells. The event goes straight to the gallery's own handlers.
        event.SetPosition(gallery()->CellRect(cell).GetPosition() + wxPoint(20, 20));
        event.SetControlDown(ctrl);
        event.SetShiftDown(shift);
        event.SetEventObject(gallery());
        gallery()->ProcessWindowEvent(event);
    }
    void click(size_t cell, bool ctrl = false, bool shift = false)
    {
        // A press and a release are both sent, because the gallery treats them differently: a
        // press on a selected cell keeps the selection until the release.
        mouse(wxEVT_LEFT_DOWN, cell, ctrl, shift);
        mouse(wxEVT_LEFT_UP, cell, ctrl, shift);
    }
    void key(int code, bool shift = false)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        // Only a key-down is sent, with the key code set directly.
        event.m_keyCode = code;
        event.SetShiftDown(shift);
        event.SetEventObject(gallery());
        gallery()->ProcessWindowEvent(event);
    }
    std::vector<long> selected() { return list()->SelectedPositions(); }
    // GetNextItem gives -1 when no row has the focus.
    long focused() { return list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED); }

    // An archive of `count` small game bitmaps named PICnnnn.BMP.
    std::string manyPictures(int count)
    {
        std::vector<VskEntryPlan> entries;
        for (int i = 0; i < count; ++i) {
            char name[32];
            // The zero-padded names, PIC0000 upward, keep the number order and the text order the
            // same.
            std::snprintf(name, sizeof name, "PIC%04d.BMP", i);
            // Widths cycle from 8 to 12, so the pictures are not all alike.
            entries.push_back(Entry(name, GameBitmap(8 + i % 5, 6)));
        }
        return writeArchive("many.vsk", entries);
    }
};

TEST_F(GalleryTest, ShowsOnlyThePicturesInTheListsOrder)
{
    // C.TGA holds only "x" and is still expected as a cell, so a cell is made for a picture entry
    // even when its contents cannot be read. NOTES.TXT and SOUND.WAV get no cell.
    open(writeArchive("mixed.vsk", {Entry("B.BMP", GameBitmap(9, 7), STORED_CODE_ZLIB), Entry("NOTES.TXT", "text"),
                                    Entry("A.PNG", Png(5, 4)), Entry("SOUND.WAV", "RIFF"), Entry("C.TGA", "x"),
                                    Entry("D.BMP", GameBitmap(3, 3))}));
    show();
    EXPECT_EQ(cellNames(), (std::vector<std::string>{"B.BMP", "A.PNG", "C.TGA", "D.BMP"}));
    EXPECT_FALSE(list()->IsShown());
    EXPECT_TRUE(frame()->viewMenu->IsChecked(ID_THUMBNAILS));

    // A new order of the list is followed once the gallery is told.
    frame()->ShowThumbnails(false);
    // The first column is re-sorted while the gallery is hidden, and the gallery picks up the new
    // order when it is shown again.
    clickColumn(0);
    frame()->ShowThumbnails(true);
    std::vector<std::string> expected;
    // The expected cells are the list's new first column with the two non-picture rows left out.
    for (const std::string& name : column(0))
        if (name.find(".TXT") == std::string::npos && name.find(".WAV") == std::string::npos)
            expected.push_back(name);
    // This checks that the sort really moved B.BMP, so the comparison below cannot pass only
    // because the order stayed the same.
    EXPECT_NE(expected.front(), "B.BMP");
    EXPECT_EQ(cellNames(), expected);
    // The item data of each cell's list position must equal that cell's archive index, which ties
    // PositionOf and IndexOf together.
    for (size_t c = 0; c < gallery()->CellCount(); ++c)
        EXPECT_EQ(list()->GetItemData(gallery()->PositionOf(c)), gallery()->IndexOf(c));
}

TEST_F(GalleryTest, ThumbnailsHoldTheDecodedPixelsAtEachSize)
{
    // 100 x 70 fits 64 only shrunk, 128 as it is, 256 doubled.
    open(writeArchive("one.vsk", {Entry("FACE.BMP", GameBitmap(100, 70), STORED_CODE_ZLIB)}));
    std::vector<unsigned char> bmp;
    bool truncated = false;
    // Entry 0 is decoded outside the gallery here, so its pixels serve as the reference for every
    // size.
    ASSERT_TRUE(DecodeToMemory(manager()->Table(), 0, true, true, 1 << 20, bmp, truncated).Ok());
    wxImage decoded;
    ASSERT_TRUE(LoadPicture("FACE.BMP", FILETYPE_BMP, bmp, decoded));

    struct Case {
        int command, size;
        wxSize shown;
    } cases[] = {{ID_THUMBS_64, 64, {64, 44}}, {ID_THUMBS_128, 128, {100, 70}}, {ID_THUMBS_256, 256, {200, 140}}};
    show();
    for (const Case& c : cases) {
        view(c.command);
        EXPECT_EQ(gallery()->ThumbSize(), c.size);
        waitReady();
        const wxBitmap* thumb = gallery()->Cache().Peek(gallery()->IndexOf(0));
        ASSERT_NE(thumb, nullptr) << c.size;
        wxImage shown = thumb->ConvertToImage();
        EXPECT_EQ(shown.GetSize(), c.shown) << c.size;
        wxImage expected = FitThumbnail(decoded, c.size);
        ASSERT_EQ(expected.GetSize(), shown.GetSize());
        // Only the RGB bytes are compared, 3 per pixel, which is why the sizes are asserted equal
        // first.
        EXPECT_TRUE(std::equal(shown.GetData(), shown.GetData() + shown.GetWidth() * shown.GetHeight() * 3,
                               expected.GetData()))
            << c.size;
        // The chosen size is saved to the config each time, which TearDown undoes.
        EXPECT_EQ(wxConfigBase::Get()->ReadLong("/View/ThumbnailSize", 0), c.size);
    }
}

TEST_F(GalleryTest, BmpPngGalleryAndQuickViewHoldTheSamePixelsInEitherColours)
{
    // 100 x 70 is shown as it is at 128; LZO and stored, so both decodes are taken.
    open(writeArchive("same.vsk", {Entry("FACE.BMP", GameBitmap(100, 70), STORED_CODE_LZO),
                                   Entry("BACK.BMP", GameBitmap(70, 100), STORED_CODE_NONE)}));
    show();
    view(ID_THUMBS_128);
    // Each pass extracts both pictures as BMP and as PNG and compares them with each other, with
    // the cached thumbnail and with the quick view's picture, once for each colour range.
    for (bool fullRange : {false, true}) {
        // After the option changes, the test waits until the cells on screen are ready again
        // before reading the cache.
        toggle(ID_FULL_RANGE, fullRange);
        waitReady();
        for (size_t cell = 0; cell < 2; ++cell) {
            const int index = gallery()->IndexOf(cell);
            SCOPED_TRACE(testing::Message() << manager()->GetFilename(index) << (fullRange ? ", full range" : ""));
            RgbPicture files[2];
            for (PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png}) {
                // The manager's picture format decides whether ExtractFile writes a BMP or a PNG.
                manager()->picture.format = format;
                const std::string path = dir.file(format == PictureFormat::Png ? "out.png" : "out.bmp");
                CaptureOut([&] { manager()->ExtractFile(index, path.c_str()); });
                std::vector<unsigned char> bytes = ReadAll(path);
                ASSERT_TRUE(format == PictureFormat::Png ? ReadPng(bytes, files[1]) : ReadBmp(bytes, files[0]));
            }
            // The format goes back to BMP, so the next pass starts the same way.
            manager()->picture.format = PictureFormat::Bmp;
            EXPECT_EQ(files[1].rgb, files[0].rgb);

            const wxBitmap* thumb = gallery()->Cache().Peek(index);
            ASSERT_NE(thumb, nullptr);
            wxImage shown = thumb->ConvertToImage();
            // The byte counts must match before std::equal, which reads as many bytes of the
            // thumbnail as the extracted file has.
            ASSERT_EQ(size_t(shown.GetWidth()) * shown.GetHeight() * 3, files[0].rgb.size());
            EXPECT_TRUE(std::equal(files[0].rgb.begin(), files[0].rgb.end(), shown.GetData()));

            click(cell);
            // Clicking selects the cell, and Enter then opens the quick view on that entry.
            key(WXK_RETURN);
            ASSERT_NE(frame()->quickView, nullptr);
            const wxImage& viewed = frame()->quickView->Picture();
            ASSERT_EQ(viewed.GetSize(), shown.GetSize());
            EXPECT_TRUE(std::equal(files[0].rgb.begin(), files[0].rgb.end(), viewed.GetData()));
        }
    }
    // The full-range option is left off.
    toggle(ID_FULL_RANGE, false);
}

TEST_F(GalleryTest, DamagedPicturesShowAMarkWithTheirReason)
{
    std::string cut = GameBitmap(40, 40);
    // Keeping only the first half of a valid bitmap gives a picture cut short.
    cut.resize(cut.size() / 2);
    open(writeArchive("bad.vsk", {Entry("GOOD.BMP", GameBitmap(4, 4)), Entry("CUT.BMP", cut),
                                  Entry("JUNK.PNG", "not a picture at all")}));
    show();
    struct Case {
        size_t cell;
        const char* reasonStart;
    } cases[] = {{0, ""}, {1, "the picture cannot be converted"}, {2, "it cannot be read as a picture"}};
    for (const Case& c : cases) {
        wxString reason = gallery()->ReasonOf(c.cell);
        EXPECT_TRUE(reason.StartsWith(c.reasonStart)) << c.cell << ": " << reason;
        // A cell has a thumbnail exactly when its reason is empty.
        EXPECT_EQ(gallery()->HasThumbnail(c.cell), reason.empty()) << c.cell;
        // Moving over a cell sets the tooltip: the reason for a damaged cell, or the entry's file
        // name for a good one.
        mouse(wxEVT_MOTION, c.cell);
        wxString tip = gallery()->GetToolTipText();
        EXPECT_EQ(tip, reason.empty() ? wxString(manager()->GetFilename(gallery()->IndexOf(c.cell))) : reason);
    }
}

TEST_F(GalleryTest, ClicksAndKeysSelectTheListsRows)
{
    // Pictures at list positions 0, 2, 3 and 5.
    open(writeArchive("sel.vsk", {Entry("P0.BMP", GameBitmap(4, 4)), Entry("T1.TXT", "a"),
                                  Entry("P2.BMP", GameBitmap(4, 4)), Entry("P3.BMP", GameBitmap(4, 4)),
                                  Entry("T4.TXT", "b"), Entry("P5.BMP", GameBitmap(4, 4))}));
    show();
    // Cells 0 to 3 stand for list positions 0, 2, 3 and 5, so clicking cell 1 selects position 2
    // alone.
    click(1);
    EXPECT_EQ(selected(), (std::vector<long>{2}));
    EXPECT_EQ(focused(), 2);
    click(3, true);
    EXPECT_EQ(selected(), (std::vector<long>{2, 5}));
    // A Ctrl-click on a cell that is already selected takes it out, leaving position 5.
    click(1, true);
    EXPECT_EQ(selected(), (std::vector<long>{5}));
    // Shift selects the pictures from the last cell clicked, and no row between them.
    click(0);
    click(2, false, true);
    // Cells 0 to 2 give positions 0, 2 and 3; the text row at position 1 is not selected.
    EXPECT_EQ(selected(), (std::vector<long>{0, 2, 3}));
    EXPECT_EQ(focused(), 3);

    // Right from cell 2 moves to cell 3, which is position 5, and selects it alone.
    key(WXK_RIGHT);
    EXPECT_EQ(selected(), (std::vector<long>{5}));
    key(WXK_HOME, true);
    // Shift+Home from cell 3 covers cells 0 to 3.
    EXPECT_EQ(selected(), (std::vector<long>{0, 2, 3, 5}));
    key(WXK_END);
    key(WXK_RIGHT);  // stays on the last cell
    EXPECT_EQ(selected(), (std::vector<long>{5}));

    // A press on a selected cell keeps the selection for a drag; let go, it selects alone.
    select({0, 2});
    mouse(wxEVT_LEFT_DOWN, 0);
    EXPECT_EQ(selected(), (std::vector<long>{0, 2}));
    mouse(wxEVT_LEFT_UP, 0);
    EXPECT_EQ(selected(), (std::vector<long>{0}));
}

TEST_F(GalleryTest, EnterAndDoubleClickOpenTheQuickView)
{
    // NOTE.TXT takes row 0, so cell 0 is A.BMP at row 1 and cell 1 is B.BMP at row 2.
    open(writeArchive("qv.vsk", {Entry("NOTE.TXT", "x"), Entry("A.BMP", GameBitmap(5, 5)),
                                 Entry("B.BMP", GameBitmap(6, 6))}));
    show();
    click(1);
    key(WXK_RETURN);
    ASSERT_NE(frame()->quickView, nullptr);
    EXPECT_EQ(frame()->quickView->Row(), 2);
    // A double-click on cell 0 switches the open quick view to row 1.
    mouse(wxEVT_LEFT_DCLICK, 0);
    EXPECT_EQ(frame()->quickView->Row(), 1);
}

TEST_F(GalleryTest, SwitchingBackRestoresTheListWithItsSelection)
{
    // Every entry is a picture, so a cell number equals its list row.
    open(manyPictures(40));
    list()->SelectOnly(30);
    show();
    // The focused row is brought into view.
    EXPECT_EQ(gallery()->FocusedCell(), 30);
    // The row that holds cell 30 is 30 divided by the number of columns.
    EXPECT_TRUE(gallery()->IsRowVisible(30 / gallery()->Columns()));
    click(33);
    click(35, true);
    view(ID_THUMBNAILS, false);
    EXPECT_TRUE(list()->IsShown());
    EXPECT_FALSE(gallery()->IsShown());
    // The selection and focus made in the gallery are still on the list after it comes back.
    EXPECT_EQ(selected(), (std::vector<long>{33, 35}));
    EXPECT_EQ(focused(), 35);
    EXPECT_FALSE(frame()->viewMenu->IsChecked(ID_THUMBNAILS));
}

TEST_F(GalleryTest, ScrollingToTheEndFillsTheCellsOnScreen)
{
    open(manyPictures(600));
    show();
    size_t rows = gallery()->GetRowCount();
    // There are more rows than reach the screen, so some cells start out of view.
    ASSERT_GT(rows, gallery()->GetVisibleRowsEnd());
    // The first screen was made, the last not yet.
    EXPECT_TRUE(gallery()->HasThumbnail(0));
    // A thumbnail is made only once its cell has been on screen, so the last cell has none yet.
    EXPECT_FALSE(gallery()->HasThumbnail(599));

    // End focuses the last cell, which is position 599, and scrolls its row into view. Its
    // thumbnail is there only after waitReady.
    key(WXK_END);
    EXPECT_EQ(focused(), 599);
    EXPECT_TRUE(gallery()->IsRowVisible(rows - 1));
    waitReady();
    EXPECT_TRUE(gallery()->HasThumbnail(599));
    // Page Up moves the focus to an earlier cell and keeps that cell's row on screen.
    key(WXK_PAGEUP);
    EXPECT_LT(gallery()->FocusedCell(), 599);
    EXPECT_TRUE(gallery()->IsRowVisible(size_t(gallery()->FocusedCell()) / gallery()->Columns()));
    waitReady();
}

// While the gallery shows, the counts say how many of the rows are pictures.
TEST_F(GalleryTest, CountsNameThePicturesShown)
{
    open(writeArchive("mixed.vsk", {Entry("B.BMP", GameBitmap(9, 7)), Entry("NOTES.TXT", "text"),
                                    Entry("A.PNG", Png(5, 4)), Entry("ONE.BMP", GameBitmap(3, 3))}));
    auto counts = [&] {
        // Pending events, idle handling and pending events again run before the status text is
        // read, so any count update made by those handlers has landed.
        runPending();
        wxTheApp->ProcessIdle();
        runPending();
        return std::string(frame()->statusBar->GetStatusText(1).utf8_str());
    };
    EXPECT_EQ(counts(), "4 entries");
    show();
    EXPECT_EQ(counts(), "3 pictures of 4 entries");
    menu(ID_FILTER);
    frame()->filterField->SetValue("one");
    // Only ONE.BMP passes the filter, so the counts show one picture of one filtered row, in the
    // singular.
    EXPECT_EQ(counts(), "1 picture of 1 of 4 entries");
    frame()->ShowFilter(false);
    // Closing the filter brings back the full picture count.
    EXPECT_EQ(counts(), "3 pictures of 4 entries");
    frame()->ShowThumbnails(false);
    EXPECT_EQ(counts(), "4 entries");
}

TEST_F(GalleryTest, OpeningAnotherArchiveReplacesTheCells)
{
    open(manyPictures(30));
    show();
    // Opening a new archive while the gallery shows rebuilds the cells from that archive's
    // pictures alone.
    open(writeArchive("other.vsk", {Entry("ONLY.BMP", GameBitmap(4, 4)), Entry("X.TXT", "x")}));
    EXPECT_EQ(cellNames(), (std::vector<std::string>{"ONLY.BMP"}));
    waitReady();
    EXPECT_TRUE(gallery()->HasThumbnail(0));
}
