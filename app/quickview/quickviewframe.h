// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_QUICKVIEWFRAME_H
#define VEZ_APP_QUICKVIEW_QUICKVIEWFRAME_H

#include <vector>

#include <wx/frame.h>
#include <wx/image.h>

#include "app/quickview/entrycontent.h"
#include "app/quickview/textview.h"
#include "engine/batch.h"
#include "engine/status.h"

class HexDumpList;
class HtmlView;
class IconView;
class PicturePanel;
class SoundView;
class VEZarazozFrame;
class wxBoxSizer;
class wxButton;
class wxStaticText;
class wxToggleButton;

// The quick view: one entry of the list decoded in memory and shown as a picture, as
// text, as a sound or as a hex dump, in a window of its own that follows the list's focus.
class QuickViewFrame : public wxFrame {
public:
    explicit QuickViewFrame(VEZarazozFrame* owner);
    ~QuickViewFrame() override;

    // Shows table row `index`; nothing happens when it is shown already.
    void ShowRow(int index);
    // Shows table row `index` as DecodeForView gave it (`status`, `entry`), decoded
    // elsewhere with the quick view's limit and the colours the options say.
    void ShowDecodedRow(int index, const Status& status, ShownEntry& entry);
    // Decodes and shows the row shown again, as the options now say.
    void Reload();
    // The main window is going away before this one.
    void ForgetOwner() { owner = nullptr; }

    int Row() const { return row; }
    bool Failed() const { return failed; }
    ContentKind Kind() const { return kind; }
    const wxImage& Picture() const { return picture; }
    wxString Text() const;
    const HexDumpList* Hex() const { return hex; }
    PicturePanel* PictureView() const { return pictureView; }
    TextView* TextBody() const { return textView; }
    HtmlView* HtmlBody() const { return htmlView; }
    IconView* IconBody() const { return iconView; }
    SoundView* Sound() const { return soundView; }
    // The line under the content: the picture's size, what is not shown, or why nothing is.
    wxString Note() const;
    void SetActualSize(bool on);
    // Asks for a file and writes the shown picture to it as PNG or BMP.
    void SaveAs();
    // Brings the window up with the keyboard in its content.
    void TakeKeyboard();
    // The keyboard is in this window.
    bool HasKeyboard() const;

    // Where the window's place and size are kept in the user's settings.
    static constexpr const char* kSettingsGroup = "/QuickView/";

private:
    void showRow(int index, const Status& status, ShownEntry& entry);
    void focusBody();
    void showPicture(const wxString& name);
    void showHtml(const std::vector<unsigned char>& data, size_t shown);
    void showIcons(const std::vector<unsigned char>& data);
    void updatePictureNote();
    // A link of a page names another entry: it opens here, and in the list when shown there.
    void openLinkedRow(int index);
    void showFailure(const wxString& name, const wxString& reason);
    void setBody(wxWindow* window);
    // Whatever holds the keyboard inside: Page Up/Page Down move through the list; Escape
    // and Ctrl+W close; +, - and 0 zoom a picture; Space plays or pauses a sound; Ctrl+F
    // finds in text; Ctrl+S saves a picture.
    void onCharHook(wxKeyEvent& event);
    void onToggleActualSize(wxCommandEvent& event);

    VEZarazozFrame* owner;
    wxBoxSizer* sizer = nullptr;
    wxWindow* body = nullptr;
    wxStaticText* note = nullptr;
    wxToggleButton* actualSize = nullptr;
    wxButton* saveButton = nullptr;
    TextView* textView = nullptr;
    HtmlView* htmlView = nullptr;
    IconView* iconView = nullptr;
    TextViewSettings textSettings;
    HexDumpList* hex = nullptr;
    PicturePanel* pictureView = nullptr;
    SoundView* soundView = nullptr;
    wxImage picture;
    int row = -1;
    bool failed = false;
    ContentKind kind = ContentKind::Hex;
};

#endif
