// SPDX-License-Identifier: GPL-2.0-or-later
// Sounds in the quick view: the waveform of a ten-minute CD-quality WAV once its bytes are
// decoded, and the longest stall while Page Down runs through a thousand sound entries.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/quickview/quickviewframe.h"
#include "app/quickview/soundview.h"
#include "archive/batch.h"
#include "gui_bench_app.h"
#include "tests/support/soundfiles.h"

using namespace soundfiles;

namespace {

// At 44100 frames a second, ten minutes is 26,460,000 frames; at four bytes a frame that is
// 105,840,000 bytes, the 106 MB the report names.
const unsigned kRate = 44100;
const size_t kLongFrames = size_t(kRate) * 600;
const int kPagedEntries = 1000;

// Wraps one entry for the archive writer; without a code the entry is stored as it is.
VskEntryPlan Plan(const std::string& name, Octets content, uint32_t code = STORED_CODE_NONE)
{
    VskEntryPlan e;
    e.name = name;
    e.content = std::move(content);
    e.storedCode = code;
    return e;
}

// Ten minutes of stereo: a slow swell under a tone, with noise, so that no two columns match.
Octets LongWave()
{
    WaveFile s;
    s.channels = 2;
    s.rate = kRate;
    // Two channels of 16-bit samples, four bytes per frame, each sample written low byte first
    // below.
    s.data.resize(kLongFrames * 4);
    uint32_t x = 99;
    for (size_t f = 0; f < kLongFrames; ++f) {
        // One step of a linear congruential generator; the bits taken from it below give noise in
        // -512..511 on the left and -1023..0 on the right.
        x = x * 1103515245u + 12345u;
        // The swell steps every 441 frames and repeats every 200 steps; at f = 44100 it is (100 %
        // 200) * 100 = 10000.
        int swell = int((f / 441) % 200) * 100;
        // A square wave of 100 frames, so the tone flips sign every 50 frames.
        int tone = (f % 100) < 50 ? swell : -swell;
        int left = tone + int((x >> 20) & 0x3FF) - 512, right = tone / 2 - int((x >> 10) & 0x3FF);
        unsigned char* p = &s.data[f * 4];
        p[0] = static_cast<unsigned char>(left);
        p[1] = static_cast<unsigned char>(left >> 8);
        p[2] = static_cast<unsigned char>(right);
        p[3] = static_cast<unsigned char>(right >> 8);
    }
    return Wave(s);
}

// Keeps the event loop running for the given time, sleeping 5 ms between yields, so that playback
// started before it can get going.
void Pump(double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs idle handlers, then repaints the view and its children three levels down, so that painting
// done in any of them counts in the time measured.
void ShowNow(QuickViewFrame* view)
{
    wxTheApp->ProcessIdle();
    view->Refresh();
    view->Update();
    for (wxWindow* w : view->GetChildren()) {
        w->Update();
        for (wxWindow* c : w->GetChildren()) {
            c->Update();
            for (wxWindow* g : c->GetChildren())
                g->Update();
        }
    }
}

} // namespace

int main(int, char** argv)
{
    // No sound is heard: every real audio sink is ranked out, so GStreamer plays into its
    // null sink, in real time as a sound card would take it.
    setenv("GST_PLUGIN_FEATURE_RANK",
           "pulsesink:NONE,alsasink:NONE,pipewiresink:NONE,jackaudiosink:NONE,oss4sink:NONE,osssink:NONE,"
           "openalsink:NONE",
           1);
    {
        VskWriter w;
        VskDirectoryPlan dir;
        // SMALL.WAV is row 0 and LONG.WAV row 1, which longRow relies on.
        dir.entries.push_back(Plan("SMALL.WAV", Pcm16(1, 8000, Sine(1, 8000, 0.1, 400, 8000))));
        dir.entries.push_back(Plan("LONG.WAV", LongWave()));
        w.addDirectory(dir);
        if (!w.writeFile("long.vsk"))
            return 2;
    }
    {
        // A thousand short sounds of the kinds a game holds: 16-bit and 8-bit PCM, stored
        // and compressed, and MP3s when lame is there to make them.
        Octets mp3 = LameMp3(".", Pcm16(2, 44100, Sine(2, 44100, 1.5, 330, 12000)), "-b 128");
        VskWriter w;
        VskDirectoryPlan dir;
        for (int i = 0; i < kPagedEntries; ++i) {
            char name[32];
            // Lengths cycle through 0.3, 0.55, ..., 1.8 seconds.
            double seconds = 0.3 + (i % 7) * 0.25;
            // Every fifth entry is the one MP3 when lame made it; of the rest, those with i % 3 ==
            // 1 are 8-bit zlib entries and the others 16-bit stereo, LZO-compressed for odd i.
            if (i % 5 == 4 && !mp3.empty()) {
                std::snprintf(name, sizeof name, "M%04d.MP3", i);
                dir.entries.push_back(Plan(name, mp3));
            } else if (i % 3 == 1) {
                WaveFile s;
                s.bits = 8;
                s.rate = 22050;
                for (int16_t v : Sine(1, 22050, seconds, 200 + i, 20000))
                    s.data.push_back(static_cast<unsigned char>((v >> 8) + 128));
                std::snprintf(name, sizeof name, "S%04d.411", i);
                dir.entries.push_back(Plan(name, Wave(s), STORED_CODE_ZLIB));
            } else {
                std::snprintf(name, sizeof name, "S%04d.WAV", i);
                dir.entries.push_back(Plan(name, Pcm16(2, 44100, Sine(2, 44100, seconds, 200 + i, 20000)),
                                           i % 2 ? STORED_CODE_LZO : STORED_CODE_NONE));
            }
        }
        w.addDirectory(dir);
        if (!w.writeFile("many.vsk"))
            return 2;
    }

    if (!StartWindowWith(argv[0], "long.vsk", "LONG.VSK"))
        return 2;
    const long longRow = 1;
    double decode = 1e9, total = 1e9;
    for (int round = 0; round < 3; ++round) {
        // Row 0 is shown first so that each timed opening of row 1 starts from another entry.
        g_frame->OpenQuickView(0);
        ShowNow(g_frame->quickView);
        std::vector<unsigned char> out;
        bool truncated = false;
        std::string reason;
        double t0 = NowSeconds();
        // The bare decode is timed on its own, to be taken off the quick view's time below.
        DecodeRowToMemory(*g_frame->manager, int(g_frame->listCtrl->GetItemData(longRow)), true, true,
                          kQuickViewDecodeLimit, out, truncated, reason);
        decode = std::min(decode, NowSeconds() - t0);
        // Assigning a fresh vector gives back the 106 MB before the view decodes the entry again.
        out = std::vector<unsigned char>();

        t0 = NowSeconds();
        g_frame->OpenQuickView(longRow);
        ShowNow(g_frame->quickView);
        // Painting has computed the waveform for the panel's width; this only makes sure.
        if (SoundView* sound = g_frame->quickView->Sound())
            sound->Wave()->Shown();
        total = std::min(total, NowSeconds() - t0);
        if (g_frame->quickView->Kind() != ContentKind::Sound) {
            std::fprintf(stderr, "the long WAV is not shown as a sound\n");
            return 1;
        }
        // Destroying the view means the next round builds it anew rather than reusing a waveform.
        g_frame->quickView->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
    // A limit of 1e9 makes this report and the next informational; only the difference below can
    // fail the run.
    Report("decode the 10-minute WAV entry (106 MB) in memory", decode * 1000, "ms", 1e9);
    Report("quick view of it, waveform shown", total * 1000, "ms", 1e9);
    bool ok = Report("waveform shown after the bytes are decoded", (total - decode) * 1000, "ms", 150);

    // The second archive replaces the first in the list without its messages.
    Quietly([&] {
        g_frame->manager->OpenCoreVesk("many.vsk", "MANY.VSK");
        g_frame->listCtrl->Update(g_frame->manager->fileTable, g_frame->manager->fileCount);
    });
    PaintNow();
    g_frame->OpenQuickView(0);
    QuickViewFrame* view = g_frame->quickView;
    ShowNow(view);
    double longest = 0, sum = 0;
    int sounds = 0, played = 0;
    // Starting on row 0, 999 presses reach the last entry.
    for (int i = 1; i < kPagedEntries; ++i) {
        // Every fiftieth entry plays first, so that stopping a playing sound is timed too.
        if (i % 50 == 0 && view->Sound()) {
            view->Sound()->PlayPause();
            Pump(0.3);
            // A sound that did not start playing is not counted, but the step still runs.
            played += view->Sound()->GetState() == SoundView::State::Playing;
        }
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_PAGEDOWN;
        key.SetEventObject(view);
        double t0 = NowSeconds();
        view->GetEventHandler()->ProcessEvent(key);
        // t1 marks the end of handling the key, so the trace can split off the time spent showing.
        double t1 = NowSeconds();
        ShowNow(view);
        wxYield();
        double t = NowSeconds() - t0;
        if (getenv("VEZ_BENCH_TRACE") && t > 0.1)
            std::printf("  step %d (%s): %.1f ms, of which showing %.1f ms\n", i,
                        (const char*)g_frame->quickView->GetTitle().utf8_str(), t * 1000, (NowSeconds() - t1) * 1000);
        longest = std::max(longest, t);
        sum += t;
        sounds += view->Kind() == ContentKind::Sound;
    }
    std::printf("  %d of %d entries shown as sounds; %d played before moving on\n", sounds, kPagedEntries - 1, played);
    Report("Page Down through 1,000 sound entries, mean step", sum / (kPagedEntries - 1) * 1000, "ms", 1e9);
    ok = Report("Page Down through 1,000 sound entries, longest stall", longest * 1000, "ms", 100) && ok;
    // The run fails unless every entry reached was shown as a sound.
    ok = ok && sounds == kPagedEntries - 1;
    StopWindow();
    std::remove("long.vsk");
    std::remove("many.vsk");
    return ok ? 0 : 1;
}
