// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view of a sound: its waveform, details, and playback through wxMediaCtrl.
#include "app/quickview/soundview.h"

#include <algorithm>
#include <cstdio>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mediactrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// How long the player may take to open the scratch file before it counts as unavailable.
const int kStartTimeoutMs = 8000;
// Timer period for the moving cursor and the start timeout: 8000 / 40 gives 200 ticks.
const int kTickMs = 40;

} // namespace

// Rounded to tenths. 3725.46 s is 37255 tenths: 1 hour, 62 % 60 = 2 minutes and 55 tenths, so
// "1:02:05.5"; 75 s gives "1:15.0".
wxString SoundDuration(double seconds)
{
    long tenths = long(seconds * 10 + 0.5);
    long hours = tenths / 36000, minutes = tenths / 600 % 60;
    double rest = double(tenths % 600) / 10;
    if (hours)
        return wxString::Format("%ld:%02ld:%04.1f", hours, minutes, rest);
    return wxString::Format("%ld:%04.1f", minutes, rest);
}

WaveformPanel::WaveformPanel(wxWindow* parent, const DecodedSound& s)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 120), wxFULL_REPAINT_ON_RESIZE), sound(s)
{
    // A paint background style is what wxAutoBufferedPaintDC in onPaint requires.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &WaveformPanel::onPaint, this);
}

void WaveformPanel::SetCursorSeconds(double seconds)
{
    // An unchanged position costs no repaint; -1 hides the cursor.
    if (seconds == cursor)
        return;
    cursor = seconds;
    Refresh(false);
}

// The waveform is recomputed only when the client width changes, one column per pixel and at least
// one.
const Waveform& WaveformPanel::Shown()
{
    unsigned width = unsigned(std::max(1, GetClientSize().x));
    if (waveform.columns != width)
        waveform = ComputeWaveform(sound.pcm, sound.info.frames, sound.info.channels, width);
    return waveform;
}

// The bands are drawn pixel by pixel into one picture, cached for the panel's size, so a
// new entry or a cursor step costs one bitmap blit rather than a line per column.
void WaveformPanel::render(const wxSize& size)
{
    const Waveform& w = Shown();
    // Not cleared, because the loop below paints the background into every pixel.
    wxImage image(size.x, size.y, false);
    unsigned char* rgb = image.GetData();
    // Clamps rows to the picture; x must already be inside it.
    auto fill = [&](int x, int y0, int y1, unsigned char r, unsigned char g, unsigned char b) {
        y0 = std::max(0, y0);
        y1 = std::min(size.y - 1, y1);
        for (int y = y0; y <= y1; ++y) {
            unsigned char* p = rgb + (size_t(y) * size.x + x) * 3;
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    };
    for (size_t i = 0; i < size_t(size.x) * size.y; ++i) {
        rgb[3 * i] = 24;
        rgb[3 * i + 1] = 28;
        rgb[3 * i + 2] = 36;
    }
    if (w.channels) {
        // Each channel gets an equal band. At 120 pixels and 2 channels the bands are 60 high with
        // middles at 30 and 90, and the scale makes a full-scale sample reach 28 pixels from the
        // middle.
        const int band = size.y / int(w.channels);
        for (unsigned c = 0; c < w.channels; ++c) {
            const int top = int(c) * band, middle = top + band / 2;
            const double scale = std::max(0, band / 2 - 2) / 32768.0;
            // Columns beyond the computed waveform stay background.
            for (int x = 0; x < size.x && unsigned(x) < w.columns; ++x) {
                // Every band after the first gets a divider line at its top.
                if (c)
                    fill(x, top, top, 60, 66, 80);
                fill(x, middle, middle, 60, 66, 80);
                const size_t i = size_t(c) * w.columns + unsigned(x);
                // Peaks are drawn from high, above the middle, down to low, below it.
                fill(x, middle - int(w.high[i] * scale), middle - int(w.low[i] * scale), 110, 200, 140);
            }
        }
    }
    picture = wxBitmap(image);
    pictureFor = size;
}

void WaveformPanel::onPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    // The bitmap is redrawn only for a new size or when there is none; the cursor line goes over
    // it on every paint.
    if (pictureFor != size || !picture.IsOk())
        render(size);
    dc.DrawBitmap(picture, 0, 0);
    const double total = sound.info.Seconds();
    if (cursor >= 0 && total > 0) {
        // Cursor past the end is pinned to the last column.
        int x = int(std::min(1.0, cursor / total) * (size.x - 1));
        dc.SetPen(wxPen(wxColour(255, 210, 80), 2));
        dc.DrawLine(x, 0, x, size.y);
    }
}

