// SPDX-License-Identifier: GPL-2.0-or-later
// Sounds recognised by content, decoded to samples, and reduced to a waveform.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/sound.h"
#include "testutil.h"
#include "tests/support/soundfiles.h"

using namespace soundfiles;

namespace {

// Joins each little-endian pair of pcm bytes into one signed sample, for frames × channels
// samples. For example, bytes 0x00 0x80 give -32768.
std::vector<int16_t> Samples(const DecodedSound& s)
{
    std::vector<int16_t> out(size_t(s.info.frames) * s.info.channels);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(s.pcm[2 * i] | s.pcm[2 * i + 1] << 8);
    return out;
}

// The size follows from 144 × 128000 / 44100 = 417.96, truncated to 417. Only the four header
// bytes are set; the rest of the frame stays zero.
Octets Mpeg1Layer3Frame()
{
    // 128 kbit/s, 44.1 kHz, no padding: 417 bytes.
    Octets f(417, 0);
    f[0] = 0xFF;
    f[1] = 0xFB;
    f[2] = 0x90;
    f[3] = 0x64;
    return f;
}

// a is taken by value, so the caller's bytes stay as they were.
Octets Concat(Octets a, const Octets& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// IMA ADPCM's format chunk tail: cbSize 2, samples per block.
Octets ImaExtra(unsigned samplesPerBlock)
{
    Octets b;
    Put16(b, 2);
    Put16(b, samplesPerBlock);
    return b;
}

} // namespace

// An MPEG header is accepted only when a second valid header follows where the first frame ends,
// or when the frame runs exactly to the end of the data. One header followed by noise is not
// enough.
TEST(SoundSniff, JudgesByContentAlone)
{
    const Octets frame = Mpeg1Layer3Frame();
    Octets badRate = frame;
    badRate[2] = 0xF0;  // bitrate index 15
    // A 10-byte ID3 header: the size bytes, 6 to 9, give 10, followed by 10 zero bytes. Setting
    // byte 6 to 0x80 uses a high bit that a seven-bit size byte may not have.
    Octets id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Octets id3BadSize = id3;
    id3BadSize[6] = 0x80;
    Octets frameThenNoise = Concat(frame, Octets{0x12, 0x34, 0x56, 0x78});
    struct Case {
        const char* what;
        Octets bytes;
        SoundKind kind;
    } cases[] = {
        {"RIFF/WAVE", Pcm16(1, 8000, {1, 2, 3}), SoundKind::Wave},
        {"RIFF of another form", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, SoundKind::None},
        {"ID3 tag", id3, SoundKind::Mp3},
        {"ID3 with a size byte over seven bits", id3BadSize, SoundKind::None},
        {"two MPEG frames", Concat(frame, frame), SoundKind::Mp3},
        {"one MPEG frame to the end", frame, SoundKind::Mp3},
        {"an MPEG header followed by no second one", frameThenNoise, SoundKind::None},
        {"an MPEG header with a bad bitrate", Concat(badRate, badRate), SoundKind::None},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, SoundKind::None},
        {"too short", {0xFF, 0xFB}, SoundKind::None},
        {"empty", {}, SoundKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SniffSound(c.bytes.data(), c.bytes.size()), c.kind);
    }
}

