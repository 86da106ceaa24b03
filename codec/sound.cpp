// SPDX-License-Identifier: GPL-2.0-or-later
// Sounds by content: RIFF/WAVE (PCM, IMA and MS ADPCM) and MP3 decoded to 16-bit samples, and their waveform.
#include "codec/sound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include <mpg123.h>

#include "format/vskformat.h"

namespace {

// LoadU16's value read as a signed two's-complement 16-bit number, used for the signed fields and
// samples of WAVE data.
int16_t LeS16(const unsigned char* p) { return int16_t(LoadU16(p)); }


// Length in bytes of the MPEG audio frame whose header starts at p; 0 when p holds no
// valid header (free-format frames are not recognised).
size_t MpegFrameLength(const unsigned char* p)
{
    // An MPEG audio header begins with eleven set bits: all of the first byte and the top three
    // bits of the second.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return 0;
    unsigned version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    unsigned layer = (p[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    unsigned rateIndex = p[2] >> 4, srIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    // Each of these fields holds a value that marks no decodable frame: the reserved version, the
    // reserved layer, the free-format bitrate index 0, the bad index 15 and the reserved
    // sample-rate index 3.
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return 0;
    static const unsigned short kRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // 2, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // 2, II and III
    };
    static const unsigned kSampleRates[3] = {44100, 48000, 32000};
    bool v1 = version == 3;
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them. For example, index 0 gives 44100,
    // 22050 or 11025 Hz.
    unsigned sampleRate = kSampleRates[srIndex] >> (v1 ? 0 : version == 2 ? 1 : 2);
    // For MPEG-1, layer codes 3, 2 and 1 pick rows 0, 1 and 2. For MPEG-2 and 2.5, Layer I (code
    // 3) uses row 3, and Layers II and III share row 4.
    unsigned table = v1 ? 3 - layer : (layer == 3 ? 3 : 4);
    unsigned long bitrate = kRates[table][rateIndex] * 1000ul;
    if (layer == 3)
        return (12 * bitrate / sampleRate + padding) * 4;
    // Worked example: MPEG-1 Layer III at 128 kbit/s and 44100 Hz with no padding gives 144 *
    // 128000 / 44100 = 417 bytes. MPEG-2 and 2.5 Layer III frames hold half as many samples, hence
    // 72.
    unsigned factor = (layer == 1 && !v1) ? 72 : 144;
    return factor * bitrate / sampleRate + padding;
}

// ID3v2: "ID3", a version below 0xFF and a four-byte size of seven bits each.
bool IsId3Tag(const unsigned char* p, size_t size)
{
    // The version bytes may not be 0xFF, and each size byte must have its top bit clear, because
    // only seven bits of each carry the size.
    return size >= 10 && std::memcmp(p, "ID3", 3) == 0 && p[3] != 0xFF && p[4] != 0xFF &&
           !((p[6] | p[7] | p[8] | p[9]) & 0x80);
}

// This table gives the change to the step index for each 4-bit code. The sign bit (8) does not
// affect it, so both halves are the same.
const int kImaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
const int kImaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Builds the wording "1 channel" or "N channels" for the user-facing reasons.
std::string Channels(unsigned n) { return std::to_string(n) + (n == 1 ? " channel" : " channels"); }

int16_t Clamp16(int v) { return int16_t(std::min(32767, std::max(-32768, v))); }

// The running decoder of one IMA ADPCM channel. Each block header sets the predictor and the
// index, and every nibble then moves both of them.
struct ImaState {
    int predictor;
    int index;
    int16_t next(unsigned nibble)
    {
        // The difference is built from the step in eighths: step/8, plus step for bit 4, step/2
        // for bit 2 and step/4 for bit 1. For example, step 7 and nibble 5 give 0 + 7 + 1 = 8.
        int step = kImaStepTable[index];
        int diff = step >> 3;
        if (nibble & 4)
            diff += step;
        if (nibble & 2)
            diff += step >> 1;
        if (nibble & 1)
            diff += step >> 2;
        // Bit 8 makes the difference negative. The predictor is clamped so a long run of large
        // codes cannot leave the 16-bit range.
        predictor = Clamp16(nibble & 8 ? predictor - diff : predictor + diff);
        // The index stays within 0..88, the 89 entries of kImaStepTable.
        index = std::min(88, std::max(0, index + kImaIndexTable[nibble]));
        return int16_t(predictor);
    }
};

// Appends interleaved samples to a byte vector as little-endian 16-bit values, and counts the
// whole frames written so far.
class SampleOut {
public:
    SampleOut(std::vector<unsigned char>& o, unsigned ch) : out(o), channels(ch) {}
    void put(int16_t v)
    {
        out.push_back(static_cast<unsigned char>(uint16_t(v) & 0xFF));
        out.push_back(static_cast<unsigned char>(uint16_t(v) >> 8));
    }
    // The number of whole frames is the byte count divided by 2 bytes a sample and by the channel
    // count.
    uint64_t frames() const { return out.size() / 2 / channels; }

private:
    std::vector<unsigned char>& out;
    unsigned channels;
};

// IMA ADPCM blocks: per channel a 4-byte header (first sample, step index), then groups of
// four bytes per channel in turn, eight samples each, low nibble first.
void DecodeIma(const WaveLayout& w, const unsigned char* data, std::vector<unsigned char>& out, uint64_t maxFrames)
{
    const unsigned ch = w.channels;
    const size_t headerBytes = 4 * ch;
    // Each block has the header sample plus two per data byte per channel. For example, a 256-byte
    // mono block gives (256 - 4) * 2 + 1 = 505 frames.
    const size_t perBlock = (w.blockAlign - headerBytes) * 2 / ch + 1;
    // The reservation is capped by maxFrames, so a large dataSize cannot make it reserve more than
    // the output will hold.
    out.reserve(std::min<uint64_t>(maxFrames, (w.dataSize / w.blockAlign + 1) * perBlock) * ch * 2);
    std::vector<int16_t> block(perBlock * ch);
    SampleOut put(out, ch);
    // A tail shorter than one block header is dropped. Decoding also stops once maxFrames frames
    // have been written.
    for (size_t at = 0; at + headerBytes <= w.dataSize && put.frames() < maxFrames; at += w.blockAlign) {
        const unsigned char* b = data + at;
        const size_t length = std::min<size_t>(w.blockAlign, w.dataSize - at);
        ImaState state[8];
        for (unsigned c = 0; c < ch; ++c) {
            state[c].predictor = LeS16(b + 4 * c);
            // The step index byte is clamped to 88, since a damaged byte could be up to 255 and
            // would index past the step table.
            state[c].index = std::min(88, int(b[4 * c + 2]));
            block[c] = int16_t(state[c].predictor);
        }
        // Whole groups only: a block cut short keeps the samples it holds completely.
        const size_t groups = (length - headerBytes) / (4 * ch);
        for (size_t g = 0; g < groups; ++g)
            for (unsigned c = 0; c < ch; ++c) {
                const unsigned char* q = b + headerBytes + (g * ch + c) * 4;
                for (unsigned i = 0; i < 8; ++i) {
                    unsigned nibble = (q[i / 2] >> ((i & 1) * 4)) & 0x0F;
                    // Group g of channel c fills frames 1 + 8g through 8 + 8g, since frame 0 is
                    // the header sample. Samples are stored interleaved, so row order is frame
                    // then channel.
                    block[(1 + g * 8 + i) * ch + c] = state[c].next(nibble);
                }
            }
        // Only as many frames as maxFrames still allows are copied out, so the last block may be
        // cut partway.
        const size_t frames = std::min<uint64_t>(1 + groups * 8, maxFrames - put.frames());
        for (size_t i = 0; i < frames * ch; ++i)
            put.put(block[i]);
    }
}

const int kMsAdaptTable[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// MS ADPCM blocks: per channel a predictor number, then per channel the delta, the second
// and the first sample; then nibbles high first, the channels in turn.
bool DecodeMsAdpcm(const WaveLayout& w, const unsigned char* data, std::vector<unsigned char>& out,
                   uint64_t maxFrames, std::string& reason)
{
    const unsigned ch = w.channels;
    const size_t headerBytes = 7 * ch;
    const size_t numCoef = w.coefficients.size() / 2;
    out.reserve(std::min<uint64_t>(maxFrames, (w.dataSize / w.blockAlign + 1) * w.samplesPerBlock) * ch * 2);
    SampleOut put(out, ch);
    // Blocks are walked at blockAlign steps. A tail too short for the 7-byte-per-channel header is
    // dropped.
    for (size_t at = 0; at + headerBytes <= w.dataSize && put.frames() < maxFrames; at += w.blockAlign) {
        const unsigned char* b = data + at;
        const size_t length = std::min<size_t>(w.blockAlign, w.dataSize - at);
        int c1[8], c2[8], delta[8], s1[8], s2[8];
        for (unsigned c = 0; c < ch; ++c) {
            unsigned p = b[c];
            // The predictor byte must name a pair in the coefficient table. With the seven
            // standard pairs, any value from 7 up stops decoding here.
            if (p >= numCoef) {
                reason = "an MS ADPCM block names predictor " + std::to_string(p) + " of " + std::to_string(numCoef);
                // What was decoded before the bad block is kept, and the caller shows the reason
                // as a warning. Only a bad first block makes the sound fail.
                return put.frames() > 0;
            }
            c1[c] = w.coefficients[2 * p];
            c2[c] = w.coefficients[2 * p + 1];
            // The header is laid out per field, not per channel: every channel's predictor byte
            // comes first, then every delta, then every newer sample, then every older sample.
            delta[c] = LeS16(b + ch + 2 * c);
            s1[c] = LeS16(b + 3 * ch + 2 * c);
            s2[c] = LeS16(b + 5 * ch + 2 * c);
        }
        uint64_t frames = 0;
        auto emitFrame = [&](const int* s) {
            for (unsigned c = 0; c < ch; ++c)
                put.put(int16_t(s[c]));
            ++frames;
        };
        // samplesPerBlock counts the two header samples. ReadWaveLayout has already capped it at
        // what a full block can hold.
        const uint64_t blockFrames = std::min<uint64_t>(w.samplesPerBlock, maxFrames - put.frames());
        if (blockFrames >= 1)
            emitFrame(s2);
        if (blockFrames >= 2)
            emitFrame(s1);
        unsigned c = 0;
        int frame[8];
        for (size_t i = headerBytes; i < length && frames < blockFrames; ++i) {
            for (int shift = 4; shift >= 0; shift -= 4) {
                unsigned nibble = (b[i] >> shift) & 0x0F;
                int signedNibble = nibble & 8 ? int(nibble) - 16 : int(nibble);
                // Each new sample is predicted from the two previous ones, with coefficients
                // scaled by 256, and the nibble, taken as signed -8..7, is added in units of
                // delta.
                int predictor = (s1[c] * c1[c] + s2[c] * c2[c]) / 256 + signedNibble * delta[c];
                s2[c] = s1[c];
                s1[c] = Clamp16(predictor);
                frame[c] = s1[c];
                // The step then adapts to the size of the nibble, and it never goes below 16, so
                // it cannot fall to zero.
                delta[c] = std::max(16, kMsAdaptTable[nibble] * delta[c] / 256);
                // Nibbles take the channels in turn, so a frame is complete and emitted only after
                // each channel has had one.
                if (++c == ch) {
                    c = 0;
                    if (frames < blockFrames)
                        emitFrame(frame);
                }
            }
        }
    }
    return true;
}

bool DecodeWave(const unsigned char* data, size_t size, DecodedSound& out, std::string& reason)
{
    WaveLayout w;
    if (!ReadWaveLayout(data, size, w, reason))
        return false;
    SoundInfo& info = out.info;
    info.kind = SoundKind::Wave;
    info.format = w.format;
    info.channels = w.channels;
    info.sampleRate = w.sampleRate;
    info.bits = w.bits;
    const unsigned char* samples = data + w.dataOffset;
    uint64_t maxFrames = kMaxSoundFrames;
    if (w.format == kWavePcm) {
        info.codec = "PCM";
        // Whole frames only: a trailing partial frame in the data chunk is ignored.
        const uint64_t held = w.dataSize / w.blockAlign;
        const uint64_t frames = std::min(held, maxFrames);
        if (frames < held)
            out.warning = "only the first " + std::to_string(frames) + " sample frames are shown";
        info.frames = frames;
        if (w.bits == 16) {
            // 16-bit PCM is already in the output layout, so it is not copied, and out.pcm points
            // into the caller's bytes.
            out.pcm = samples;
        } else {
            out.own.resize(frames * w.channels * 2);
            for (uint64_t i = 0; i < frames * w.channels; ++i)
                StoreU16(&out.own[2 * i], uint16_t((int(samples[i]) - 128) * 256));
            out.pcm = out.own.data();
        }
    } else {
        if (w.format == kWaveImaAdpcm) {
            info.codec = "IMA ADPCM";
            DecodeIma(w, samples, out.own, maxFrames);
        } else {
            info.codec = "MS ADPCM";
            std::string damage;
            if (!DecodeMsAdpcm(w, samples, out.own, maxFrames, damage)) {
                reason = damage;
                return false;
            }
            if (!damage.empty())
                out.warning = damage + ": the sound stops there";
        }
        // The frame count comes from what the decoder actually produced, not from the header's
        // claims.
        info.frames = out.own.size() / 2 / w.channels;
        out.pcm = out.own.data();
    }
    // The chunk header claims more bytes than the entry holds. This warning is put ahead of any
    // earlier one, joined with a semicolon.
    if (w.claimedDataSize > w.dataSize) {
        std::string cut = "the data chunk claims " + std::to_string(w.claimedDataSize) + " bytes but the entry holds " +
                          std::to_string(w.dataSize) + ": the sound is cut short";
        out.warning = out.warning.empty() ? cut : cut + "; " + out.warning;
    }
    // Zero frames is a failure. The reason depends on whether the chunk claimed bytes that did not
    // make up a single whole frame, or claimed none at all.
    if (info.frames == 0) {
        reason = w.claimedDataSize > 0 ? "the data chunk claims " + std::to_string(w.claimedDataSize) +
                                             " bytes but the entry holds no whole sample of them"
                                       : "the sound holds no samples";
        return false;
    }
    return true;
}

// The whole entry is fed to mpg123 at once, and frames are decoded until it is used up. The output
// is 16-bit signed, collected in out.own, and then made little-endian.
bool DecodeMp3(const unsigned char* data, size_t size, DecodedSound& out, std::string& reason)
{
#if MPG123_API_VERSION < 46
    // Older mpg123 interfaces need mpg123_init before any handle is made.
    mpg123_init();
#endif
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) {
        reason = "the MP3 decoder cannot be started";
        return false;
    }
    // The Closer deletes the handle on every return below, including the early failures.
    struct Closer {
        mpg123_handle* h;
        ~Closer() { mpg123_delete(h); }
    } closer{handle};
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Signed 16-bit output at whatever rate and channel count the stream has.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    // Every rate the library supports is allowed for mono and stereo, but only as signed 16-bit.
    // This way the stream's own rate and channels are kept while the encoding is forced.
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(handle) != MPG123_OK || mpg123_feed(handle, data, size) != MPG123_OK) {
        reason = "the MP3 decoder cannot read the entry";
        return false;
    }
    SoundInfo& info = out.info;
    info.kind = SoundKind::Mp3;
    long rate = 0;
    int channels = 0, encoding = 0;
    uint64_t damaged = 0;
    for (;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        // The frame number is not used. The audio pointer belongs to the decoder and stays valid
        // only until the next call, so its bytes are copied at once.
        int result = mpg123_decode_frame(handle, &number, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0;
            mpg123_getformat(handle, &r, &c, &encoding);
            // A stream that changes its rate or channels midway is shown up to the change.
            if (channels && (r != rate || c != channels))
                break;
            rate = r;
            channels = c;
            mpg123_frameinfo frame;
            if (mpg123_info(handle, &frame) == MPG123_OK) {
                static const char* kVersions[] = {"MPEG-1", "MPEG-2", "MPEG-2.5"};
                static const char* kLayers[] = {"", "Layer I", "Layer II", "Layer III"};
                // The version and layer values are clamped so they always index inside the two
                // name tables.
                info.codec = std::string(kVersions[std::min(2, int(frame.version))]) + " " +
                             kLayers[std::min(3, std::max(0, frame.layer))];
                info.bitrate = unsigned(frame.bitrate);
            }
            continue;
        }
        if (result == MPG123_OK) {
            // Audio that arrives before any format has been announced is dropped, because its
            // channel count is unknown.
            if (bytes && channels) {
                out.own.insert(out.own.end(), audio, audio + bytes);
                // At kMaxSoundFrames the samples are trimmed to exactly that many whole frames,
                // and decoding stops.
                if (out.own.size() / 2 / unsigned(channels) >= kMaxSoundFrames) {
                    out.own.resize(kMaxSoundFrames * 2 * unsigned(channels));
                    out.warning = "only the first " + std::to_string(kMaxSoundFrames) + " sample frames are shown";
                    break;
                }
            }
            continue;
        }
        // In feed mode with all bytes given, NEED_MORE means the input is exhausted, so it ends
        // decoding just as DONE does.
        if (result == MPG123_NEED_MORE || result == MPG123_DONE)
            break;
        // A damaged frame: the decoder resynchronises on the next one, if any.
        if (++damaged > 64 || out.own.empty())
            break;
    }
    // Failure happens only when nothing could be decoded. Partial results with skipped frames
    // still succeed, with a warning.
    if (!channels || out.own.empty()) {
        reason = "no MPEG audio frame in it can be decoded";
        return false;
    }
    if (damaged)
        out.warning = std::to_string(damaged) + " damaged frames were skipped";
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // mpg123 writes samples in host order, and DecodedSound holds little-endian ones, so each pair
    // of bytes is swapped on big-endian hosts.
    for (size_t i = 0; i + 1 < out.own.size(); i += 2)
        std::swap(out.own[i], out.own[i + 1]);
#endif
    info.sampleRate = unsigned(rate);
    info.channels = unsigned(channels);
    info.frames = out.own.size() / 2 / info.channels;
    out.pcm = out.own.data();
    return true;
}

} // namespace

