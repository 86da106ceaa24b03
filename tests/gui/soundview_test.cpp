// SPDX-License-Identifier: GPL-2.0-or-later
// Sounds in the quick view: recognised by content, drawn as a waveform, played through a
// null audio sink, and stopped when the view moves on.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/button.h>
#include <wx/filename.h>

#include "app/quickview/quickviewframe.h"
#include "app/quickview/soundview.h"
#include "gui_fixture.h"
#include "tests/support/soundfiles.h"

using namespace soundfiles;

namespace {

// Copies the octets byte for byte into a string, which is the form Entry takes for an entry's
// contents. Zero bytes are kept, because the range constructor does not stop at them.
std::string Str(const Octets& b) { return std::string(b.begin(), b.end()); }

} // namespace

class SoundViewTest : public WindowTest {
protected:
    void SetUp() override
    {
        // Every real audio sink is ranked out, so GStreamer's automatic sink falls back to
        // its null one: the tests play in real time, silently, on any machine.
        setenv("GST_PLUGIN_FEATURE_RANK",
               "pulsesink:NONE,alsasink:NONE,pipewiresink:NONE,jackaudiosink:NONE,oss4sink:NONE,osssink:NONE,"
               "openalsink:NONE",
               1);
        // This runs after setenv, so the ranking is already in the environment before anything the
        // fixture starts can read it. GStreamer reads the variable when it initialises.
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        // The quick view is destroyed and the pending events are run before the fixture's own
        // teardown. wx defers the deletion, so this lets it finish while the main frame that owns
        // the view still exists.
        if (QuickViewFrame* v = view()) {
            v->Destroy();
            runPending();
        }
        WindowTest::TearDown();
    }
    QuickViewFrame* view() { return frame()->quickView; }
    SoundView* sound() { return view() ? view()->Sound() : nullptr; }
    // Selects the row named `name`, alone, in the main list and opens the quick view on it. If the
    // name is not in column 0, find returns end, so pos equals the size and ASSERT_LT fails,
    // printing the name.
    void quickView(const std::string& name)
    {
        std::vector<std::string> names = column(0);
        long pos = long(std::find(names.begin(), names.end(), name) - names.begin());
        ASSERT_LT(size_t(pos), names.size()) << name;
        list()->SelectOnly(pos);
        menu(ID_QUICK_VIEW);
        ASSERT_NE(view(), nullptr);
    }
    void press(int key)
    {
        // A char-hook event is what wx raises for a key before the focused control sees it.
        // Sending one straight to the view's handler runs its key handling without real input.
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetEventObject(view());
        view()->GetEventHandler()->ProcessEvent(event);
    }
    // Runs the event loop until `done` holds or `seconds` pass; false on the timeout.
    template <typename F>
    bool waitFor(F done, double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is checked before the deadline, so a condition that already holds returns
        // true at once.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // wxYield lets timers and playback events update the view's state. The 10 ms sleep
            // keeps the loop from spinning.
            wxYield();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
};

TEST_F(SoundViewTest, SoundsAreRecognisedByContentWhateverTheirName)
{
    WaveFile eight;
    eight.bits = 8;
    eight.rate = 11025;
    // 11025 bytes of 0x80, the silent midpoint of unsigned 8-bit PCM, make exactly one second at
    // 11025 Hz. The single 0xFF at byte 100 is the only sample away from silence.
    eight.data.assign(11025, 0x80);
    eight.data[100] = 0xFF;
    WaveFile ima;
    ima.format = kWaveImaAdpcm;
    ima.bits = 4;
    ima.rate = 22050;
    ima.blockAlign = 8;
    // The format's extra bytes are a size of 2, then 9 samples per block. An 8-byte mono IMA ADPCM
    // block has a 4-byte header holding one sample, then 4 data bytes of two 4-bit samples each: 1
    // + 8 = 9. So 2450 blocks give 22050 samples, one second at 22050 Hz.
    Put16(ima.fmtExtra, 2);
    Put16(ima.fmtExtra, 9);
    for (int i = 0; i < 2450; ++i)
        ima.data.insert(ima.data.end(), {0, 0, 0, 0, 0x77, 0x77, 0x77, 0x77});
    // Half a second of a 440 Hz sine at amplitude 16000, two channels at 44100 Hz. The right
    // channel comes out at half the amplitude, which is checked below.
    Octets tone = Pcm16(2, 44100, Sine(2, 44100, 0.5, 440, 16000));
    // This is empty when lame cannot be run. In that case the two MP3 entries are left out and
    // their cases are skipped.
    Octets mp3 = LameMp3(dir.path(), Pcm16(1, 22050, Sine(1, 22050, 1.0, 300, 12000)), "-b 64");
    // SAMPLE.DAT repeats TONE.WAV's bytes, and CLICK.411, VOICE.OO1 and MUSIC.BIN carry no sound
    // extension, so each must be recognised from its bytes. Some entries are also stored
    // compressed with zlib or LZO.
    std::vector<VskEntryPlan> entries = {Entry("TONE.WAV", Str(tone), STORED_CODE_ZLIB), Entry("CLICK.411", Str(Wave(eight))),
                                         Entry("VOICE.OO1", Str(Wave(ima)), STORED_CODE_LZO),
                                         Entry("SAMPLE.DAT", Str(tone))};
    if (!mp3.empty()) {
        entries.push_back(Entry("SONG.MP3", Str(mp3)));
        entries.push_back(Entry("MUSIC.BIN", Str(mp3), STORED_CODE_ZLIB));
    }
    open(writeArchive("sounds.vsk", entries));

    // Each case gives the expected details line, with its middle dots, and the channel count of
    // the drawn waveform.
    struct Case {
        const char* name;
        const char* details;
        unsigned channels;
        bool mp3;
    } cases[] = {
        {"TONE.WAV", "0:00.5  \u00b7  44100 Hz  \u00b7  stereo  \u00b7  16-bit PCM", 2, false},
        {"SAMPLE.DAT", "0:00.5  \u00b7  44100 Hz  \u00b7  stereo  \u00b7  16-bit PCM", 2, false},
        {"CLICK.411", "0:01.0  \u00b7  11025 Hz  \u00b7  mono  \u00b7  8-bit PCM", 1, false},
        {"VOICE.OO1", "0:01.0  \u00b7  22050 Hz  \u00b7  mono  \u00b7  4-bit IMA ADPCM", 1, false},
        {"SONG.MP3", "0:01.0  \u00b7  22050 Hz  \u00b7  mono  \u00b7  MPEG-2 Layer III, 64 kbit/s", 1, true},
        {"MUSIC.BIN", "0:01.0  \u00b7  22050 Hz  \u00b7  mono  \u00b7  MPEG-2 Layer III, 64 kbit/s", 1, true},
    };
    for (const Case& c : cases) {
        if (c.mp3 && mp3.empty())
            continue;  // lame is not installed
        SCOPED_TRACE(c.name);
        quickView(c.name);
        ASSERT_EQ(view()->Kind(), ContentKind::Sound);
        ASSERT_NE(sound(), nullptr);
        EXPECT_EQ(sound()->Details(), wxString::FromUTF8(c.details));
        // An empty note means the sound was read without a complaint.
        EXPECT_EQ(view()->Note(), "");
        const Waveform& w = sound()->Wave()->Shown();
        EXPECT_EQ(w.channels, c.channels);
        // The waveform has one column per pixel of the panel's client width.
        EXPECT_EQ(int(w.columns), sound()->Wave()->GetClientSize().x);
    }

    // The tone's bands: the left peaks at its amplitude, the right at half of it.
    quickView("TONE.WAV");
    const Waveform& w = sound()->Wave()->Shown();
    // `high` holds each channel's columns one after the other: the first `columns` values belong
    // to the left channel, the rest to the right.
    EXPECT_EQ(*std::max_element(w.high.begin(), w.high.begin() + w.columns), 16000);
    EXPECT_EQ(*std::max_element(w.high.begin() + w.columns, w.high.end()), 8000);
    EXPECT_EQ(sound()->GetState(), SoundView::State::Stopped);
    EXPECT_EQ(sound()->ScratchPath(), "");  // nothing is written before Play
}

TEST_F(SoundViewTest, DamagedSoundsSayWhyAndShowTheirBytes)
{
    WaveFile claims;
    claims.data.assign(8000, 0x11);
    // The header claims 1000000 data bytes, but only 8000 are present. The entry is still shown as
    // sound, with a note that it is cut short.
    claims.dataSizeField = 1000000;
    WaveFile deep;
    deep.bits = 24;
    deep.data.assign(30, 1);
    // These are pseudo-random bytes from a linear congruential step. The seed of 7 makes each run
    // see the same 4000 bytes, and only the top 8 bits of each state are kept.
    std::string noise(4000, '\0');
    uint32_t x = 7;
    for (char& ch : noise) {
        x = x * 1103515245u + 12345u;
        ch = char(x >> 24);
    }
    open(writeArchive("damaged.vsk", {Entry("CUT.WAV", Str(Wave(claims))), Entry("DEEP.WAV", Str(Wave(deep))),
                                      Entry("NOISE.MP3", noise), Entry("WORDS.WAV", "only words here")}));
    struct Case {
        const char* name;
        ContentKind kind;
        const char* note;
    } cases[] = {
        {"CUT.WAV", ContentKind::Sound,
         "the data chunk claims 1000000 bytes but the entry holds 8000: the sound is cut short"},
        {"DEEP.WAV", ContentKind::Hex, "Not a sound that can be played: 24-bit PCM is not supported, so its bytes are shown."},
        {"NOISE.MP3", ContentKind::Hex,
         "Not a sound that can be played: it holds neither a RIFF/WAVE file nor an MP3 stream, so its bytes are shown."},
        {"WORDS.WAV", ContentKind::Text, ""},
    };
    // None of these counts as a failed view. Each gets a kind, and each one that cannot be played
    // also gets a note saying why.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quickView(c.name);
        EXPECT_FALSE(view()->Failed());
        EXPECT_EQ(view()->Kind(), c.kind);
        EXPECT_EQ(view()->Note(), c.note);
    }
    quickView("CUT.WAV");
    // The duration comes from the bytes actually held: 8000 bytes of 16-bit mono are 4000 frames,
    // and at 8000 Hz that is 0:00.5.
    EXPECT_EQ(sound()->Details(), wxString::FromUTF8("0:00.5  \u00b7  8000 Hz  \u00b7  mono  \u00b7  16-bit PCM"));
}

