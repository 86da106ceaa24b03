// SPDX-License-Identifier: GPL-2.0-or-later
// Locating, bounding and decoding one entry of a mapped archive file into an output.
#include "engine/entrydecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <lzo/lzo1x.h>
#include <zlib.h>

#include "engine/archiveguard.h"
#include "format/vskformat.h"
#include "codec/bitmap.h"
#include "engine/bytebudget.h"
#include "codec/decodebuffer.h"
#include "codec/inflate.h"
#include "engine/outputfile.h"
#include "support/logger.h"
#include "support/mappedreads.h"

namespace {

// The most a compressed stream can expand, used to refuse a stated size before any
// memory is set aside for it. Deflate's densest code is a 258-byte match in two bits of
// input, hence 1032 bytes per input byte. An LZO1X match grows by 255 bytes for every
// extra zero byte of its length count and takes its distance bytes besides, and literals
// cost their own length, so LZO1X yields at most 255 bytes per input byte.
const uint64_t kZlibMaxRatio = 1032;
const uint64_t kLzoMaxRatio = 255;

const unsigned char kFillByte = 0x02;

const char* kindName(EntryKind k)
{
    return k == EntryKind::Lzo ? "LZO" : k == EntryKind::Zlib ? "zlib" : "stored";
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Why an LZO stream did not decode to exactly `stated` bytes, in the library's terms.
std::string lzoFailure(int rc, uint64_t produced, uint32_t stated)
{
    const unsigned long long n = produced;
    switch (rc) {
    case LZO_E_OK:
    case LZO_E_INPUT_NOT_CONSUMED: return format("decodes to %llu of %u bytes", n, stated);
    case LZO_E_OUTPUT_OVERRUN: return format("decodes to more than the %u bytes its header states", stated);
    case LZO_E_INPUT_OVERRUN: return format("input overrun after %llu of %u bytes", n, stated);
    case LZO_E_LOOKBEHIND_OVERRUN: return format("lookbehind overrun after %llu of %u bytes", n, stated);
    case LZO_E_EOF_NOT_FOUND: return format("no end of stream after %llu of %u bytes", n, stated);
    default: return format("error %d after %llu of %u bytes", rc, n, stated);
    }
}

// One decode: the job, its archive and what it has to say.
struct Decode {
    ArchiveMapping& a;
    const EntryJob& job;
    EntryOutcome& outcome;
    // The decode buffer while it is held, so that a read cut short by a shortened archive
    // can still give it back.
    unsigned char* buffer = nullptr;
    uint64_t bufferLength = 0;
    bool budgetHeld = false;

    void releaseBuffer()
    {
        if (buffer)
            FreeDecodeBuffer(buffer, bufferLength);
        if (budgetHeld)
            job.budget->Release(bufferLength);
        buffer = nullptr;
        budgetHeld = false;
    }

    // "<what> at offset N (file position P) in ARCHIVE: <detail>".
    void note(bool error, const char* what, uint64_t position, const std::string& detail)
    {
        std::string text = format("%s at offset %u (file position %llu) in ", what, job.offset,
                                  static_cast<unsigned long long>(position));
        outcome.notes.push_back({error, text + a.Path() + ": " + detail});
    }

    Status fail(Code code, const char* what, uint64_t position, const std::string& detail)
    {
        note(true, what, position, detail);
        return Status(code);
    }

    // A stream that cannot be decoded, with the decoder's own reason as the row's reason.
    Status damaged(uint64_t position, const std::string& reason)
    {
        note(true, "Damaged entry", position, reason);
        return Status(Code::Damaged, 0, reason);
    }

    Status outside(uint64_t position, const std::string& detail)
    {
        return fail(Code::OutsideArchive, "Entry", position, detail + format(", the archive holds %u bytes", a.Size()));
    }

    void console(const std::string& line)
    {
        if (job.consoleLines)
            outcome.console.push_back(line);
    }

    // A game bitmap that is to be converted and holds the rows its header calls for goes
    // out as a BMP; anything else as its bytes.
    Status emit(EntryOutput& out, uint64_t position, const unsigned char* data, uint64_t length)
    {
        if (out.Refused()) {
            // Checked before anything is created: truncating a mapped archive kills the process.
            note(true, "Entry", position, std::string(kReplacesArchiveReason) + ": " + out.Name());
            return Status(Code::ReplacesArchive);
        }
        if (job.convertBitmap) {
            unsigned width = 0, height = 0;
            Status picture = checkPicture(position, data, length, width, height);
            if (picture.Ok()) {
                console(format("Writing %s w: %u h: %u\n", out.Name().c_str(), width, height));
                Status written = out.Bitmap(width, height, data + 8, job.picture, outcome.bytes);
                if (written.Ok())
                    console("Done!\n");
                return written;
            }
            // The bytes are kept as they lie, so nothing is lost, but the row has failed.
            outcome.notes.back().text += "; written unconverted to " + out.BytesName();
            outcome.bytes = length;
            Status written = out.Bytes(data, length);
            return written.Ok() ? picture : written;
        }
        outcome.bytes = length;
        return out.Bytes(data, length);
    }

    // Whether a game bitmap holds the rows its header calls for and fits a BMP file;
    // BadPicture with a note and a reason naming the sizes otherwise.
    Status checkPicture(uint64_t position, const unsigned char* data, uint64_t length, unsigned& width,
                        unsigned& height)
    {
        height = length >= 8 ? LoadU16(data + 4) : 0;
        width = length >= 8 ? LoadU16(data + 6) : 0;
        uint64_t needed = 8 + uint64_t(height) * GameBitmapRowLength(width);
        const PictureFormat kind = job.picture.format;
        if (length >= 8 && needed <= length && PictureFits(width, height, kind))
            return Status();
        std::string detail = length < 8
            ? format("%llu bytes hold no bitmap header", static_cast<unsigned long long>(length))
            : needed > length
            ? format("%u x %u pixels need %llu bytes, only %llu are there", width, height,
                     static_cast<unsigned long long>(needed), static_cast<unsigned long long>(length))
            : kind == PictureFormat::Png
            ? format("%u x %u pixels cannot make a PNG file", width, height)
            : format("%u x %u pixels are too many for a BMP file", width, height);
        note(false, "Bitmap", position, detail);
        return Status(Code::BadPicture, 0, std::string(CodeText(Code::BadPicture)) + ": " + detail);
    }

    Status run(EntryOutput* out);
};

Status Decode::run(EntryOutput* out)
{
    if (job.kind == EntryKind::Lzo && lzo_init() != LZO_E_OK) {
        console("lzo_init() failed !!!\n");
        return Status(Code::LzoInit);
    }
    if (a.DataBaseStatus().code == Code::ArchiveChanged)
        return a.DataBaseStatus();
    if (!a.DataBaseStatus().Ok())
        return outside(0, "the section table lies outside the archive");
    const uint64_t entry = uint64_t(a.DataBase()) + job.offset;

    if (job.kind == EntryKind::Stored) {
        if (entry + job.size > a.Size())
            return outside(entry, format("its %u bytes end past the archive's end", job.size));
        outcome.bytes = job.size;
        if (!out) {
            // Only a picture to be converted is looked at; other stored bytes need no check.
            unsigned width, height;
            return job.convertBitmap ? checkPicture(entry, a.View() + entry, job.size, width, height) : Status();
        }
        outcome.readFrom = entry;
        outcome.readLength = job.size;
        // Written straight from the view, while the archive is still mapped.
        memprefault(a.View(), entry, job.size);
        return emit(*out, entry, a.View() + entry, job.size);
    }

    if (entry + COMPRESSED_HEADER_SIZE > a.Size())
        return outside(entry, "its 8-byte header ends past the archive's end");
    const uint32_t stated = LoadU32(a.View() + entry);
    const uint32_t packed = LoadU32(a.View() + entry + 4);
    const unsigned char* input = a.View() + entry + COMPRESSED_HEADER_SIZE;
    const uint64_t available = a.Size() - entry - COMPRESSED_HEADER_SIZE;
    uint64_t inputLength;
    if (job.kind == EntryKind::Lzo) {
        // `size` usually counts the 8-byte header too, so the stream may be shorter than
        // `size`; the decoder stops at the stream's end marker, and the input is kept to
        // what the mapped file holds.
        if (entry + job.size > a.Size())
            return outside(entry, format("its %u bytes end past the archive's end", job.size));
        inputLength = std::min<uint64_t>(job.size, available);
    } else {
        if (packed > available)
            return outside(entry, format("its %u compressed bytes end past the archive's end", packed));
        inputLength = packed;
    }

    const uint64_t ratio = job.kind == EntryKind::Lzo ? kLzoMaxRatio : kZlibMaxRatio;
    if (stated > inputLength * ratio)
        return damaged(entry, format("%s: a stream of %llu bytes cannot hold the %u bytes its header states",
                                     kindName(job.kind), static_cast<unsigned long long>(inputLength), stated));
    bufferLength = stated;
    if (job.budget) {
        job.budget->Acquire(stated);
        budgetHeld = true;
    }
    buffer = AllocateDecodeBuffer(stated);
    if (!buffer) {
        releaseBuffer();
        note(true, "Entry", entry, format("no memory for its %u decoded bytes", stated));
        return Status(Code::Damaged, 0, format("no memory for its %u decoded bytes", stated));
    }

    outcome.readFrom = entry;
    outcome.readLength = COMPRESSED_HEADER_SIZE + inputLength;
    memprefault(input, 0, inputLength);
    uint64_t length;      // bytes of the buffer that make up the output
    uint64_t produced;    // bytes the stream yielded
    bool good;
    int lzoResult = LZO_E_OK;
    if (job.kind == EntryKind::Lzo) {
        // Nothing of an LZO entry beyond the bytes its stream produced is ever written or
        // converted, so its buffer needs no fill.
        lzo_uint outLength = stated;
        lzoResult = lzo1x_decompress_safe(input, lzo_uint(inputLength), buffer, &outLength, nullptr);
        produced = length = outLength;
        good = (lzoResult == LZO_E_OK || lzoResult == LZO_E_INPUT_NOT_CONSUMED) && outLength == stated;
    } else {
        // Whatever a damaged stream leaves undecoded shows as the fill byte in its output.
        int rc = InflateZlib(input, inputLength, buffer, stated, kFillByte, produced);
        good = rc == Z_OK && produced == stated;
        // A rejected stream is kept at its stated size: the bytes decoded, then fill bytes.
        length = rc == Z_OK ? produced : stated;
    }
    // Asked of the stream itself, while its archive is mapped.
    std::string reason;
    if (!good) {
        reason = job.kind == EntryKind::Lzo ? lzoFailure(lzoResult, produced, stated)
                                            : ZlibFailure(input, inputLength, stated);
        if (reason.empty())   // the strict and the reference decoder disagree: say what is known
            reason = format("%llu of %u bytes decoded", static_cast<unsigned long long>(produced), stated);
    }

    if (job.kind == EntryKind::Lzo && produced != stated)
        console(format("Uh, only decompressed %u instead of %u!\n", unsigned(produced), stated));
    Status result;
    if (!good)
        result = damaged(entry, std::string(kindName(job.kind)) + ": " + reason);
    outcome.bytes = length;
    if (out) {
        // A file that could not be written is gone, which outweighs a damaged stream.
        Status written = emit(*out, entry, buffer, length);
        if (!written.Ok() && (result.Ok() || written.code != Code::BadPicture))
            result = written;
    } else if (result.Ok() && job.convertBitmap) {
        unsigned width, height;
        result = checkPicture(entry, buffer, length, width, height);
    }
    releaseBuffer();
    return result;
}

} // namespace

Status ArchiveMapping::OpenFile(const std::string& p, bool exactName)
{
    Release();
    path = p;
    size = 0;
    errno = 0;
    file = openArchiveFile(path.c_str(), exactName);
    if (file.fileHandle == -1)
        return Status(Code::ArchiveMissing, errno);
    size = getFilesize(file);
    return Status();
}

Status ArchiveMapping::Map(std::string* failureLine)
{
    errno = 0;
    void* v = memmap(file, nullptr, failureLine);
    if (!v) {
        int error = errno;
        Release();
        return Status(Code::CannotMap, error);
    }
    view = static_cast<const unsigned char*>(v);
    // Read once here, while the file is as long as it was when opened: every entry of a
    // run counts from it.
    bool found = false;
    if (!GuardMappedReads([&] { found = DataSectionOffset(view, size, base); }))
        baseStatus = Status(Code::ArchiveChanged);
    else
        baseStatus = found ? Status() : Status(Code::OutsideArchive);
    return Status();
}

Status ArchiveMapping::Open(const std::string& p, bool exactName)
{
    Status opened = OpenFile(p, exactName);
    return opened.Ok() ? Map() : opened;
}

void ArchiveMapping::Release()
{
    if (view) {
        unmemmap(const_cast<unsigned char*>(view), size, file);
        view = nullptr;
    }
    if (file.fileHandle != -1) {
        zrclose(file);
        file.fileHandle = -1;
    }
}

bool FileOutput::Refused() const
{
    return guard && guard->Protects(path.c_str());
}

Status FileOutput::Bytes(const unsigned char* data, uint64_t length)
{
    file.reset(new OutputFile);
    written = BytesName();
    Status status = file->create(written.c_str(), guard);
    if (status.Ok()) {
        file->write(data, size_t(length));
        status = file->finish();
    }
    file.reset();
    return status;
}

Status FileOutput::Bitmap(unsigned width, unsigned height, const unsigned char* pixels,
                          const PictureOptions& picture, uint64_t& bytes)
{
    bytes = 0;
    if (!PictureFits(width, height, picture.format))
        return Status(Code::Damaged);
    file.reset(new OutputFile);
    written = path;
    Status status = file->create(path.c_str(), guard);
    if (status.Ok())
        status = WriteBitmap(*file, width, height, pixels, picture, &bytes);
    file.reset();
    return status;
}

void FileOutput::Abandon()
{
    if (file)
        file->abandon();
    file.reset();
}

void MemoryOutput::keep(const unsigned char* data, uint64_t length)
{
    uint64_t room = limit - std::min<uint64_t>(limit, out.size());
    if (length > room)
        truncated = true;
    length = std::min(length, room);
    if (out.capacity() - out.size() < length) {
        out.reserve(size_t(out.size() + length));
        AdviseHugePages(out.data() + out.size(), size_t(out.capacity() - out.size()));
    }
    out.insert(out.end(), data, data + length);
}

Status MemoryOutput::Bytes(const unsigned char* data, uint64_t length)
{
    keep(data, length);
    return Status();
}

Status MemoryOutput::Bitmap(unsigned width, unsigned height, const unsigned char* pixels,
                            const PictureOptions& picture, uint64_t& bytes)
{
    bytes = 0;
    // A PNG is rarely larger than the raw pixels; the BMP's size bounds both well enough.
    out.reserve(size_t(std::min(limit, BmpFileSize(width, height))));
    BitmapResult converted = ConvertGameBitmap(
        width, height, pixels,
        [this, &bytes](const unsigned char* data, size_t length) {
            bytes += length;
            keep(data, length);
            return true;
        },
        picture);
    return converted == BitmapResult::Ok ? Status() : Status(Code::Damaged);
}

Status PixelOutput::Bytes(const unsigned char* data, uint64_t length)
{
    picture.Clear();
    return bytes.Bytes(data, length);
}

Status PixelOutput::Bitmap(unsigned width, unsigned height, const unsigned char* pixels, const PictureOptions& options,
                           uint64_t& made)
{
    made = 0;
    if (RgbSize(width, height) > bytes.Limit()) {
        tooLarge = true;
        return bytes.Bytes(pixels - 8, 8 + uint64_t(height) * GameBitmapRowLength(width));
    }
    if (!GameBitmapToRgb(width, height, pixels, options.fullRange, picture))
        return Status(Code::Damaged, 0, "no memory for its pixels");
    made = RgbSize(width, height);
    return Status();
}

const Status& DecodeEntry(ArchiveMapping& a, const EntryJob& job, EntryOutput* out, EntryOutcome& outcome)
{
    outcome = EntryOutcome();
    Decode d{a, job, outcome};
    Status status;
    if (!GuardMappedReads([&] { status = d.run(out); })) {
        d.releaseBuffer();
        if (out)
            out->Abandon();
        d.note(true, "Entry", uint64_t(a.DataBase()) + job.offset, "the archive was shortened while it was read");
        status = Status(Code::ArchiveChanged);
    } else if (status.code == Code::WriteFailed && status.error == EFAULT) {
        // The system refused to read what was to be written: bytes straight from a mapping
        // that has since been shortened (every other output comes from our own memory).
        d.note(true, "Entry", uint64_t(a.DataBase()) + job.offset, "the archive was shortened while it was read");
        status = Status(Code::ArchiveChanged);
    }
    outcome.status = status;
    return outcome.status;
}

void LogEntryNotes(const EntryOutcome& outcome)
{
    for (const EntryNote& n : outcome.notes) {
        std::string escaped = HtmlEscape(n.text.c_str());
        if (n.error)
            GetLogger()->WriteError(escaped.c_str());
        else
            GetLogger()->WriteWarning(escaped.c_str());
    }
}

bool DataSectionOffset(const unsigned char* view, uint32_t viewSize, uint32_t& base)
{
    base = 0;
    if (!view || viewSize < FILE_HEADER_SIZE)
        return false;
    const uint64_t table = LoadU32(view + SECTION_TABLE_OFFSET_POS);
    if (table + SECTION_COUNT_SIZE > viewSize)
        return false;
    const uint32_t count = LoadU32(view + table);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t record = table + SECTION_COUNT_SIZE + uint64_t(SECTION_RECORD_SIZE) * i;
        if (record + SECTION_RECORD_SIZE > viewSize)
            return false;
        if (LoadU32(view + record + SECTION_TAG_POS) == SECTION_TAG_DATA) {
            base = LoadU32(view + record + SECTION_BODY_OFFSET_POS);
            return true;
        }
    }
    return true;   // no Data record: offsets count from the start of the file
}
