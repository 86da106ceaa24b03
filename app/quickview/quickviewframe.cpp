// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view window: the focused entry as a picture, text or a hex dump, following the list.
#include "app/quickview/quickviewframe.h"

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/html/htmlwin.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "app/dialogfolders.h"
#include "app/listview/filelistctrl.h"
#include "app/quickview/contentviews.h"
#include "app/quickview/htmlview.h"
#include "app/quickview/iconview.h"
#include "app/quickview/savepicture.h"
#include "app/quickview/soundview.h"
#include "app/vezarazoz.h"
#include "app/windowstate.h"
#include "archive/batch.h"
#include "engine/batch.h"
#include "format/safename.h"

// The content body is put at index 0 of `sizer`, above the bar of note, 1:1 and Save as;
// wxFRAME_FLOAT_ON_PARENT keeps the window above the main one.
QuickViewFrame::QuickViewFrame(VEZarazozFrame* o)
    : wxFrame(o, wxID_ANY, "Quick view", wxDefaultPosition, wxSize(640, 480),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      owner(o)
{
    wxPanel* panel = new wxPanel(this);
    sizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* bar = new wxBoxSizer(wxHORIZONTAL);
    note = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    actualSize = new wxToggleButton(panel, wxID_ANY, "1:1");
    actualSize->SetToolTip("Show the picture at its actual size (+ and - zoom, 0 fits)");
    saveButton = new wxButton(panel, wxID_ANY, "Save as...");
    saveButton->SetToolTip("Write the picture as PNG or BMP (Ctrl+S)");
    bar->Add(note, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    bar->Add(actualSize, 0, wxALL, 2);
    bar->Add(saveButton, 0, wxALL, 2);
    sizer->Add(bar, 0, wxEXPAND);
    panel->SetSizer(sizer);
    actualSize->Bind(wxEVT_TOGGLEBUTTON, &QuickViewFrame::onToggleActualSize, this);
    // Save as goes through SaveAs, which does nothing unless a picture is shown.
    saveButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveAs(); });
    // A char hook sees keys before the focused child does, so onCharHook works whichever body
    // holds the focus.
    Bind(wxEVT_CHAR_HOOK, &QuickViewFrame::onCharHook, this);
    // Where and how large it was when last closed, in this run or an earlier one.
    if (wxConfigBase* settings = wxConfigBase::Get(false))
        RestoreFrameRect(*settings, kSettingsGroup, *this);
}

// The place is saved only when something was shown and the window is neither maximized nor
// iconized, so the saved rectangle is always an ordinary one.
QuickViewFrame::~QuickViewFrame()
{
    // One made ahead and never used keeps no place of its own.
    if (wxConfigBase* settings = wxConfigBase::Get(false))
        if (row >= 0 && !IsMaximized() && !IsIconized())
            SaveFrameRect(*settings, kSettingsGroup, *this);
    // The owner's pointer is cleared only if it still names this window; after ForgetOwner `owner`
    // is null and nothing is touched.
    if (owner && owner->quickView == this) {
        owner->quickView = nullptr;
        // The next one is made ready once nothing else waits, not while this one was
        // still to be drawn.
        owner->Bind(wxEVT_IDLE, &VEZarazozFrame::onIdlePrepareQuickView, owner);
    }
}

// True when the focused window is this frame or one of its descendants.
bool QuickViewFrame::HasKeyboard() const
{
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == this)
            return true;
    return false;
}

void QuickViewFrame::TakeKeyboard()
{
    Raise();
    focusBody();
}

// Focus goes to the text control, to the HTML source or page (whichever is shown), to a body that
// accepts focus, or else to the panel itself.
void QuickViewFrame::focusBody()
{
    wxWindow* target = note->GetParent();
    if (textView)
        target = textView->Control();
    else if (htmlView)
        target = htmlView->SourceShown() ? static_cast<wxWindow*>(htmlView->Source()->Control())
                                          : static_cast<wxWindow*>(htmlView->Page());
    else if (body && body->AcceptsFocus())
        target = body;
    target->SetFocus();
}

// For a page the source text is given; for pictures, sounds, icons and hex dumps the result is
// empty.
wxString QuickViewFrame::Text() const
{
    if (htmlView)
        return htmlView->Source()->Text();
    return textView ? textView->Text() : wxString();
}

wxString QuickViewFrame::Note() const { return note->GetLabel(); }