// Sniffs the kind from the data alone. WAVE is checked first, then an ID3v2 tag, then MPEG frame
// headers.
SoundKind SniffSound(const unsigned char* data, size_t size)
{
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
        return SoundKind::Wave;
    if (IsId3Tag(data, size))
        return SoundKind::Mp3;
    if (size < 4)
        return SoundKind::None;
    size_t first = MpegFrameLength(data);
    if (!first)
        return SoundKind::None;
    // If the data ends inside or exactly at the end of the first frame, the one header is enough.
    // If fewer than 4 bytes follow the frame, nothing can confirm a second header. For example,
    // size 10 with first 8 gives None.
    if (first + 4 > size)
        return first >= size ? SoundKind::Mp3 : SoundKind::None;
    // A second valid header right after the first guards against a chance 0xFF byte pair.
    return MpegFrameLength(data + first) ? SoundKind::Mp3 : SoundKind::None;
}

bool ReadWaveLayout(const unsigned char* data, size_t size, WaveLayout& w, std::string& reason)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        reason = "it is not a RIFF/WAVE file";
        return false;
    }
    // The RIFF size is often wrong in the wild, so the chunks are read up to the entry's end.
    bool haveFormat = false, haveData = false;
    size_t at = 12;
    // Chunks are scanned until both are found. Only the first "fmt " and the first "data" chunk
    // count, and later ones are skipped.
    while (at + 8 <= size && !(haveFormat && haveData)) {
        const unsigned char* id = data + at;
        const uint64_t length = LoadU32(data + at + 4);
        const size_t body = at + 8;
        // A chunk's length is cut to the bytes actually present, so held never reaches past size.
        const size_t held = size_t(std::min<uint64_t>(length, size - body));
        if (std::memcmp(id, "fmt ", 4) == 0 && !haveFormat) {
            if (held < 16) {
                reason = "the WAVE format chunk is cut short";
                return false;
            }
            const unsigned char* f = data + body;
            w.format = LoadU16(f);
            w.channels = LoadU16(f + 2);
            w.sampleRate = LoadU32(f + 4);
            w.blockAlign = LoadU16(f + 12);
            w.bits = LoadU16(f + 14);
            // The ADPCM fields past the 16 basic bytes are read only when the chunk holds them.
            if (w.format == kWaveMsAdpcm || w.format == kWaveImaAdpcm) {
                if (held >= 20)
                    w.samplesPerBlock = LoadU16(f + 18);
                if (w.format == kWaveMsAdpcm) {
                    // Without its own table a file uses the seven standard predictors.
                    static const int16_t kStandard[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
                    unsigned count = held >= 22 ? LoadU16(f + 20) : 0;
                    // A file's own coefficient table is used only when its count is nonzero and
                    // every pair is present. Otherwise the standard table applies.
                    if (count && held >= 22 + size_t(count) * 4) {
                        for (unsigned i = 0; i < count * 2; ++i)
                            w.coefficients.push_back(LeS16(f + 22 + 2 * i));
                    } else {
                        w.coefficients.assign(kStandard, kStandard + 14);
                    }
                }
            }
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0 && !haveData) {
            w.dataOffset = body;
            w.dataSize = held;
            w.claimedDataSize = length;
            haveData = true;
        }
        // A chunk that claims to run past the end of the entry cannot be followed by another, so
        // the scan ends.
        if (length > size - body)
            break;
        // RIFF pads chunks of odd length with one byte, so the next chunk starts at an even
        // offset.
        at = body + size_t(length) + (length & 1);
    }
    if (!haveFormat) {
        reason = "the WAVE file has no format chunk";
        return false;
    }
    if (!haveData) {
        reason = "the WAVE file has no data chunk";
        return false;
    }
    // The limit of 8 matches the fixed 8-slot channel arrays of the ADPCM decoders and the
    // waveform code.
    if (w.channels == 0 || w.channels > 8) {
        reason = "the WAVE file states " + Channels(w.channels);
        return false;
    }
    if (w.sampleRate == 0 || w.sampleRate > 768000) {
        reason = "the WAVE file states a sample rate of " + std::to_string(w.sampleRate) + " Hz";
        return false;
    }
    switch (w.format) {
    case kWavePcm:
        if (w.bits != 8 && w.bits != 16) {
            reason = std::to_string(w.bits) + "-bit PCM is not supported";
            return false;
        }
        // The block size follows from the sample size; a wrong one in the header is ignored.
        w.blockAlign = w.channels * w.bits / 8;
        return true;
    case kWaveImaAdpcm:
        // The data part of a block must be a whole number of 4-byte groups per channel. For
        // example, a stereo block of 8 + 16k bytes passes.
        if (w.bits != 4 || w.blockAlign <= 4 * w.channels || (w.blockAlign - 4 * w.channels) % (4 * w.channels)) {
            reason = "the IMA ADPCM header states blocks of " + std::to_string(w.blockAlign) + " bytes for " +
                     Channels(w.channels);
            return false;
        }
        return true;
    case kWaveMsAdpcm: {
        const unsigned header = 7 * w.channels;
        if (w.bits != 4 || w.blockAlign <= header) {
            reason = "the MS ADPCM header states blocks of " + std::to_string(w.blockAlign) + " bytes for " +
                     Channels(w.channels);
            return false;
        }
        // A block can hold the two header samples plus two per data byte per channel. For example,
        // a 256-byte mono block gives 249 * 2 + 2 = 500. A missing or too large samplesPerBlock is
        // replaced by this value.
        const unsigned fits = (w.blockAlign - header) * 2 / w.channels + 2;
        if (w.samplesPerBlock == 0 || w.samplesPerBlock > fits)
            w.samplesPerBlock = fits;
        return true;
    }
    default: {
        char tag[8];
        std::snprintf(tag, sizeof tag, "0x%04X", w.format);
        reason = std::string("the WAVE format ") + tag + " is not supported";
        return false;
    }
    }
}

