// The entry decoder: one archive entry to one output file, or checked in memory.
#include "decode/decompressor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lzo/lzo1x.h>
#include <zlib.h>

#include "archive/archiveguard.h"
#include "archive/veskmanager.h"
#include "archive/vskformat.h"
#include "decode/bitmap.h"
#include "decode/decodebuffer.h"
#include "decode/outputfile.h"
#include "support/logger.h"
#include "archive/safename.h"
#include "support/memmapper.h"

namespace {

// The most a compressed stream can expand, used to refuse a stated size before any
// memory is set aside for it. Deflate's densest code is a 258-byte match in two bits of
// input, hence 1032 bytes per input byte. An LZO1X match grows by 255 bytes for every
// extra zero byte of its length count and takes its distance bytes besides, and literals
// cost their own length, so LZO1X yields at most 255 bytes per input byte.
const uint64_t kZlibMaxRatio = 1032;
const uint64_t kLzoMaxRatio = 255;

const unsigned char kFillByte = 0x02;

enum class Kind { Stored, Lzo, Zlib };

const char* kindName(Kind k)
{
    return k == Kind::Lzo ? "LZO" : k == Kind::Zlib ? "zlib" : "stored";
}

// One call of a decode operation or of Verify.
struct Request {
    Kind kind;
    const wxString* veskname;
    uint32_t offset;
    uint32_t size;
    const wxString* outPath;   // null: decode in memory only (Verify)
    Filetype type;
    const char* workingDir;
};

// The archive that holds the entry, open and mapped for the length of one call.
struct Archive {
    std::string path;
    ZRFILE file{-1, 0};
    const unsigned char* view = nullptr;
    uint32_t size = 0;
    bool extractLines = false;   // Extract brackets the release with two lines