// Every typed pointer is cleared, since each named the body being destroyed; each caller sets the
// matching one again after this returns.
void QuickViewFrame::setBody(wxWindow* window)
{
    if (body) {
        sizer->Detach(body);
        body->Destroy();
    }
    textView = nullptr;
    htmlView = nullptr;
    iconView = nullptr;
    hex = nullptr;
    pictureView = nullptr;
    soundView = nullptr;
    body = window;
    sizer->Insert(0, body, 1, wxEXPAND);
    sizer->Layout();
}

// The picture is cleared so SaveAs has nothing to write; `failed` stays set until the next
// showRow.
void QuickViewFrame::showFailure(const wxString& name, const wxString& reason)
{
    failed = true;
    picture = wxImage();
    wxStaticText* text = new wxStaticText(note->GetParent(), wxID_ANY,
                                          wxString::Format("%s cannot be shown: %s.", name, reason),
                                          wxDefaultPosition, wxDefaultSize, wxALIGN_CENTER_HORIZONTAL);
    setBody(text);
    note->SetLabel(reason);
    actualSize->Hide();
    saveButton->Hide();
}

// `row` is reset first, or ShowRow would see the same index and return without decoding.
void QuickViewFrame::Reload()
{
    int shown = row;
    row = -1;
    if (shown >= 0)
        ShowRow(shown);
}

// Returns without decoding when there is no owner or manager, when the row is already shown, or
// when it has no file name.
void QuickViewFrame::ShowRow(int index)
{
    if (!owner || !owner->manager || index == row || !owner->manager->GetFilename(index))
        return;
    // Always decoded and converted: the view shows what the entry holds, whatever the
    // extraction options are, in the colours extraction would give it.
    ShownEntry entry;
    Status status =
        DecodeForView(owner->manager->Table(), index, kQuickViewDecodeLimit, owner->manager->picture.fullRange, entry);
    ShowDecodedRow(index, status, entry);
}

// The row is shown only if it differs from the shown one; the keyboard is moved on only if the old
// body had it and lost it.
void QuickViewFrame::ShowDecodedRow(int index, const Status& status, ShownEntry& entry)
{
    if (!owner || !owner->manager || index == row)
        return;
    // The body going may hold the keyboard; the new one takes it over, or the keys would
    // reach nothing in this window.
    bool hadKeyboard = HasKeyboard();
    showRow(index, status, entry);
    if (hadKeyboard && !HasKeyboard())
        focusBody();
}

// The content is chosen in order: failure, sound, picture, icons, page, text, and finally a hex
// dump. Each branch sets `kind` and returns.
void QuickViewFrame::showRow(int index, const Status& status, ShownEntry& entry)
{
    VeskManager* manager = owner->manager;
    const char* rawName = manager->GetFilename(index);
    if (!rawName)
        return;
    // `row` is set before any body is built, because showHtml passes it to the page view.
    row = index;
    failed = false;
    wxString name = ArchiveText(rawName);
    SetTitle("Quick view - " + name);

    std::vector<unsigned char>& data = entry.bytes;
    const bool truncated = entry.truncated;
    // A picture that cannot be converted still has its bytes to show, with the reason.
    const bool badPicture = status.code == Code::BadPicture;
    if (!status.Ok() && !badPicture) {
        std::string reason = status.Text();
        showFailure(name, wxString::FromUTF8(reason.empty() ? "it cannot be decoded" : reason.c_str()));
        return;
    }
    Filetype type = manager->GetFileType(index);
    uint64_t total = data.size();

    wxImage image = ImageOfPixels(entry.picture);
    wxString soundProblem;
    // A sound is tried only for complete entries that are not pictures. On success ForEntry moves
    // the bytes out of `data`, so nothing below may read them. Its reason is kept for the hex
    // dump's note.
    if (!badPicture && !truncated && !image.IsOk()) {
        if (SoundView* sound = SoundView::ForEntry(note->GetParent(), type, data, soundProblem)) {
            kind = ContentKind::Sound;
            picture = wxImage();
            actualSize->Hide();
            saveButton->Hide();
            setBody(sound);
            soundView = sound;
            note->SetLabel(sound->Warning());
            return;
        }
    }

    // The fallback loader is used only on complete bytes of an entry that is not a bad picture.
    if (image.IsOk() || (!badPicture && !truncated && LoadPicture(rawName, type, data, image))) {
        kind = ContentKind::Picture;
        picture = image;
        showPicture(name);
        return;
    }
    // The picture, 1:1 and Save as all go away for every kind that is not a picture.
    picture = wxImage();
    actualSize->Hide();
    saveButton->Hide();

    if (!badPicture && !truncated && IsIconEntry(rawName, type)) {
        kind = ContentKind::Icons;
        showIcons(data);
        return;
    }
    if (!badPicture && type == FILETYPE_HTM) {
        kind = ContentKind::Html;
        size_t shown = std::min<size_t>(data.size(), kQuickViewTextLimit);
        showHtml(data, shown);
        note->SetLabel(NotShownText(total, shown, truncated));
        return;
    }

    if (!badPicture && IsTextEntry(rawName, type, data.data(), data.size())) {
        kind = ContentKind::Text;
        size_t shown = std::min<size_t>(data.size(), kQuickViewTextLimit);
        TextView* text = new TextView(note->GetParent(), DecodeText(data.data(), shown), textSettings);
        setBody(text);
        textView = text;
        note->SetLabel(NotShownText(total, shown, truncated));
        return;
    }

    // The bytes are cut to the hex limit and moved into the list, so `entry.bytes` is left empty.
    kind = ContentKind::Hex;
    size_t shown = std::min<size_t>(data.size(), kQuickViewHexLimit);
    data.resize(shown);
    data.shrink_to_fit();
    HexDumpList* list = new HexDumpList(note->GetParent(), std::move(data));
    setBody(list);
    hex = list;
    wxString shownText = NotShownText(total, shown, truncated);
    // Only one reason leads the note, in this order: too large, bad picture, no playable sound.
    // Any "not shown" text follows on a second line.
    if (entry.pictureTooLarge)
        shownText = "The picture is too large to be shown, so its bytes are shown." +
                    (shownText.empty() ? wxString() : "\n" + shownText);
    else if (badPicture)
        shownText = wxString::FromUTF8((status.Text() + ", so its bytes are shown.").c_str()) +
                    (shownText.empty() ? wxString() : "\n" + shownText);
    else if (!soundProblem.empty())
        shownText = "Not a sound that can be played: " + soundProblem + ", so its bytes are shown." +
                    (shownText.empty() ? wxString() : "\n" + shownText);
    note->SetLabel(shownText);
}