bool DecodeSound(const unsigned char* data, size_t size, DecodedSound& out, std::string& reason)
{
    // Resetting out first keeps no samples, pointer or warning from an earlier decode.
    out = DecodedSound();
    switch (SniffSound(data, size)) {
    case SoundKind::Wave:
        return DecodeWave(data, size, out, reason);
    case SoundKind::Mp3:
        return DecodeMp3(data, size, out, reason);
    case SoundKind::None:
        break;
    }
    reason = "it holds neither a RIFF/WAVE file nor an MP3 stream";
    return false;
}

namespace {

// Reads one little-endian sample from a position that may be unaligned. On little-endian hosts it
// is a plain copy, and elsewhere it uses LeS16.
inline int16_t Sample(const unsigned char* p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
#else
    return LeS16(p);
#endif
}

// One channel count fixed at compile time lets the compiler keep the running extremes in
// registers: the common mono and stereo cases scan a ten-minute sound in a few tens of ms.
template <unsigned Fixed>
void Extremes(const unsigned char* pcm, uint64_t from, uint64_t to, unsigned channels, int16_t* low, int16_t* high)
{
    // Fixed 0 means the channel count is known only at run time. ComputeWaveform keeps it at 8 or
    // fewer, within the arrays.
    const unsigned ch = Fixed ? Fixed : channels;
    int lo[8], hi[8];
    for (unsigned c = 0; c < ch; ++c) {
        lo[c] = std::numeric_limits<int16_t>::max();
        hi[c] = std::numeric_limits<int16_t>::min();
    }
    // Samples are interleaved, so frame `from` starts at from * channels * 2 bytes.
    const unsigned char* p = pcm + from * ch * 2;
    for (uint64_t f = from; f < to; ++f)
        for (unsigned c = 0; c < ch; ++c, p += 2) {
            int v = Sample(p);
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    for (unsigned c = 0; c < ch; ++c) {
        low[c] = int16_t(lo[c]);
        high[c] = int16_t(hi[c]);
    }
}

} // namespace

Waveform ComputeWaveform(const unsigned char* pcm, uint64_t frames, unsigned channels, unsigned columns)
{
    Waveform w;
    // Any of these inputs yields an empty Waveform with zero channels and columns.
    if (!pcm || frames == 0 || channels == 0 || channels > 8 || columns == 0)
        return w;
    w.channels = channels;
    w.columns = columns;
    w.low.assign(size_t(channels) * columns, 0);
    w.high.assign(size_t(channels) * columns, 0);
    for (unsigned col = 0; col < columns; ++col) {
        // Worked example: 10 frames over 4 columns gives [0,2), [2,5), [5,7) and [7,10).
        uint64_t from = frames * col / columns, to = frames * (col + 1) / columns;
        // When there are fewer frames than columns, an empty slice is widened to one frame. For
        // example, 2 frames over 4 columns gives [0,1), [0,1), [1,2) and [1,2).
        if (to <= from)
            to = std::min(frames, from + 1);
        int16_t low[8], high[8];
        if (channels == 1)
            Extremes<1>(pcm, from, to, 1, low, high);
        else if (channels == 2)
            Extremes<2>(pcm, from, to, 2, low, high);
        else
            Extremes<0>(pcm, from, to, channels, low, high);
        for (unsigned c = 0; c < channels; ++c) {
            w.low[size_t(c) * columns + col] = low[c];
            w.high[size_t(c) * columns + col] = high[c];
        }
    }
    return w;
}

std::vector<unsigned char> PcmWaveHeader(uint64_t frames, unsigned channels, unsigned sampleRate)
{
    // The data size is capped so that it and the RIFF size, which adds 36, both fit in 32 bits.
    const uint64_t bytes = std::min<uint64_t>(frames * channels * 2, 0xFFFFFFFFull - 36);
    std::vector<unsigned char> h(44);
    std::memcpy(&h[0], "RIFF", 4);
    StoreU32(&h[4], uint32_t(36 + bytes));
    std::memcpy(&h[8], "WAVEfmt ", 8);
    StoreU32(&h[16], 16);
    StoreU16(&h[20], uint16_t(kWavePcm));
    StoreU16(&h[22], uint16_t(channels));
    StoreU32(&h[24], sampleRate);
    // The byte rate and the block size follow from 2 bytes a sample per channel.
    StoreU32(&h[28], sampleRate * channels * 2);
    StoreU16(&h[32], uint16_t(channels * 2));
    StoreU16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    StoreU32(&h[40], uint32_t(bytes));
    return h;
}
