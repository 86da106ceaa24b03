// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_SUPPORT_SOUNDFILES_H
#define VEZ_TESTS_SUPPORT_SOUNDFILES_H

// RIFF/WAVE files made in memory for tests, benchmarks and fuzz seeds, and MP3 files made
// with the `lame` encoder.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace soundfiles {

using Octets = std::vector<unsigned char>;

inline void Put16(Octets& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void Put32(Octets& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutTag(Octets& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

struct WaveFile {
    unsigned format = 1, channels = 1, rate = 8000, bits = 16, blockAlign = 0;
    Octets fmtExtra;         // bytes after the 16 common ones of the format chunk
    Octets data;             // the data chunk's body
    int64_t dataSizeField = -1;  // what the data chunk's header claims; -1: data.size()
};

inline Octets Wave(const WaveFile& s)
{
    Octets body;
    PutTag(body, "WAVE");
    PutTag(body, "fmt ");
    Put32(body, uint32_t(16 + s.fmtExtra.size()));
    Put16(body, s.format);
    Put16(body, s.channels);
    Put32(body, s.rate);
    unsigned align = s.blockAlign ? s.blockAlign : s.channels * s.bits / 8;
    Put32(body, s.rate * align);
    Put16(body, align);
    Put16(body, s.bits);
    body.insert(body.end(), s.fmtExtra.begin(), s.fmtExtra.end());
    if (s.fmtExtra.size() & 1)
        body.push_back(0);
    PutTag(body, "data");
    Put32(body, s.dataSizeField < 0 ? uint32_t(s.data.size()) : uint32_t(s.dataSizeField));
    body.insert(body.end(), s.data.begin(), s.data.end());
    Octets file;
    PutTag(file, "RIFF");
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// 16-bit PCM from interleaved samples.
inline Octets Pcm16(unsigned channels, unsigned rate, const std::vector<int16_t>& samples)
{
    WaveFile s;
    s.channels = channels;
    s.rate = rate;
    for (int16_t v : samples)
        Put16(s.data, uint16_t(v));
    return Wave(s);
}

// A sine of `hz` at `amplitude` (of 32767) on every channel, the right one at half that.
inline std::vector<int16_t> Sine(unsigned channels, unsigned rate, double seconds, double hz, double amplitude)
{
    size_t frames = size_t(rate * seconds);
    std::vector<int16_t> out(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            out[f * channels + c] =
                int16_t(std::lround(amplitude * (c ? 0.5 : 1.0) * std::sin(2 * M_PI * hz * double(f) / rate)));
    return out;
}

// An MP3 made by lame from a WAV; empty when lame is not installed or fails.
inline Octets LameMp3(const std::string& folder, const Octets& wave, const std::string& options = "")
{
    std::string in = folder + "/lame-in.wav", out = folder + "/lame-out.mp3";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f)
        return {};
    std::fwrite(wave.data(), 1, wave.size(), f);
    std::fclose(f);
    std::string cmd = "lame --quiet " + options + " '" + in + "' '" + out + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return {};
    Octets mp3;
    f = std::fopen(out.c_str(), "rb");
    if (!f)
        return {};
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        mp3.insert(mp3.end(), buf, buf + n);
    std::fclose(f);
    std::remove(in.c_str());
    std::remove(out.c_str());
    return mp3;
}

} // namespace soundfiles

#endif