// The buttons are shown before the layout is redone. SetActualSize takes the toggle's current
// state, so 1:1 carries over from picture to picture.
void QuickViewFrame::showPicture(const wxString& name)
{
    PicturePanel* view = new PicturePanel(note->GetParent(), picture);
    setBody(view);
    pictureView = view;
    wxString size = wxString::Format("%d x %d pixels", picture.GetWidth(), picture.GetHeight());
    SetTitle("Quick view - " + name + " (" + size + ")");
    actualSize->Show();
    saveButton->Show();
    sizer->Layout();
    pictureView->OnScaleChanged([this] { updatePictureNote(); });
    pictureView->SetActualSize(actualSize->GetValue());
    updatePictureNote();
}

// The note holds the size, ZoomText's scale and "(fit)" while fitting. Called whenever the panel's
// scale changes.
void QuickViewFrame::updatePictureNote()
{
    if (!pictureView)
        return;
    // The toggle follows the panel, since zoom keys can change actual size without it.
    actualSize->SetValue(pictureView->ActualSize());
    note->SetLabel(wxString::Format("%d x %d pixels at %s%s", picture.GetWidth(), picture.GetHeight(),
                                    ZoomText(pictureView->Scale()), pictureView->Fitting() ? " (fit)" : ""));
}

void QuickViewFrame::showHtml(const std::vector<unsigned char>& data, size_t shown)
{
    HtmlView* view = new HtmlView(note->GetParent(), DecodeText(data.data(), shown), owner->manager->Table(), row,
                                  textSettings, [this](int index) { CallAfter([this, index] { openLinkedRow(index); }); });
    setBody(view);
    htmlView = view;
}

void QuickViewFrame::showIcons(const std::vector<unsigned char>& data)
{
    std::vector<IconCell> cells;
    wxString summary, reason;
    // A damaged file is shown as text with the reason; `kind` stays Icons.
    if (!ReadIconCells(data.data(), data.size(), cells, summary, reason)) {
        wxStaticText* text = new wxStaticText(note->GetParent(), wxID_ANY,
                                              wxString::Format("This icon or cursor cannot be shown: %s.", reason),
                                              wxDefaultPosition, wxDefaultSize, wxALIGN_CENTER_HORIZONTAL);
        setBody(text);
        note->SetLabel(wxString::Format("Damaged: %s.", reason));
        return;
    }
    IconView* view = new IconView(note->GetParent(), std::move(cells));
    setBody(view);
    iconView = view;
    note->SetLabel(summary);
}

