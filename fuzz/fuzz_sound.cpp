// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes as a sound: the WAVE header reader, the PCM and ADPCM decoders and the waveform.
// Each input is read as it is and, when it does not start as a RIFF/WAVE file, also behind
// a RIFF/WAVE header, so that mutations land on the chunks rather than on the signature.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/sound.h"

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_sound: %s\n", what);
        std::abort();
    }
}

void decode(const unsigned char* data, size_t size)
{
    WaveLayout layout;
    std::string reason;
    if (ReadWaveLayout(data, size, layout, reason)) {
        check(layout.dataOffset + layout.dataSize <= size, "data chunk outside the bytes");
        check(layout.channels >= 1 && layout.channels <= 8, "channel count let through");
    } else {
        check(!reason.empty(), "layout refused without a reason");
    }
    DecodedSound sound;
    reason.clear();
    if (!DecodeSound(data, size, sound, reason)) {
        check(!reason.empty(), "sound refused without a reason");
        return;
    }
    const SoundInfo& info = sound.info;
    check(info.frames > 0 && info.frames <= kMaxSoundFrames, "frame count out of range");
    check(info.channels >= 1 && info.channels <= 8, "channel count out of range");
    check(sound.pcm != nullptr, "no samples");
    // Every sample is read, so a pointer past the samples shows under the sanitizer.
    for (unsigned columns : {1u, 7u, 640u}) {
        Waveform w = ComputeWaveform(sound.pcm, info.frames, info.channels, columns);
        check(w.columns == columns && w.channels == info.channels, "waveform of the wrong shape");
        for (size_t i = 0; i < w.low.size(); ++i)
            check(w.low[i] <= w.high[i], "column minimum above its maximum");
    }
    check(PcmWaveHeader(info.frames, info.channels, info.sampleRate).size() == 44, "header size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SoundKind kind = SniffSound(data, size);
    // MP3 streams go to libmpg123, which is not this program's code: only WAVE is decoded.
    if (kind == SoundKind::Wave) {
        decode(data, size);
        return 0;
    }
    std::vector<unsigned char> wrapped = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    wrapped.insert(wrapped.end(), data, data + size);
    decode(wrapped.data(), wrapped.size());
    return 0;
}
