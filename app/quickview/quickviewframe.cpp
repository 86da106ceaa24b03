// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view window: the focused entry as a picture, text or a hex dump, following the list.
#include "app/quickview/quickviewframe.h"

#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "app/listview/filelistctrl.h"
#include "app/quickview/contentviews.h"
#include "app/quickview/soundview.h"
#include "app/vezarazoz.h"
#include "archive/batch.h"
#include "format/safename.h"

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
    actualSize->SetToolTip("Show the picture at its actual size");
    bar->Add(note, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    bar->Add(actualSize, 0, wxALL, 2);
    sizer->Add(bar, 0, wxEXPAND);
    panel->SetSizer(sizer);
    actualSize->Bind(wxEVT_TOGGLEBUTTON, &QuickViewFrame::onToggleActualSize, this);
    Bind(wxEVT_CHAR_HOOK, &QuickViewFrame::onCharHook, this);
}

QuickViewFrame::~QuickViewFrame()
{
    if (owner && owner->quickView == this)
        owner->quickView = nullptr;
}

wxString QuickViewFrame::Text() const { return textView ? textView->GetValue() : wxString(); }

wxString QuickViewFrame::Note() const { return note->GetLabel(); }

void QuickViewFrame::setBody(wxWindow* window)
{
    if (body) {
        sizer->Detach(body);
        body->Destroy();
    }
    textView = nullptr;
    hex = nullptr;
    pictureView = nullptr;
    soundView = nullptr;
    body = window;
    sizer->Insert(0, body, 1, wxEXPAND);
    sizer->Layout();
}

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
}

void QuickViewFrame::ShowRow(int index)
{
    if (!owner || !owner->manager || index == row)
        return;
    VeskManager* manager = owner->manager;
    const char* rawName = manager->GetFilename(index);
    if (!rawName)
        return;
    row = index;
    failed = false;
    wxString name = ArchiveText(rawName);
    SetTitle("Quick view - " + name);

    // Always decoded and converted: the view shows what the entry holds, whatever the
    // extraction options are.
    std::vector<unsigned char> data;
    bool truncated = false;
    Status status = DecodeToMemory(manager->Table(), index, true, true, kQuickViewDecodeLimit, data, truncated);
    // A picture that cannot be converted still has its bytes to show, with the reason.
    const bool badPicture = status.code == Code::BadPicture;
    if (!status.Ok() && !badPicture) {
        std::string reason = status.Text();
        showFailure(name, wxString::FromUTF8(reason.empty() ? "it cannot be decoded" : reason.c_str()));
        return;
    }
    Filetype type = manager->GetFileType(index);
    uint64_t total = data.size();

    wxString soundProblem;
    if (!badPicture && !truncated) {
        if (SoundView* sound = SoundView::ForEntry(note->GetParent(), type, data, soundProblem)) {
            kind = ContentKind::Sound;
            picture = wxImage();
            actualSize->Hide();
            setBody(sound);
            soundView = sound;
            note->SetLabel(sound->Warning());
            return;
        }
    }

    wxImage image;
    if (!badPicture && !truncated && LoadPicture(rawName, type, data, image)) {
        kind = ContentKind::Picture;
        picture = image;
        data.clear();
        data.shrink_to_fit();
        pictureView = nullptr;
        PicturePanel* view = new PicturePanel(note->GetParent(), picture);
        setBody(view);
        pictureView = view;
        pictureView->SetActualSize(actualSize->GetValue());
        wxString size = wxString::Format("%d x %d pixels", picture.GetWidth(), picture.GetHeight());
        SetTitle("Quick view - " + name + " (" + size + ")");
        note->SetLabel(size);
        actualSize->Show();
        sizer->Layout();
        return;
    }
    picture = wxImage();
    actualSize->Hide();

    if (!badPicture && IsTextEntry(rawName, type, data.data(), data.size())) {
        kind = ContentKind::Text;
        size_t shown = std::min<size_t>(data.size(), kQuickViewTextLimit);
        wxTextCtrl* text = new wxTextCtrl(note->GetParent(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                                          wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
        text->ChangeValue(DecodeText(data.data(), shown));
        setBody(text);
        textView = text;
        note->SetLabel(NotShownText(total, shown, truncated));
        return;
    }

    kind = ContentKind::Hex;
    size_t shown = std::min<size_t>(data.size(), kQuickViewHexLimit);
    data.resize(shown);
    data.shrink_to_fit();
    HexDumpList* list = new HexDumpList(note->GetParent(), std::move(data));
    setBody(list);
    hex = list;
    wxString shownText = NotShownText(total, shown, truncated);
    if (badPicture)
        shownText = wxString::FromUTF8((status.Text() + ", so its bytes are shown.").c_str()) +
                    (shownText.empty() ? wxString() : "\n" + shownText);
    else if (!soundProblem.empty())
        shownText = "Not a sound that can be played: " + soundProblem + ", so its bytes are shown." +
                    (shownText.empty() ? wxString() : "\n" + shownText);
    note->SetLabel(shownText);
}

void QuickViewFrame::SetActualSize(bool on)
{
    actualSize->SetValue(on);
    if (pictureView)
        pictureView->SetActualSize(on);
}

void QuickViewFrame::onToggleActualSize(wxCommandEvent& event)
{
    SetActualSize(event.IsChecked());
}

void QuickViewFrame::onCharHook(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
        Close();
        return;
    }
    if (key == WXK_SPACE && soundView && !event.HasAnyModifiers()) {
        soundView->PlayPause();
        return;
    }
    bool next = key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN;
    bool previous = key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP;
    if ((!next && !previous) || !owner || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    FileListCtrl* list = owner->listCtrl;
    long focus = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    long pos = focus < 0 ? 0 : focus + (next ? 1 : -1);
    if (pos < 0 || pos >= list->GetItemCount())
        return;
    list->SelectOnly(pos);
    ShowRow(int(list->GetItemData(pos)));
}