// The list is searched for the item whose data is the table row. If the entry is not in the list,
// only this window changes.
void QuickViewFrame::openLinkedRow(int index)
{
    if (!owner)
        return;
    FileListCtrl* list = owner->listCtrl;
    for (long pos = 0; pos < list->GetItemCount(); ++pos)
        if (int(list->GetItemData(pos)) == index) {
            // The list follows, so Page Up/Page Down go on from the linked entry.
            list->SelectOnly(pos);
            break;
        }
    ShowRow(index);
}

void QuickViewFrame::SetActualSize(bool on)
{
    actualSize->SetValue(on);
    if (pictureView)
        pictureView->SetActualSize(on);
}

// Works only when a picture is shown and a row is known.
void QuickViewFrame::SaveAs()
{
    if (kind != ContentKind::Picture || !picture.IsOk() || !owner || !owner->manager || row < 0)
        return;
    wxString name = ArchiveText(owner->manager->GetFilename(row));
    // Folders (either separator) and the extension are taken off, so "art\\title.bmp" suggests
    // "title.png"; a name with no dot falls back to the whole name.
    wxString base = name.AfterLast('\\').AfterLast('/').BeforeLast('.');
    wxFileDialog dialog(this, "Save picture as", LastDialogFolder("SavePicture"), (base.empty() ? name : base) + ".png",
                        "PNG image (*.png)|*.png|BMP image (*.bmp)|*.bmp", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    FollowFilterWithExtension(dialog);
    if (dialog.ShowModal() != wxID_OK)
        return;
    RememberDialogFolder("SavePicture", dialog.GetPath());
    wxString path = dialog.GetPath();
    // The second filter is BMP. FormatForPath may add an extension to `path`, which is why it is
    // read before.
    PictureFormat format = FormatForPath(path, dialog.GetFilterIndex() == 1 ? PictureFormat::Bmp : PictureFormat::Png);
    // Written from the pixels shown, so a game bitmap's file holds exactly what extraction writes.
    wxString error;
    // The table's guard goes along, so WritePicture can refuse a path it protects.
    if (!WritePicture(path, format, picture, &owner->manager->Table().Guard(), error))
        wxMessageBox(error, "Save as", wxOK | wxICON_ERROR, this);
}

void QuickViewFrame::onToggleActualSize(wxCommandEvent& event)
{
    SetActualSize(event.IsChecked());
}

// Keys are tried in order: close, Ctrl shortcuts, zoom, Space, then paging. Anything unhandled is
// skipped on to the focused child.
void QuickViewFrame::onCharHook(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    if (key == WXK_ESCAPE || (key == 'W' && event.GetModifiers() == wxMOD_CONTROL)) {
        Close();
        return;
    }
    if (event.GetModifiers() == wxMOD_CONTROL && (key == 'F' || key == 'S')) {
        if (key == 'S') {
            SaveAs();
        } else if (textView) {
            textView->FocusFind();
        } else if (htmlView) {
            htmlView->ShowSource(true);
            htmlView->Source()->FocusFind();
        }
        return;
    }
    // Zoom keys are taken only without Ctrl or Alt; '=' counts as an unshifted '+'.
    if (pictureView && !event.ControlDown() && !event.AltDown()) {
        int ch = int(event.GetUnicodeKey());
        if (ch == '+' || ch == '=' || key == WXK_NUMPAD_ADD) {
            pictureView->ZoomIn();
            return;
        }
        if (ch == '-' || key == WXK_NUMPAD_SUBTRACT) {
            pictureView->ZoomOut();
            return;
        }
        if (ch == '0' || key == WXK_NUMPAD0) {
            pictureView->SetZoom(0);
            return;
        }
    }
    if (key == WXK_SPACE && soundView && !event.HasAnyModifiers()) {
        soundView->PlayPause();
        return;
    }
    bool next = key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN;
    bool previous = key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP;
    // Other keys, and paging keys with modifiers, reach the focused control as usual.
    if ((!next && !previous) || !owner || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    FileListCtrl* list = owner->listCtrl;
    // With no focused item, paging starts at item 0. Otherwise it moves one step: focus 5 with
    // Page Down gives 6, and past either end nothing happens.
    long focus = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    long pos = focus < 0 ? 0 : focus + (next ? 1 : -1);
    if (pos < 0 || pos >= list->GetItemCount())
        return;
    list->SelectOnly(pos);
    // Each list item's data is its table row.
    ShowRow(int(list->GetItemData(pos)));
}
