/*
 * Wraps a stdio stream for one decoder output. create refuses a path the guard protects and
 * records whether the opened target is a regular file. write keeps the first failure, and finish
 * closes the stream and unlinks a regular file when any write or the close failed. The destructor
 * abandons a stream that was never finished, so an early return leaves no half-written file.
 * WriteWholeFile runs that whole sequence for one buffer.
 */
#include "decode/outputfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include "archive/archiveguard.h"
#include "decode/decompressor.h"

OutputFile::~OutputFile()
{
    if (stream)
        abandon();
}

bool OutputFile::create(const char* p, const ArchiveGuard* guard)
{
    refusedByGuard = false;
    if (stream || !p)
        return false;
    if (guard && guard->Protects(p)) {
        refusedByGuard = true;
        return false;
    }
    stream = std::fopen(p, "wb");
    if (!stream)
        return false;
    path = p;
    struct stat st;
    // The test is made on the open stream rather than on the path, so the later unlink decision
    // follows what fopen actually opened.
    regular = ::fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode);
    failed = false;
    return true;
}

bool OutputFile::write(const void* data, size_t length)
{
    if (!stream || failed)
        return false;
    if (length > 0 && std::fwrite(data, 1, length, stream) != length)
        failed = true;
    return !failed;
}

int OutputFile::finish()
{
    if (!stream)
        return DECODE_WRITE_FAILED;
    // fclose flushes what stdio still buffers, so a full disk may show only here.
    bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    if (failed || !closed) {
        // A device or other non-regular target is only closed and never unlinked.
        if (regular)
            ::unlink(path.c_str());
        return DECODE_WRITE_FAILED;
    }
    return DECODE_OK;
}

void OutputFile::abandon()
{
    failed = true;
    finish();
}

int WriteWholeFile(const char* path, const void* data, size_t length, const ArchiveGuard* guard, bool* refused)
{
    OutputFile out;
    bool created = out.create(path, guard);
    if (refused)
        *refused = out.refused();
    if (!created)
        return DECODE_WRITE_FAILED;
    out.write(data, length);
    return out.finish();
}