    void release()
    {
        if (extractLines)
            std::printf("Unmapping file...\n");
        if (view) {
            unmemmap(const_cast<unsigned char*>(view), size, file);
            view = nullptr;
        }
        if (file.fileHandle != -1) {
            zrclose(file);
            file.fileHandle = -1;
        }
        if (extractLines)
            std::printf("done with that!\n");
        extractLines = false;
    }
    ~Archive()
    {
        if (view || file.fileHandle != -1)
            release();
    }
};

std::string format(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// "<what> at offset N (file position P) in ARCHIVE: <detail>" as an error or warning line.
void logEntry(bool error, const char* what, const Request& rq, const Archive& a, uint64_t position,
              const std::string& detail)
{
    std::string text = format("%s at offset %u (file position %llu) in ", what, rq.offset,
                              static_cast<unsigned long long>(position));
    text += a.path + ": " + detail;
    std::string escaped = HtmlEscape(text.c_str());
    if (error)
        GetLogger()->WriteError(escaped.c_str());
    else
        GetLogger()->WriteWarning(escaped.c_str());
}

int outside(const Request& rq, Archive& a, uint64_t position, const std::string& detail)
{
    logEntry(true, "Entry", rq, a, position, detail + format(", the archive holds %u bytes", a.size));
    a.release();
    return DECODE_OUTSIDE_ARCHIVE;
}

// The output of one entry: a BMP when it is a game bitmap that is to be converted and
// holds the rows its header calls for, otherwise its bytes.
int emit(CDecompressor& d, const Request& rq, const Archive& a, uint64_t position,
         const unsigned char* data, uint64_t length)
{
    std::string outPath(rq.outPath->utf8_str());
    if (d.guard && d.guard->Protects(outPath.c_str())) {
        // Checked before anything is created: truncating a mapped archive kills the process.
        logEntry(true, "Entry", rq, a, position, std::string(kReplacesArchiveReason) + ": " + outPath);
        d.lastReason = kReplacesArchiveReason;
        return DECODE_WRITE_FAILED;
    }
    if (rq.type == FILETYPE_BMP && d.convertBitmaps) {
        unsigned height = length >= 8 ? LoadU16(data + 4) : 0;
        unsigned width = length >= 8 ? LoadU16(data + 6) : 0;
        uint64_t needed = 8 + uint64_t(height) * GameBitmapRowLength(width);
        if (length >= 8 && needed <= length && BmpSizeFits(width, height))
            return d.writeBitmap(outPath.c_str(), static_cast<unsigned short>(width),
                                 static_cast<unsigned short>(height), data + 8);
        std::string detail = length < 8
            ? format("%llu bytes hold no bitmap header", static_cast<unsigned long long>(length))
            : needed > length
            ? format("%u x %u pixels need %llu bytes, only %llu are there", width, height,
                     static_cast<unsigned long long>(needed), static_cast<unsigned long long>(length))
            : format("%u x %u pixels are too many for a BMP file", width, height);
        logEntry(false, "Bitmap", rq, a, position, detail + "; written unconverted to " + outPath);
    }
    bool refused = false;
    int result = WriteWholeFile(outPath.c_str(), data, size_t(length), d.guard, &refused);
    if (refused)
        d.lastReason = kReplacesArchiveReason;
    return result;
}

// Every operation runs through here, so Verify checks exactly what extraction would do.
int decodeEntry(CDecompressor& d, const Request& rq)
{
    const bool writing = rq.outPath != nullptr;
    const bool stored = rq.kind == Kind::Stored;
    d.lastReason.clear();

    if (rq.kind == Kind::Lzo && lzo_init() != LZO_E_OK) {
        if (writing)
            std::printf("lzo_init() failed !!!\n");
        return DECODE_LZO_INIT;
    }

    std::string dir = rq.workingDir ? rq.workingDir : "";
    if (writing) {
        if (stored)
            *GetLogger() << "Vesk Path = " << HtmlEscape(dir.c_str()) << " = " << HtmlEscape(dir.c_str()) << "<br>\n";
        else
            std::printf("p = %s, path = %s\n", dir.c_str(), dir.c_str());
    }

    Archive a;
    const std::string veskname = ArchiveFileBytes(*rq.veskname);
    // The opened archive's rows read exactly that file: a look-alike name must never
    // stand in for it.
    const bool exact = d.owner && d.owner->StandsForOpenedArchive(veskname.c_str());
    a.path = d.owner ? d.owner->ArchivePathFor(veskname.c_str(), dir.c_str()) : dir + veskname;
    a.file = openArchiveFile(a.path.c_str(), exact);
    if (a.file.fileHandle == -1) {
        if (writing) {
            std::printf("Unable to open %s!\n", a.path.c_str());
            if (stored) {
                *GetLogger() << "Unable to open " << HtmlEscape(a.path.c_str()) << "<br>\n";
                GetLogger()->Flush();
            }
        }
        return DECODE_MISSING_ARCHIVE;
    }
    a.size = getFilesize(a.file);
    if (writing && stored)
        std::printf("Offset: %u Length: %u\n", rq.offset, rq.size);

    void* view = memmap(a.file, nullptr);
    if (!view) {
        *GetLogger() << "Unable to memory map vesk file! " << "<br>\n";
        a.release();
        return DECODE_CANNOT_MAP;
    }
    a.view = static_cast<const unsigned char*>(view);
    a.extractLines = writing && stored;

    uint32_t base = 0;
    if (d.getDataSectionOffset(a.view, a.size, base) != DECODE_OK)
        return outside(rq, a, 0, "the section table lies outside the archive");
    const uint64_t entry = uint64_t(base) + rq.offset;

    if (stored) {
        if (entry + rq.size > a.size)
            return outside(rq, a, entry, format("its %u bytes end past the archive's end", rq.size));
        // Written straight from the view, while the archive is still mapped.
        if (writing)
            memprefault(a.view, entry, rq.size);
        int result = writing ? emit(d, rq, a, entry, a.view + entry, rq.size) : DECODE_OK;
        a.release();
        return result;
    }

    if (entry + COMPRESSED_HEADER_SIZE > a.size)
        return outside(rq, a, entry, "its 8-byte header ends past the archive's end");
    const uint32_t stated = LoadU32(a.view + entry);
    const uint32_t packed = LoadU32(a.view + entry + 4);
    const unsigned char* input = a.view + entry + COMPRESSED_HEADER_SIZE;
    const uint64_t available = a.size - entry - COMPRESSED_HEADER_SIZE;
    uint64_t inputLength;
    if (rq.kind == Kind::Lzo) {
        // `size` usually counts the 8-byte header too, so the stream may be shorter than
        // `size`; the decoder stops at the stream's end marker, and the input is kept to
        // what the mapped file holds.
        if (entry + rq.size > a.size)
            return outside(rq, a, entry, format("its %u bytes end past the archive's end", rq.size));
        inputLength = std::min<uint64_t>(rq.size, available);
    } else {
        if (packed > available)
            return outside(rq, a, entry, format("its %u compressed bytes end past the archive's end", packed));
        inputLength = packed;
    }

    const uint64_t ratio = rq.kind == Kind::Lzo ? kLzoMaxRatio : kZlibMaxRatio;
    if (stated > inputLength * ratio) {
        logEntry(true, "Damaged entry", rq, a, entry,
                 format("%s stream of %llu bytes cannot hold the %u bytes its header states", kindName(rq.kind),
                        static_cast<unsigned long long>(inputLength), stated));
        a.release();
        return DECODE_DAMAGED;
    }
    unsigned char* buffer = AllocateDecodeBuffer(stated);
    if (!buffer) {
        logEntry(true, "Entry", rq, a, entry, format("no memory for its %u decoded bytes", stated));
        a.release();
        return DECODE_DAMAGED;
    }
    // Whatever a damaged zlib stream leaves undecoded shows as 0x02 in its output. Nothing
    // of an LZO entry beyond the bytes its stream produced is ever written or converted,
    // so its buffer needs no fill.
    if (rq.kind == Kind::Zlib)
        std::memset(buffer, kFillByte, stated);

    memprefault(input, 0, inputLength);
    uint64_t length;      // bytes of the buffer that make up the output
    uint64_t produced;    // bytes the stream yielded
    bool good;
    if (rq.kind == Kind::Lzo) {
        lzo_uint outLength = stated;
        int rc = lzo1x_decompress_safe(input, lzo_uint(inputLength), buffer, &outLength, nullptr);
        produced = length = outLength;
        good = (rc == LZO_E_OK || rc == LZO_E_INPUT_NOT_CONSUMED) && outLength == stated;
    } else {
        uLongf destLength = stated;
        int rc = uncompress(buffer, &destLength, input, uLong(inputLength));
        good = rc == Z_OK && destLength == stated;
        produced = destLength;
        // A rejected stream is kept at its stated size: the bytes decoded, then fill bytes.
        length = rc == Z_OK ? destLength : stated;
    }
    a.release();   // the output is written from the buffer, after the archive is let go

    if (rq.kind == Kind::Lzo && produced != stated && writing)
        std::printf("Uh, only decompressed %u instead of %u!\n", unsigned(produced), stated);
    int result = DECODE_OK;
    if (!good) {
        logEntry(true, "Damaged entry", rq, a, entry,
                 format("the %s stream is damaged: %llu of %u bytes decoded", kindName(rq.kind),
                        static_cast<unsigned long long>(produced), stated));
        result = DECODE_DAMAGED;
    }
    if (writing) {
        // A file that could not be written is gone, which outweighs a damaged stream.
        int written = emit(d, rq, a, entry, buffer, length);
        if (written != DECODE_OK)
            result = written;
    }
    FreeDecodeBuffer(buffer, stated);
    return result;
}

} // namespace

CDecompressor::CDecompressor(VeskManager* o) : owner(o), convertBitmaps(false) {}

int CDecompressor::Extract(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                           Filetype type, const char* workingDir)
{
    return decodeEntry(*this, Request{Kind::Stored, &veskname, offset, size, &outPath, type, workingDir});
}

int CDecompressor::DecompressToFileLZO(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                                       Filetype type, const char* workingDir)
{
    return decodeEntry(*this, Request{Kind::Lzo, &veskname, offset, size, &outPath, type, workingDir});
}

int CDecompressor::DecompressToFileZLIB(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                                        Filetype type, const char* workingDir)
{
    return decodeEntry(*this, Request{Kind::Zlib, &veskname, offset, size, &outPath, type, workingDir});
}

int CDecompressor::Verify(wxString veskname, uint32_t offset, uint32_t size, int compression,
                          const char* workingDir)
{
    Kind kind = compression == COMPRESSION_LZO ? Kind::Lzo
              : compression == COMPRESSION_ZLIB ? Kind::Zlib
              : Kind::Stored;
    return decodeEntry(*this, Request{kind, &veskname, offset, size, nullptr, FILETYPE_UNKNOWN, workingDir});
}

uint32_t CDecompressor::getDataSectionOffset(const unsigned char* view)
{
    uint32_t base = 0;
    getDataSectionOffset(view, UINT32_MAX, base);
    return base;
}

int CDecompressor::getDataSectionOffset(const unsigned char* view, uint32_t viewSize, uint32_t& base)
{
    base = 0;
    if (!view || viewSize < FILE_HEADER_SIZE)
        return DECODE_OUTSIDE_ARCHIVE;
    const uint64_t table = LoadU32(view + SECTION_TABLE_OFFSET_POS);
    if (table + SECTION_COUNT_SIZE > viewSize)
        return DECODE_OUTSIDE_ARCHIVE;
    const uint32_t count = LoadU32(view + table);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t record = table + SECTION_COUNT_SIZE + uint64_t(SECTION_RECORD_SIZE) * i;
        if (record + SECTION_RECORD_SIZE > viewSize)
            return DECODE_OUTSIDE_ARCHIVE;
        if (LoadU32(view + record + SECTION_TAG_POS) == SECTION_TAG_DATA) {
            base = LoadU32(view + record + SECTION_BODY_OFFSET_POS);
            return DECODE_OK;
        }
    }
    return DECODE_OK;   // no Data record: offsets count from the start of the file
}

FILE* CDecompressor::fopenCI(wxString pathName, const char* mode)
{
    if (FILE* f = std::fopen(pathName.utf8_str(), mode))
        return f;
    return std::fopen(pathName.Lower().utf8_str(), mode);
}