// A sound is recognized by its bytes or by a WAV or MP3 type. The bytes are moved out only on
// success; on null the caller keeps `data` and gets `reason` when decoding failed.
SoundView* SoundView::ForEntry(wxWindow* parent, Filetype type, std::vector<unsigned char>& data, wxString& reason)
{
    reason.clear();
    const bool named = type == FILETYPE_WAV || type == FILETYPE_MP3;
    if (SniffSound(data.data(), data.size()) == SoundKind::None && !named)
        return nullptr;
    DecodedSound decoded;
    std::string why;
    if (!DecodeSound(data.data(), data.size(), decoded, why)) {
        reason = wxString::FromUTF8(why.c_str());
        return nullptr;
    }
    // 16-bit PCM points into the bytes, the rest into the decoded buffer: both buffers move
    // with their vectors, so the pointer stays good.
    return new SoundView(parent, std::move(data), std::move(decoded));
}

SoundView::SoundView(wxWindow* parent, std::vector<unsigned char> b, DecodedSound decoded)
    : wxPanel(parent), bytes(std::move(b)), sound(std::move(decoded)), timer(this)
{
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    wave = new WaveformPanel(this, sound);
    details = new wxStaticText(this, wxID_ANY, Details(), wxDefaultPosition, wxDefaultSize, wxALIGN_CENTER_HORIZONTAL);
    wxBoxSizer* controls = new wxBoxSizer(wxHORIZONTAL);
    play = new wxButton(this, wxID_ANY, "Play");
    play->SetToolTip("Play or pause the sound (Space)");
    stop = new wxButton(this, wxID_ANY, "Stop");
    stop->SetToolTip("Stop and go back to the start");
    message = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    controls->Add(play, 0, wxALL, 3);
    controls->Add(stop, 0, wxALL, 3);
    controls->Add(message, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    column->Add(wave, 1, wxEXPAND | wxALL, 4);
    column->Add(details, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    column->Add(controls, 0, wxEXPAND | wxALL, 2);
    SetSizer(column);
    play->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PlayPause(); });
    stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Stop(); });
    Bind(wxEVT_TIMER, &SoundView::onTimer, this);
}

// Playback and the timer are stopped before the scratch file is removed.
SoundView::~SoundView()
{
    timer.Stop();
    if (player) {
        player->Stop();
        player->Destroy();
        player = nullptr;
    }
    if (!scratch.empty())
        wxRemoveFile(scratch);
    // The waveform panel reads `sound`, which goes before the children would.
    DestroyChildren();
}

wxString SoundView::Details() const
{
    const SoundInfo& i = sound.info;
    wxString channels = i.channels == 1 ? wxString("mono") : i.channels == 2 ? wxString("stereo")
                                                                             : wxString::Format("%u channels", i.channels);
    wxString bits;
    if (i.kind == SoundKind::Mp3)
        bits = wxString::Format("%s, %u kbit/s", i.codec, i.bitrate);
    else
        bits = wxString::Format("%u-bit %s", i.bits, i.codec);
    return wxString::Format(L"%s  \u00b7  %u Hz  \u00b7  %s  \u00b7  %s", SoundDuration(i.Seconds()), i.sampleRate,
                            channels, bits);
}

wxString SoundView::Message() const { return message->GetLabel(); }

void SoundView::setState(State s, const wxString& text)
{
    state = s;
    message->SetLabel(text);
    // While starting, Play already reads Pause, since a press then is ignored.
    play->SetLabel(s == State::Playing || s == State::Starting ? "Pause" : "Play");
    // The timer runs in two states: while starting it counts towards the timeout, and while
    // playing it moves the cursor.
    if (s == State::Playing || s == State::Starting)
        timer.Start(kTickMs);
    else
        timer.Stop();
}

// The player is dropped, so a later Play builds a new one from the scratch file already written.
void SoundView::unavailable(const wxString& why)
{
    if (player) {
        player->Destroy();
        player = nullptr;
    }
    setState(State::Unavailable, "Sound output is unavailable: " + why + ".");
}

