// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_SOUNDVIEW_H
#define VEZ_APP_QUICKVIEW_SOUNDVIEW_H

#include <vector>

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "codec/sound.h"
#include "format/filetypes.h"

class wxButton;
class wxMediaCtrl;
class wxMediaEvent;
class wxStaticText;

// The whole sound as one band per channel, the minimum and maximum of each pixel column,
// with a cursor line where playback is.
class WaveformPanel : public wxWindow {
public:
    WaveformPanel(wxWindow* parent, const DecodedSound& sound);
    // Where the cursor stands, in seconds from the start; negative hides it.
    void SetCursorSeconds(double seconds);
    double CursorSeconds() const { return cursor; }
    // The waveform for the panel's present width, computed when the width changes.
    const Waveform& Shown();

private:
    void onPaint(wxPaintEvent& event);
    void render(const wxSize& size);

    const DecodedSound& sound;
    Waveform waveform;
    wxBitmap picture;  // the bands at `pictureFor`
    wxSize pictureFor;
    double cursor = -1;
};

// A sound entry in the quick view: its waveform, what it is, and Play/Pause and Stop.
// The player is made on the first Play, from a scratch file that goes with the view.
class SoundView : public wxPanel {
public:
    enum class State { Stopped, Starting, Playing, Paused, Ended, Unavailable };

    // A view of `data` when it holds a sound that can be shown, taking the bytes; null
    // otherwise, with `reason` saying why when the bytes look like a sound or the entry's
    // type names one, and left empty when the bytes are simply something else.
    static SoundView* ForEntry(wxWindow* parent, Filetype type, std::vector<unsigned char>& data, wxString& reason);
    ~SoundView() override;

    void PlayPause();
    void Stop();

    State GetState() const { return state; }
    const SoundInfo& Info() const { return sound.info; }
    // Duration, sample rate, channels and bits, as shown under the waveform.
    wxString Details() const;
    // The one line beside the buttons: what the player is doing, or why it cannot.
    wxString Message() const;
    // What was shown despite damage ("the data chunk claims ..."); empty for a sound in order.
    wxString Warning() const { return wxString::FromUTF8(sound.warning.c_str()); }
    wxString ScratchPath() const { return scratch; }
    WaveformPanel* Wave() const { return wave; }

private:
    SoundView(wxWindow* parent, std::vector<unsigned char> bytes, DecodedSound decoded);
    void unavailable(const wxString& why);
    void setState(State s, const wxString& message);
    bool writeScratch();
    void onLoaded(wxMediaEvent& event);
    void onFinished(wxMediaEvent& event);
    void onTimer(wxTimerEvent& event);

    std::vector<unsigned char> bytes;
    DecodedSound sound;
    WaveformPanel* wave = nullptr;
    wxStaticText* details = nullptr;
    wxStaticText* message = nullptr;
    wxButton* play = nullptr;
    wxButton* stop = nullptr;
    wxMediaCtrl* player = nullptr;
    wxTimer timer;
    wxString scratch;
    State state = State::Stopped;
    int startTicks = 0;
};

// "1:02.5": minutes, seconds and tenths; hours lead when there are any.
wxString SoundDuration(double seconds);

#endif
