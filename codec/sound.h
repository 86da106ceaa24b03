// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CODEC_SOUND_H
#define VEZ_CODEC_SOUND_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a run of bytes holds, judged by its content alone.
enum class SoundKind { None, Wave, Mp3 };

// WAVE format tags this decoder reads.
const unsigned kWavePcm = 0x0001;
const unsigned kWaveMsAdpcm = 0x0002;
const unsigned kWaveImaAdpcm = 0x0011;

// The most sample frames decoded of one sound (about 25 minutes of 44.1 kHz): a longer
// sound is shown and played up to there.
const uint64_t kMaxSoundFrames = 64ull << 20;

// A RIFF/WAVE file ("RIFF", size, "WAVE"), an ID3v2 tag, or two MPEG audio frame headers
// in a row at the start (one when the bytes end after the first frame).
SoundKind SniffSound(const unsigned char* data, size_t size);

struct SoundInfo {
    SoundKind kind = SoundKind::None;
    unsigned format = 0;      // the WAVE format tag; 0 for MP3
    unsigned sampleRate = 0;  // frames per second
    unsigned channels = 0;
    unsigned bits = 0;        // bits per stored sample (4 for ADPCM); 0 for MP3
    unsigned bitrate = 0;     // MP3 only: kbit/s of the first frame
    uint64_t frames = 0;      // sample frames decoded
    std::string codec;        // "PCM", "IMA ADPCM", "MS ADPCM", "MPEG-1 Layer III"

    double Seconds() const { return sampleRate ? double(frames) / sampleRate : 0.0; }
};

// A sound as 16-bit signed little-endian samples, channels interleaved.
struct DecodedSound {
    SoundInfo info;
    // Where the samples are: inside the bytes given to DecodeSound (16-bit PCM is read in
    // place, so those bytes must outlive this) or in `own`.
    const unsigned char* pcm = nullptr;
    std::vector<unsigned char> own;
    // Set when something was shown anyway: a data chunk cut short, a sound cut at
    // kMaxSoundFrames, damaged frames skipped.
    std::string warning;
};

// Reads the whole sound. False with a reason ("the WAVE format 0x0055 is not supported")
// when there is nothing to show.
bool DecodeSound(const unsigned char* data, size_t size, DecodedSound& out, std::string& reason);

// Just the WAVE part of DecodeSound: the header's fields and the sample data's place.
struct WaveLayout {
    unsigned format = 0, channels = 0, sampleRate = 0, bits = 0, blockAlign = 0;
    unsigned samplesPerBlock = 0;                  // ADPCM
    std::vector<int16_t> coefficients;             // MS ADPCM: pairs
    size_t dataOffset = 0, dataSize = 0;           // what the entry holds of the data chunk
    uint64_t claimedDataSize = 0;                  // what the chunk header says
};
bool ReadWaveLayout(const unsigned char* data, size_t size, WaveLayout& layout, std::string& reason);

// Minimum and maximum of each channel over `columns` equal slices of the sound: column c
// covers frames [c * frames / columns, (c + 1) * frames / columns), and at least one frame
// while there are any. Values are indexed [channel * columns + column].
struct Waveform {
    unsigned channels = 0, columns = 0;
    std::vector<int16_t> low, high;
};
Waveform ComputeWaveform(const unsigned char* pcm, uint64_t frames, unsigned channels, unsigned columns);

// The 44-byte header of a canonical 16-bit PCM WAVE file holding `frames` frames, for a
// player that reads files: the decoded samples follow it as they are.
std::vector<unsigned char> PcmWaveHeader(uint64_t frames, unsigned channels, unsigned sampleRate);

#endif
