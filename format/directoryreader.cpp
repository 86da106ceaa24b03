// SPDX-License-Identifier: GPL-2.0-or-later
// Bounded reads of an archive stream and the walk through one directory's entries.
#include "format/directoryreader.h"

#include <algorithm>
#include <cstring>

namespace {
const size_t kChunk = 1 << 20;
}

size_t ArchiveReader::readSome(uint64_t pos, void* dst, size_t len)
{
    if (pos >= size)
        return 0;
    size_t avail = static_cast<size_t>(std::min<uint64_t>(len, size - pos));
    if (fseeko(f, static_cast<off_t>(pos), SEEK_SET) != 0)
        return 0;
    return std::fread(dst, 1, avail, f);
}

bool ArchiveReader::readInto(uint64_t pos, void* dst, size_t len)
{
    if (!fits(pos, len))
        return false;
    if (len == 0)
        return true;
    return readSome(pos, dst, len) == len;
}

bool ArchiveReader::readU32(uint64_t pos, uint32_t& out)
{
    unsigned char b[4];
    if (!readInto(pos, b, 4))
        return false;
    out = LoadU32(b);
    return true;
}

bool ArchiveReader::readBlock(uint64_t pos, size_t len, std::vector<unsigned char>& out)
{
    if (!fits(pos, len))
        return false;
    out.resize(len);
    return readInto(pos, out.data(), len);
}

bool EntryCursor::ensure(uint64_t at, size_t len)
{
    if (at >= bufStart && at - bufStart + len <= bufLen)
        return true;
    // Small archives get a small buffer: a megabyte per directory would dominate their open.
    uint64_t left = at < in.fileSize() ? in.fileSize() - at : 0;
    size_t want = std::max(len, static_cast<size_t>(std::min<uint64_t>(kChunk, left)));
    buf.resize(want);
    bufStart = at;
    bufLen = in.readSome(at, buf.data(), want);
    return len <= bufLen;
}

bool EntryCursor::next(DirectoryEntry& entry)
{
    if (!ensure(pos, ENTRY_NAME_POS))
        return false;
    const unsigned char* p = buf.data() + (pos - bufStart);
    entry.size = LoadU32(p + ENTRY_SIZE_POS);
    entry.offset = LoadU32(p + ENTRY_OFFSET_POS);
    entry.code = p[ENTRY_CODE_POS];
    entry.nameLength = p[ENTRY_NAME_LEN_POS];
    uint64_t entryLen = DIR_ENTRY_MIN_SIZE + uint64_t(entry.nameLength);
    // The whole entry, name terminator included, must be in the file.
    if (!in.fits(pos, entryLen))
        return false;
    // The reader takes 40 name bytes whatever the length says; past the end of the
    // file they read as zero.
    uint64_t namePos = pos + ENTRY_NAME_POS;
    size_t avail = static_cast<size_t>(std::min<uint64_t>(ENTRY_NAME_FIELD, in.fileSize() - namePos));
    std::memset(entry.name, 0, sizeof entry.name);
    if (!ensure(namePos, avail))
        return false;
    std::memcpy(entry.name, buf.data() + (namePos - bufStart), avail);
    pos += entryLen;
    return true;
}