bool SoundView::writeScratch()
{
    // The scratch file is written once per view and reused for every start.
    if (!scratch.empty())
        return true;
    // A failure is told in the view's one line, not in a message box of wx's log.
    wxLogNull quiet;
    wxString path = wxFileName::CreateTempFileName("vezsound");
    if (path.empty())
        return false;
    FILE* f = std::fopen(path.fn_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        // A WAVE entry is given as plain 16-bit PCM, as it was decoded, so whatever the
        // entry's codec the player needs nothing but a WAVE reader; an MP3 goes as it is.
        if (sound.info.kind == SoundKind::Wave) {
            std::vector<unsigned char> header = PcmWaveHeader(sound.info.frames, sound.info.channels, sound.info.sampleRate);
            ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
            // 16-bit samples: frames times channels times 2 bytes.
            size_t n = size_t(sound.info.frames * sound.info.channels * 2);
            ok = ok && std::fwrite(sound.pcm, 1, n, f) == n;
        } else {
            ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        }
        // A failing close also counts as a failed write.
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) {
        wxRemoveFile(path);
        return false;
    }
    scratch = path;
    return true;
}

// Playing pauses, paused resumes, and starting waits. Any other state restarts from the beginning,
// building the player on first use.
void SoundView::PlayPause()
{
    switch (state) {
    case State::Playing:
        if (player && player->Pause())
            setState(State::Paused, "Paused at " + SoundDuration(wave->CursorSeconds()) + ".");
        return;
    // Waits for onLoaded or the timeout.
    case State::Starting:
        return;
    case State::Paused:
        if (player && player->Play()) {
            setState(State::Playing, "Playing.");
            return;
        }
        unavailable("the player does not play");
        return;
    case State::Stopped:
    case State::Ended:
    case State::Unavailable:
        break;
    }
    // A player that exists is rewound and played again.
    if (player) {
        wave->SetCursorSeconds(0);
        if (player->Seek(0) >= 0 && player->Play()) {
            setState(State::Playing, "Playing.");
            return;
        }
        unavailable("the player does not play");
        return;
    }
    if (!writeScratch()) {
        unavailable("the scratch file cannot be written");
        return;
    }
    // Errors of the media back end go to this line, not to a message box.
    wxLogNull quiet;
    player = new wxMediaCtrl();
    if (!player->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(1, 1), 0, wxMEDIABACKEND_GSTREAMER)) {
        delete player;
        player = nullptr;
        unavailable("no media back end can be started");
        return;
    }
    // The control is only for sound; it stays hidden at 1 x 1.
    player->Hide();
    player->Bind(wxEVT_MEDIA_LOADED, &SoundView::onLoaded, this);
    player->Bind(wxEVT_MEDIA_FINISHED, &SoundView::onFinished, this);
    // The timeout counts afresh for each start.
    startTicks = 0;
    setState(State::Starting, "Starting the player...");
    if (!player->Load(scratch))
        unavailable("the player cannot open the sound");
}

void SoundView::Stop()
{
    if (state == State::Unavailable)
        return;
    if (player)
        player->Stop();
    wave->SetCursorSeconds(-1);
    // Stopping twice keeps the first message.
    setState(State::Stopped, state == State::Stopped ? Message() : wxString("Stopped."));
}

void SoundView::onLoaded(wxMediaEvent&)
{
    // A load that arrives after another state is ignored.
    if (state != State::Starting)
        return;
    wave->SetCursorSeconds(0);
    if (player && player->Play())
        setState(State::Playing, "Playing.");
    else
        unavailable("the player does not play");
}

// Ended makes the next Play start again from 0.
void SoundView::onFinished(wxMediaEvent&)
{
    wave->SetCursorSeconds(-1);
    setState(State::Ended, "Played to the end (" + SoundDuration(sound.info.Seconds()) + ").");
}

void SoundView::onTimer(wxTimerEvent&)
{
    if (state == State::Starting) {
        // After 200 ticks of 40 ms with no load, the player counts as unavailable.
        if (++startTicks * kTickMs >= kStartTimeoutMs)
            unavailable("the player did not start");
        return;
    }
    if (state == State::Playing && player) {
        wxFileOffset at = player->Tell();
        // Tell gives milliseconds; a negative value means no position and leaves the cursor as it
        // is.
        if (at >= 0)
            wave->SetCursorSeconds(double(at) / 1000.0);
    }
}