TEST_F(SoundViewTest, PlaysToTheEndWithAMovingCursorAndStopsWhenTheViewMovesOn)
{
    // Both sounds are 200 Hz mono at 8000 Hz. LONG.WAV lasts 20 s (160000 frames), long enough to
    // still be playing when paused. AFTER.TXT is the entry that Page Down reaches after it.
    open(writeArchive("play.vsk", {Entry("SHORT.WAV", Str(Pcm16(1, 8000, Sine(1, 8000, 0.6, 200, 9000)))),
                                   Entry("LONG.WAV", Str(Pcm16(1, 8000, Sine(1, 8000, 20, 200, 9000)))),
                                   Entry("AFTER.TXT", "after")}));
    quickView("SHORT.WAV");
    ASSERT_NE(sound(), nullptr);
    press(WXK_SPACE);
    // Playback starts asynchronously, so right after Space the state may still be Starting.
    EXPECT_TRUE(sound()->GetState() == SoundView::State::Starting || sound()->GetState() == SoundView::State::Playing);
    const wxString scratch = sound()->ScratchPath();
    ASSERT_FALSE(scratch.empty());
    EXPECT_TRUE(wxFileExists(scratch));
    double furthest = 0;
    // The wait also ends on Unavailable, so it stops early when no output can be made, and the
    // assertions then print the view's message. The cursor's furthest point is sampled on each
    // pass.
    bool ended = waitFor(
        [&] {
            furthest = std::max(furthest, sound()->Wave()->CursorSeconds());
            SoundView::State s = sound()->GetState();
            return s == SoundView::State::Ended || s == SoundView::State::Unavailable;
        },
        15);
    ASSERT_TRUE(ended) << sound()->Message();
    ASSERT_EQ(sound()->GetState(), SoundView::State::Ended) << sound()->Message();
    EXPECT_EQ(sound()->Message(), "Played to the end (0:00.6).");
    // A furthest point above 0.1 s shows that the cursor moved during the 0.6 s of playing.
    EXPECT_GT(furthest, 0.1);

    // Play, pause, play on: Space and the button do the same.
    press(WXK_PAGEDOWN);
    EXPECT_FALSE(wxFileExists(scratch));  // the last view's scratch file went with it
    ASSERT_NE(sound(), nullptr);
    EXPECT_EQ(sound()->Info().frames, 160000u);
    press(WXK_SPACE);
    ASSERT_TRUE(waitFor([&] { return sound()->GetState() == SoundView::State::Playing; }, 10)) << sound()->Message();
    // Waiting until the cursor passes 0.05 s ensures there is a position to pause at. Only the
    // message's prefix is checked, because the exact time varies.
    ASSERT_TRUE(waitFor([&] { return sound()->Wave()->CursorSeconds() > 0.05; }, 5));
    press(WXK_SPACE);
    EXPECT_EQ(sound()->GetState(), SoundView::State::Paused);
    EXPECT_TRUE(sound()->Message().StartsWith("Paused at 0:0")) << sound()->Message();
    press(WXK_SPACE);
    EXPECT_EQ(sound()->GetState(), SoundView::State::Playing);
    sound()->Stop();
    EXPECT_EQ(sound()->GetState(), SoundView::State::Stopped);
    EXPECT_EQ(sound()->Message(), "Stopped.");
    // After Stop, the cursor reports a negative time.
    EXPECT_LT(sound()->Wave()->CursorSeconds(), 0);

    // Page Down while it plays stops it and removes its scratch file.
    press(WXK_SPACE);
    ASSERT_TRUE(waitFor([&] { return sound()->GetState() == SoundView::State::Playing; }, 10)) << sound()->Message();
    const wxString playing = sound()->ScratchPath();
    EXPECT_TRUE(wxFileExists(playing));
    press(WXK_PAGEDOWN);
    EXPECT_EQ(view()->Kind(), ContentKind::Text);
    EXPECT_EQ(sound(), nullptr);
    EXPECT_FALSE(wxFileExists(playing));
}

TEST_F(SoundViewTest, WithoutAPlaceForTheScratchFilePlaySaysSoInOneLine)
{
    open(writeArchive("one.vsk", {Entry("BEEP.WAV", Str(Pcm16(1, 8000, Sine(1, 8000, 0.2, 500, 9000))))}));
    quickView("BEEP.WAV");
    // The old value is copied at once, because a later setenv may overwrite the storage that
    // getenv returned.
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    // A folder in which not even root creates files.
    setenv("TMPDIR", "/proc", 1);
    // TMPDIR is put back straight after the one call that needs it, before any assertion, so later
    // tests see the old value.
    sound()->PlayPause();
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // The failure is reported through the state and a single message, and the view stays usable.
    EXPECT_EQ(sound()->GetState(), SoundView::State::Unavailable);
    EXPECT_EQ(sound()->Message(), "Sound output is unavailable: the scratch file cannot be written.");
    // The waveform and details stay.
    EXPECT_EQ(sound()->Wave()->Shown().channels, 1u);
    EXPECT_FALSE(sound()->Details().empty());
}
