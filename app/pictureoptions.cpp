// SPDX-License-Identifier: GPL-2.0-or-later
// The File menu's picture options (PNG output, full-range colours), kept in the user's settings.
#include <wx/config.h>

#include "app/gallery/thumbgallery.h"
#include "app/quickview/quickviewframe.h"
#include "app/vezarazoz.h"

namespace {

// Boolean settings; an absent key reads as false.
const char kSavePngKey[] = "/Pictures/SavePng";
const char kFullRangeKey[] = "/Pictures/FullRange";

void remember(const char* key, bool on)
{
    // Get(false) creates no settings object, so with none installed the choice is kept only until
    // the program ends.
    if (wxConfigBase* settings = wxConfigBase::Get(false))
        settings->Write(key, on);
}

} // namespace

void VEZarazozFrame::addPictureOptions()
{
    // Right after the fixed extraction options, which they refine.
    size_t at = 0;
    // Both check items are inserted directly after the Decompress item, PNG first.
    fileMenu->FindChildItem(ID_DECOMPRESS, &at);
    fileMenu->InsertCheckItem(at + 1, ID_SAVE_PNG, "Save pictures as PN&G",
                              "Write converted bitmaps as PNG files instead of BMP");
    fileMenu->InsertCheckItem(at + 2, ID_FULL_RANGE, "F&ull-range colours",
                              "Stretch bitmap colours to the full 8 bits, so that white is pure white");
    Bind(wxEVT_MENU, &VEZarazozFrame::onSavePng, this, ID_SAVE_PNG);
    Bind(wxEVT_MENU, &VEZarazozFrame::onFullRange, this, ID_FULL_RANGE);
    if (wxConfigBase* settings = wxConfigBase::Get(false))
        RestorePictureOptions(*settings);
}

// Sets the manager's picture options and the menu's check marks from the same two values, so they
// start out agreeing.
void VEZarazozFrame::RestorePictureOptions(wxConfigBase& settings)
{
    bool png = false, fullRange = false;
    settings.Read(kSavePngKey, &png, false);
    settings.Read(kFullRangeKey, &fullRange, false);
    manager->picture.format = png ? PictureFormat::Png : PictureFormat::Bmp;
    manager->picture.fullRange = fullRange;
    fileMenu->Check(ID_SAVE_PNG, png);
    fileMenu->Check(ID_FULL_RANGE, fullRange);
}

void VEZarazozFrame::onSavePng(wxCommandEvent& event)
{
    // The next extraction or mount takes this format; the choice is saved at once.
    manager->picture.format = event.IsChecked() ? PictureFormat::Png : PictureFormat::Bmp;
    remember(kSavePngKey, event.IsChecked());
}

void VEZarazozFrame::onFullRange(wxCommandEvent& event)
{
    manager->picture.fullRange = event.IsChecked();
    // Besides the manager and the settings, the gallery and quick view take the change, so open
    // pictures redraw with the new colours.
    remember(kFullRangeKey, event.IsChecked());
    // What is on screen takes the new colours at once.
    if (gallery)
        gallery->SetFullRange(event.IsChecked());
    if (quickView)
        quickView->Reload();
}
