// SPDX-License-Identifier: GPL-2.0-or-later
// An archive writer for tests, benchmarks and fuzz seeds.
#include "tests/support/vskwriter.h"

#include <cstdio>
#include <cstring>

#include <lzo/lzo1x.h>
#include <zlib.h>

namespace {

// Appends the 4 bytes that StoreU32 writes for v.
void put32(std::vector<unsigned char>& out, uint32_t v)
{
    unsigned char b[4];
    StoreU32(b, v);
    out.insert(out.end(), b, b + 4);
}

void pad(std::vector<unsigned char>& out, size_t n)
{
    out.insert(out.end(), n, 0);
}

// compressBound sets the largest buffer compress2 could need, and compress2 lowers len to the
// bytes it actually used. On failure the result is empty, so entryBody records a compressed size
// of 0.
std::vector<unsigned char> zlibStream(const std::vector<unsigned char>& in)
{
    uLongf len = compressBound(in.size());
    std::vector<unsigned char> out(len);
    if (compress2(out.data(), &len, in.data(), in.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(len);
    return out;
}

// lzo_init runs once, through the static local. The output buffer is sized for lzo1x_1's
// worst-case growth, and the work area has the size the compressor needs.
std::vector<unsigned char> lzoStream(const std::vector<unsigned char>& in)
{
    static bool ready = lzo_init() == LZO_E_OK;
    if (!ready)
        return {};
    std::vector<unsigned char> out(in.size() + in.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint len = 0;
    if (lzo1x_1_compress(in.data(), in.size(), out.data(), &len, work.data()) != LZO_E_OK)
        return {};
    out.resize(len);
    return out;
}

} // namespace

// Any code other than ZLIB or LZO returns the content unchanged. A compressed entry gets an 8-byte
// header, uncompressed size then stream size, so 100 bytes compressed to 30 give a 38-byte body.
std::vector<unsigned char> VskWriter::entryBody(const VskEntryPlan& e)
{
    if (e.storedCode != STORED_CODE_ZLIB && e.storedCode != STORED_CODE_LZO)
        return e.content;
    std::vector<unsigned char> stream = e.storedCode == STORED_CODE_ZLIB ? zlibStream(e.content) : lzoStream(e.content);
    std::vector<unsigned char> body;
    put32(body, uint32_t(e.content.size()));
    put32(body, uint32_t(stream.size()));
    body.insert(body.end(), stream.begin(), stream.end());
    return body;
}

// The file is laid out as the header, the data area, directory headers with entry records, and
// then the section table. The table's position is only known at the end, so it is patched into the
// header last. Every position is recorded in layout.
std::vector<unsigned char> VskWriter::build(VskLayout* layoutOut) const
{
    VskLayout layout;
    static const unsigned char kSignature[8] = {'R', 'A', '3', '!', 'V', 'e', 's', 'k'};
    std::vector<unsigned char> out(FILE_HEADER_SIZE, 0);  // the table offset is patched in at the end
    std::memcpy(out.data(), kSignature, sizeof kSignature);

    // Data area: every entry of directories with data here, back to back.
    uint32_t dataBase = uint32_t(out.size());
    // With a Data record, offsets are counted from dataBase, so the first entry's offset is 0.
    // With none they are file positions, and that entry's offset is dataBase itself.
    uint32_t offsetBase = dataSections > 0 ? dataBase : 0;
    layout.dataBase = dataSections > 0 ? dataBase : 0;
    for (const VskDirectoryPlan& d : dirs) {
        VskDirectoryLayout dl{};
        uint32_t externalOffset = 0;
        for (const VskEntryPlan& e : d.entries) {
            std::vector<unsigned char> body = entryBody(e);
            VskEntryLayout el{};
            el.size = uint32_t(body.size());
            if (d.dataHere) {
                el.dataPos = uint32_t(out.size());
                el.offset = el.dataPos - offsetBase;
                out.insert(out.end(), body.begin(), body.end());
            } else {
                // Entries held elsewhere get running sums of their sizes as offsets, shifted by
                // dataBase when there is no Data record. Their dataPos stays 0 from the
                // value-initialisation.
                el.offset = externalOffset + (dataSections > 0 ? 0 : dataBase);
                externalOffset += el.size;
            }
            dl.entries.push_back(el);
        }
        layout.directories.push_back(dl);
    }

    // Directory headers and entries.
    for (size_t di = 0; di < dirs.size(); ++di) {
        const VskDirectoryPlan& d = dirs[di];
        VskDirectoryLayout& dl = layout.directories[di];
        // The name is cut or zero-filled to DDIR_NAME_SIZE and followed by zeros up to
        // DDIR_COUNT_POS. The disc version adds 4 zero bytes per entry and then the disc number.
        dl.headerPos = uint32_t(out.size());
        unsigned char name[DDIR_NAME_SIZE] = {};
        std::memcpy(name, d.archiveName.data(), std::min<size_t>(d.archiveName.size(), DDIR_NAME_SIZE));
        out.insert(out.end(), name, name + DDIR_NAME_SIZE);
        pad(out, DDIR_COUNT_POS - DDIR_NAME_SIZE);
        put32(out, uint32_t(d.entries.size()));
        if (d.version == DDIR_VERSION_WITH_DISC) {
            pad(out, 4 * d.entries.size());
            put32(out, d.discNumber);
        }
        dl.bodyPos = uint32_t(out.size());
        // Each record holds size, offset, 5 zero bytes, the stored code, the name length capped at
        // 255, the name and a NUL, so a name like "a.bmp" takes 16+5=21 bytes.
        for (size_t ei = 0; ei < d.entries.size(); ++ei) {
            const VskEntryPlan& e = d.entries[ei];
            VskEntryLayout& el = dl.entries[ei];
            el.recordPos = uint32_t(out.size());
            put32(out, el.size);
            put32(out, el.offset);
            pad(out, 5);
            out.push_back(uint8_t(e.storedCode));
            size_t n = std::min<size_t>(e.name.size(), 255);
            out.push_back(uint8_t(n));
            out.insert(out.end(), e.name.begin(), e.name.begin() + n);
            out.push_back(0);
        }
    }

    // Section table: directories, then data records, then the others.
    layout.sectionTablePos = uint32_t(out.size());
    StoreU32(out.data() + SECTION_TABLE_OFFSET_POS, layout.sectionTablePos);
    // The count covers every record written below: directories, Data records and other tags.
    put32(out, uint32_t(dirs.size() + dataSections + otherTags.size()));
    // Each record is 28 bytes: tag, version, 12 zero bytes, header position and body position. The
    // lambda returns where the record starts.
    auto record = [&](uint32_t tag, uint32_t version, uint32_t headerPos, uint32_t bodyPos) {
        uint32_t pos = uint32_t(out.size());
        put32(out, tag);
        put32(out, version);
        pad(out, 12);
        put32(out, headerPos);
        put32(out, bodyPos);
        return pos;
    };
    for (size_t di = 0; di < dirs.size(); ++di) {
        VskDirectoryLayout& dl = layout.directories[di];
        dl.recordPos = record(SECTION_TAG_DDIR, dirs[di].version, dl.headerPos, dl.bodyPos);
    }
    for (int i = 0; i < dataSections; ++i) {
        // A second Data record points elsewhere, so a reader that took it would misplace every entry.
        uint32_t body = i == 0 ? dataBase : dataBase + 4;
        layout.dataRecordPos.push_back(record(SECTION_TAG_DATA, 0, 0, body));
    }
    // Other records carry zero positions, and their positions are not kept in layout.
    for (uint32_t tag : otherTags)
        record(tag, 0, 0, 0);

    if (layoutOut)
        *layoutOut = layout;
    return out;
}

// fwrite is skipped for empty input. The file is always closed, and the result is false if
// opening, writing or closing fails.
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Bytes 0 to 3 stay zero, the height goes at 4 and the width at 6, and rows start at 8 with zero
// padding. Width 3 and height 2 give rows of 8 bytes and a 24-byte bitmap.
std::vector<unsigned char> MakeGameBitmap(uint16_t width, uint16_t height,
                                          const std::function<uint16_t(unsigned, unsigned)>& pixel)
{
    size_t rowLength = (2u * width + 3u) & ~size_t(3);
    std::vector<unsigned char> b(8 + rowLength * height, 0);
    StoreU16(b.data() + 4, height);
    StoreU16(b.data() + 6, width);
    for (unsigned r = 0; r < height; ++r)
        for (unsigned x = 0; x < width; ++x)
            StoreU16(b.data() + 8 + r * rowLength + 2 * x, pixel(r, x));
    return b;
}

bool VskWriter::writeFile(const std::string& path, VskLayout* layout) const
{
    return WriteBytes(path, build(layout));
}