// 8-bit samples are unsigned and are widened as (b − 128) × 256. For example, 0x80 gives 0, 0xFF
// gives 32512, 0x00 gives -32768 and 0x81 gives 256.
TEST(SoundDecode, PcmOfEachSampleSizeAndChannelCount)
{
    WaveFile eight;
    eight.channels = 2;
    eight.bits = 8;
    eight.rate = 11025;
    eight.data = {0x80, 0xFF, 0x00, 0x81};  // two stereo frames
    struct Case {
        const char* what;
        Octets file;
        unsigned channels, rate, bits;
        std::vector<int16_t> samples;
    } cases[] = {
        {"16-bit mono", Pcm16(1, 22050, {0, -32768, 32767, 5}), 1, 22050, 16, {0, -32768, 32767, 5}},
        {"16-bit stereo", Pcm16(2, 44100, {1, -1, 300, -300}), 2, 44100, 16, {1, -1, 300, -300}},
        {"8-bit stereo, unsigned", Wave(eight), 2, 11025, 8, {0, 127 * 256, -128 * 256, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedSound s;
        std::string reason;
        ASSERT_TRUE(DecodeSound(c.file.data(), c.file.size(), s, reason)) << reason;
        EXPECT_EQ(s.info.kind, SoundKind::Wave);
        EXPECT_EQ(s.info.codec, "PCM");
        EXPECT_EQ(s.info.channels, c.channels);
        EXPECT_EQ(s.info.sampleRate, c.rate);
        EXPECT_EQ(s.info.bits, c.bits);
        EXPECT_EQ(s.info.frames, c.samples.size() / c.channels);
        EXPECT_EQ(Samples(s), c.samples);
        EXPECT_EQ(s.warning, "");
    }
}

TEST(SoundDecode, ChunksBeforeTheFormatAndOddSizedChunksAreSkipped)
{
    // LIST chunk of odd length (padded), then fmt, then data.
    Octets file = Pcm16(1, 8000, {7, 8, 9});
    Octets list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    file.insert(file.begin() + 12, list.begin(), list.end());
    DecodedSound s;
    std::string reason;
    ASSERT_TRUE(DecodeSound(file.data(), file.size(), s, reason)) << reason;
    EXPECT_EQ(Samples(s), (std::vector<int16_t>{7, 8, 9}));
}

TEST(SoundDecode, ImaAdpcmMonoAndStereoBlocks)
{
    // Mono: first sample 0, step index 0, nibbles 4, C, 7 then zeros (low nibble first).
    WaveFile mono;
    mono.format = kWaveImaAdpcm;
    mono.bits = 4;
    mono.blockAlign = 8;
    mono.fmtExtra = ImaExtra(9);
    mono.data = {0, 0, 0, 0, 0xC4, 0x07, 0, 0};
    // Stereo: left starts at 0 / index 0, right at 1000 / index 10; four bytes of each in turn.
    WaveFile stereo = mono;
    stereo.channels = 2;
    stereo.blockAlign = 16;
    stereo.data = {0, 0, 0, 0, 0xE8, 0x03, 10, 0, 0x04, 0, 0, 0, 0, 0, 0, 0x80};
    // Two mono blocks: the second starts again from its own header.
    WaveFile two = mono;
    two.data.insert(two.data.end(), mono.data.begin(), mono.data.end());
    // With the standard IMA step table, the mono block traces as follows. Nibble 4 at step 7 adds
    // 7+0, giving 7, and moves to index 2 (step 9). Nibble C subtracts 9+1, giving -3, and moves
    // to index 4 (step 11). Nibble 7 adds 11+5+2+1, giving 16, and moves to index 12 (step 23).
    // Each zero nibble then adds step/8 while stepping the index down: +2 each time, giving 18,
    // 20, 22, 24, 26.
    struct Case {
        const char* what;
        WaveFile wave;
        std::vector<int16_t> samples;
    } cases[] = {
        {"mono", mono, {0, 7, -3, 16, 18, 20, 22, 24, 26}},
        {"stereo",
         stereo,
         {0, 1000, 7, 1002, 8, 1004, 9, 1006, 9, 1007, 9, 1008, 9, 1009, 9, 1010, 9, 1009}},
        {"two blocks, each starting afresh", two, {0, 7, -3, 16, 18, 20, 22, 24, 26, 0, 7, -3, 16, 18, 20, 22, 24, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Octets file = Wave(c.wave);
        DecodedSound s;
        std::string reason;
        ASSERT_TRUE(DecodeSound(file.data(), file.size(), s, reason)) << reason;
        EXPECT_EQ(s.info.codec, "IMA ADPCM");
        EXPECT_EQ(s.info.bits, 4u);
        EXPECT_EQ(Samples(s), c.samples);
    }
}

TEST(SoundDecode, MsAdpcmBlockWithStandardPredictors)
{
    // Predictor 1 (512, -256), delta 16, first sample 100, second 50; nibbles 4 then F.
    WaveFile s;
    s.format = kWaveMsAdpcm;
    s.bits = 4;
    s.blockAlign = 8;
    Put16(s.fmtExtra, 4);
    Put16(s.fmtExtra, 4);
    Put16(s.fmtExtra, 0);  // no table of its own: the seven standard ones
    s.data = {1, 16, 0, 100, 0, 50, 0, 0x4F};
    Octets file = Wave(s);
    DecodedSound d;
    std::string reason;
    ASSERT_TRUE(DecodeSound(file.data(), file.size(), d, reason)) << reason;
    EXPECT_EQ(d.info.codec, "MS ADPCM");
    EXPECT_EQ(Samples(d), (std::vector<int16_t>{50, 100, 214, 309}));

    // A block naming a predictor the table lacks, before any sound: a reason, no samples.
    s.data[0] = 9;
    file = Wave(s);
    EXPECT_FALSE(DecodeSound(file.data(), file.size(), d, reason));
    EXPECT_EQ(reason, "an MS ADPCM block names predictor 9 of 7");
}

TEST(SoundDecode, DamagedAndUnsupportedWavesGiveAReason)
{
    // The data chunk says 1000000 bytes but holds 5. The two whole 16-bit samples are kept and the
    // stray fifth byte is dropped.
    WaveFile claimsMore;
    claimsMore.data = {1, 0, 2, 0, 3};  // two whole samples and a stray byte
    claimsMore.dataSizeField = 1000000;
    WaveFile claimsMoreNothingHeld = claimsMore;
    claimsMoreNothingHeld.data = {};
    WaveFile deep;
    deep.bits = 24;
    deep.data = {1, 2, 3};
    WaveFile mp3InWave;
    mp3InWave.format = 0x55;
    mp3InWave.bits = 0;
    mp3InWave.blockAlign = 1;
    mp3InWave.data = {1};
    WaveFile noChannels;
    noChannels.channels = 0;
    noChannels.blockAlign = 2;
    WaveFile badIma;
    badIma.format = kWaveImaAdpcm;
    badIma.bits = 4;
    badIma.blockAlign = 4;
    badIma.data = {0, 0, 0, 0};
    Octets header = Pcm16(1, 8000, {});
    // 36 bytes keep the RIFF header and the fmt chunk but no data chunk. 28 bytes stop partway
    // into the fmt chunk.
    Octets noData(header.begin(), header.begin() + 36);
    Octets cutFormat(header.begin(), header.begin() + 28);

    struct Case {
        const char* what;
        Octets file;
        const char* reason;
    } failures[] = {
        {"data chunk claims more, entry holds none",
         Wave(claimsMoreNothingHeld),
         "the data chunk claims 1000000 bytes but the entry holds no whole sample of them"},
        {"24-bit PCM", Wave(deep), "24-bit PCM is not supported"},
        {"MP3 inside a WAVE", Wave(mp3InWave), "the WAVE format 0x0055 is not supported"},
        {"no channels", Wave(noChannels), "the WAVE file states 0 channels"},
        {"IMA block too small", Wave(badIma), "the IMA ADPCM header states blocks of 4 bytes for 1 channel"},
        {"no data chunk", noData, "the WAVE file has no data chunk"},
        {"format chunk cut", cutFormat, "the WAVE format chunk is cut short"},
        {"RIFF header only", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "the WAVE file has no format chunk"},
        {"neither", {'n', 'o', 'i', 's', 'e'}, "it holds neither a RIFF/WAVE file nor an MP3 stream"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        DecodedSound s;
        std::string reason;
        EXPECT_FALSE(DecodeSound(c.file.data(), c.file.size(), s, reason));
        EXPECT_EQ(reason, c.reason);
    }

    // What the entry holds of a data chunk that claims more is shown, with the reason.
    Octets file = Wave(claimsMore);
    DecodedSound s;
    std::string reason;
    ASSERT_TRUE(DecodeSound(file.data(), file.size(), s, reason)) << reason;
    EXPECT_EQ(Samples(s), (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(s.warning, "the data chunk claims 1000000 bytes but the entry holds 5: the sound is cut short");
}

TEST(SoundDecode, Mp3MadeByLame)
{
    TempDir dir;
    // One second of 440 Hz stereo. The left channel peaks at 20000 and, as the check below
    // expects, the right at about half that.
    Octets wave = Pcm16(2, 44100, Sine(2, 44100, 1.0, 440, 20000));
    Octets mp3 = LameMp3(dir.path(), wave, "-b 128");
    if (mp3.empty())
        GTEST_SKIP() << "lame is not installed";
    ASSERT_EQ(SniffSound(mp3.data(), mp3.size()), SoundKind::Mp3);
    DecodedSound s;
    std::string reason;
    ASSERT_TRUE(DecodeSound(mp3.data(), mp3.size(), s, reason)) << reason;
    EXPECT_EQ(s.info.kind, SoundKind::Mp3);
    EXPECT_EQ(s.info.codec, "MPEG-1 Layer III");
    EXPECT_EQ(s.info.bitrate, 128u);
    EXPECT_EQ(s.info.sampleRate, 44100u);
    EXPECT_EQ(s.info.channels, 2u);
    // The encoder's padding adds at most a few frames of 1152 samples.
    EXPECT_GE(s.info.frames, 44100u);
    EXPECT_LE(s.info.frames, 44100u + 4 * 1152);
    // The sine survives: the left band peaks near 20000, the right near half that.
    Waveform w = ComputeWaveform(s.pcm, s.info.frames, 2, 1);
    EXPECT_NEAR(w.high[0], 20000, 1500);
    EXPECT_NEAR(w.high[1], 10000, 1500);

    // The same stream with its frames' bytes turned to noise after the first header, and
    // noise behind an ID3 tag: a reason or a sound, never a crash.
    Octets noisy = mp3;
    // A fixed seed gives the same noise on every run, so a failure repeats. Starting at byte 4
    // keeps the first frame header intact.
    uint32_t x = 1;
    for (size_t i = 4; i < noisy.size(); ++i) {
        x = x * 1103515245u + 12345u;
        noisy[i] = static_cast<unsigned char>(x >> 24);
    }
    // An ID3 header whose size bytes are all zero, followed directly by the noise.
    Octets tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    tagged.insert(tagged.end(), noisy.begin() + 4, noisy.end());
    for (const Octets& b : {noisy, tagged}) {
        DecodedSound d;
        if (!DecodeSound(b.data(), b.size(), d, reason)) {
            EXPECT_FALSE(reason.empty());
        }
    }
    DecodedSound d;
    // Only the 10-byte tag and 10 bytes of noise are given. No frame can be decoded from them, and
    // that must be the reason reported.
    ASSERT_FALSE(DecodeSound(tagged.data(), 20, d, reason));
    EXPECT_EQ(reason, "no MPEG audio frame in it can be decoded");
}

TEST(Waveform, ExtremesPerColumnAndChannel)
{
    // Stereo: the left rises 0..7, the right falls 0..-7.
    std::vector<int16_t> samples;
    for (int i = 0; i < 8; ++i) {
        samples.push_back(int16_t(i));
        samples.push_back(int16_t(-i));
    }
    Octets file = Pcm16(2, 8000, samples);
    DecodedSound s;
    std::string reason;
    ASSERT_TRUE(DecodeSound(file.data(), file.size(), s, reason));

    struct Case {
        const char* what;
        unsigned columns;
        std::vector<int16_t> low, high;  // left columns, then right
    } cases[] = {
        {"one column", 1, {0, -7}, {7, 0}},
        {"even slices", 4, {0, 2, 4, 6, -1, -3, -5, -7}, {1, 3, 5, 7, 0, -2, -4, -6}},
        {"uneven slices", 3, {0, 2, 5, -1, -4, -7}, {1, 4, 7, 0, -2, -5}},
        {"more columns than frames", 10, {0, 0, 1, 2, 3, 4, 4, 5, 6, 7, 0, 0, -1, -2, -3, -4, -4, -5, -6, -7},
         {0, 0, 1, 2, 3, 4, 4, 5, 6, 7, 0, 0, -1, -2, -3, -4, -4, -5, -6, -7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Waveform w = ComputeWaveform(s.pcm, s.info.frames, 2, c.columns);
        EXPECT_EQ(w.channels, 2u);
        EXPECT_EQ(w.columns, c.columns);
        EXPECT_EQ(w.low, c.low);
        EXPECT_EQ(w.high, c.high);
    }
    // Zero frames give zero columns, however many were asked for.
    EXPECT_EQ(ComputeWaveform(s.pcm, 0, 2, 10).columns, 0u);
}

// PcmWaveHeader(3, 2, 22050) describes 3 stereo frames, that is 6 samples. Adding those samples
// must give the same bytes as Pcm16, exactly.
TEST(Waveform, PcmHeaderForThePlayerReadsBackAsTheSameSound)
{
    std::vector<int16_t> samples = {3, -3, 1000, -1000, 32767, -32768};
    Octets file = PcmWaveHeader(3, 2, 22050);
    for (int16_t v : samples)
        Put16(file, uint16_t(v));
    EXPECT_EQ(file, Pcm16(2, 22050, samples));
}
