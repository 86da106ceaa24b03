// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of the archive fuzz targets into the folder named on the command line.
//   fuzz_seeds DIR            archives, for fuzz_reader
//   fuzz_seeds --icons DIR    icon and cursor files, for fuzz_iconfile
//   fuzz_seeds --decoder DIR  inputs of fuzz_decoder: the same archives behind each
//                             options byte, raw zlib streams (the hand-made ones of the
//                             inflate tests among them), and archives holding those
//                             streams as zlib entries
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/core/deflate_streams.h"
#include "tests/core/icon_fixtures.h"
#include "tests/support/vskwriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The first byte of fuzz_decoder's input: bit 7 a raw zlib stream, bits 0-1 the options.
const unsigned char kRawZlib = 0x80;
const unsigned char kDecompress = 1;

VskEntryPlan entry(const std::string& name, Bytes content, uint32_t code)
{
    VskEntryPlan e;
    e.name = name;
    e.content = std::move(content);
    e.storedCode = code;
    return e;
}

Bytes gameBitmap(uint16_t width, uint16_t height)
{
    return MakeGameBitmap(width, height, [](unsigned r, unsigned x) { return uint16_t(r * 4099 + x * 7); });
}

Bytes text(size_t n)
{
    Bytes t(n);
    for (size_t i = 0; i < n; ++i)
        t[i] = "the quick brown fox "[i % 20];
    return t;
}

std::vector<Bytes> archives()
{
    std::vector<Bytes> out;
    for (uint32_t code : {STORED_CODE_NONE, STORED_CODE_ZLIB, STORED_CODE_LZO}) {
        VskWriter w;
        VskDirectoryPlan d;
        d.entries = {entry("PIC.BMP", gameBitmap(3, 2), code), entry("NOTE.TXT", text(300), code),
                     entry("ODD.BMP", gameBitmap(5, 1), code)};
        w.addDirectory(d);
        out.push_back(w.build());
    }
    {
        VskWriter w;
        w.setDataSections(2);
        VskDirectoryPlan a;
        a.version = 1;
        a.entries = {entry("A.WAV", text(64), STORED_CODE_NONE), entry("B.UNK", text(8), 7)};
        VskDirectoryPlan b;
        b.archiveName = "OTHER.VSK";
        b.dataHere = false;
        b.entries = {entry("C.DOC", text(10), STORED_CODE_ZLIB)};
        w.addDirectory(a);
        w.addDirectory(b);
        w.addOtherSection(0x11223344);
        out.push_back(w.build());
    }
    {
        VskWriter w;
        w.setDataSections(0);
        VskDirectoryPlan d;
        d.entries = {entry("BIG.BMP", gameBitmap(64, 64), STORED_CODE_LZO)};
        w.addDirectory(d);
        out.push_back(w.build());
    }
    return out;
}

void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// An archive with one zlib entry whose body is `stream` as it is, stating `capacity`
// decoded bytes. The writer compresses what it is given, so the entry is written as
// stored and its code then set to zlib.
Bytes archiveHolding(const Bytes& stream, size_t capacity)
{
    Bytes body;
    put32(body, uint32_t(capacity));
    put32(body, uint32_t(stream.size()));
    body.insert(body.end(), stream.begin(), stream.end());
    VskWriter w;
    VskDirectoryPlan d;
    d.entries = {entry("STREAM.BIN", body, STORED_CODE_NONE)};
    w.addDirectory(d);
    VskLayout layout;
    Bytes bytes = w.build(&layout);
    // An entry record: size, offset, 5 bytes, then the stored code.
    bytes[layout.directories[0].entries[0].recordPos + 13] = uint8_t(STORED_CODE_ZLIB);
    return bytes;
}

// fuzz_decoder's raw input: the output size in three bytes, then the stream.
Bytes raw(const Bytes& stream, size_t capacity)
{
    Bytes b = {kRawZlib, uint8_t(capacity), uint8_t(capacity >> 8), uint8_t(capacity >> 16)};
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

Bytes prefixed(unsigned char first, const Bytes& rest)
{
    Bytes b(1, first);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}


// Cursors and icons of every bit depth the reader knows.
std::vector<Bytes> iconFiles()
{
    auto some = [](unsigned x, unsigned y) { return (x * 7 + y * 3) % 5 == 0; };
    auto pixel = [](unsigned x, unsigned y) { return uint32_t(x * 0x01020304u + y * 0x80402010u); };
    std::vector<Bytes> out;
    std::vector<IconPart> parts;
    for (unsigned bits : {1u, 4u, 8u}) {
        std::vector<uint32_t> palette(size_t(1) << bits);
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = uint32_t(i * 0x010305);
        parts.push_back({MakeIconDib(5, 3, bits, [bits](unsigned x, unsigned y) { return (x + y) % (1u << bits); }, some,
                                     palette),
                         1, 2});
    }
    for (unsigned bits : {16u, 24u, 32u})
        parts.push_back({MakeIconDib(3, 4, bits, pixel, some), 0, 3});
    for (const IconPart& p : parts) {
        out.push_back(MakeIconFile(false, {p}));
        out.push_back(MakeIconFile(true, {p}));
    }
    out.push_back(MakeIconFile(true, parts));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const bool decoder = argc == 3 && std::strcmp(argv[1], "--decoder") == 0;
    const bool icons = argc == 3 && std::strcmp(argv[1], "--icons") == 0;
    if (argc != 2 && !decoder && !icons) {
        std::fprintf(stderr, "usage: fuzz_seeds [--decoder|--icons] DIR\n");
        return 2;
    }
    const std::string dir = argv[argc - 1];
    int n = 0;
    bool ok = true;
    auto save = [&](const Bytes& bytes) { ok = WriteBytes(dir + "/seed" + std::to_string(n++) + ".vsk", bytes) && ok; };

    if (icons) {
        for (const Bytes& b : iconFiles())
            save(b);
        return ok ? 0 : 1;
    }

    for (const Bytes& a : archives()) {
        if (!decoder) {
            save(a);
            continue;
        }
        for (unsigned char options = 0; options < 4; ++options)
            save(prefixed(options, a));
    }
    if (decoder) {
        for (const handmade::HandMadeStream& s : handmade::HandMadeStreams()) {
            save(raw(s.stream, s.capacity));
            save(prefixed(kDecompress, archiveHolding(s.stream, s.capacity)));
        }
        const Bytes t = text(3000);
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE})
            save(raw(handmade::Deflated(t, 6, strategy), t.size()));
        save(raw(handmade::Deflated(t, 0, Z_DEFAULT_STRATEGY), t.size()));
    }
    return ok ? 0 : 1;
}
