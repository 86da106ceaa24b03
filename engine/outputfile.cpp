// SPDX-License-Identifier: GPL-2.0-or-later
// Output files of the decoder: checked writes, nothing half written left behind.
#include "engine/outputfile.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "codec/bitmap.h"
#include "engine/archiveguard.h"

Status WriteFailure(int error)
{
    // Both 0 and the -1 that a write records when errno gave nothing end up here, as a bare
    // WriteFailed with no system text.
    if (error <= 0)
        return Status(Code::WriteFailed);
    return Status(Code::WriteFailed, error, std::string(CodeText(Code::WriteFailed)) + ": " + std::strerror(error));
}

OutputFile::~OutputFile()
{
    // A stream still open means finish was never reached, so the file is treated as failed and a
    // regular one is removed.
    if (stream)
        abandon();
}

Status OutputFile::create(const char* p, const ArchiveGuard* guard)
{
    if (stream || !p)
        return Status(Code::WriteFailed);
    // Checked before fopen, since opening with "wb" would truncate the protected file at once.
    if (guard && guard->Protects(p))
        return Status(Code::ReplacesArchive);
    errno = 0;
    stream = std::fopen(p, "wb");
    if (!stream)
        return WriteFailure(errno);
    path = p;
    struct stat st;
    // If fstat fails, the file counts as not regular, so a later failure leaves it in place.
    regular = ::fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode);
    writeError = 0;
    return Status();
}

bool OutputFile::write(const void* data, size_t length)
{
    if (!stream || writeError)
        return false;
    errno = 0;
    // Only the first failure is kept, since later calls return early; a short write with errno
    // unset is recorded as -1.
    if (length > 0 && std::fwrite(data, 1, length, stream) != length)
        writeError = errno ? errno : -1;
    return !writeError;
}

Status OutputFile::finish()
{
    if (!stream)
        return Status(Code::WriteFailed);
    // fclose flushes what stdio still buffers, so a full disk may show only here.
    errno = 0;
    bool closed = std::fclose(stream) == 0;
    int closeError = closed ? 0 : errno;
    // The stream is dropped even when fclose fails, since it may not be used after fclose in any
    // case.
    stream = nullptr;
    if (writeError || !closed) {
        if (regular)
            ::unlink(path.c_str());
        // A write's errno wins; otherwise the close's errno is used, which is 0 after abandon with
        // a clean close, giving a bare WriteFailed.
        return WriteFailure(writeError > 0 ? writeError : closeError);
    }
    return Status();
}

void OutputFile::abandon()
{
    if (!writeError)
        writeError = -1;
    finish();
}

Status WriteWholeFile(const char* path, const void* data, size_t length, const ArchiveGuard* guard)
{
    OutputFile out;
    Status created = out.create(path, guard);
    if (!created.Ok())
        return created;
    out.write(data, length);
    return out.finish();
}

Status WriteBitmapFile(const char* path, unsigned width, unsigned height, const unsigned char* pixels,
                       const ArchiveGuard* guard)
{
    if (!BmpSizeFits(width, height))
        return Status(Code::Damaged);
    OutputFile out;
    Status created = out.create(path, guard);
    if (!created.Ok())
        return created;
    return WriteBitmap(out, width, height, pixels);
}

Status WriteBitmap(OutputFile& out, unsigned width, unsigned height, const unsigned char* pixels,
                   const PictureOptions& picture, uint64_t* bytes)
{
    uint64_t written = 0;
    BitmapResult converted = ConvertGameBitmap(
        width, height, pixels,
        [&out, &written](const unsigned char* data, size_t length) {
            // Counted before the write, so `bytes` includes a chunk whose write failed.
            written += length;
            return out.write(data, length);
        },
        picture);
    if (bytes)
        *bytes = written;
    // SinkFailed is a write failure already held in `out`, which finish reports with its errno;
    // any other failure is the picture's own.
    if (converted != BitmapResult::Ok && converted != BitmapResult::SinkFailed) {
        out.abandon();
        return Status(Code::Damaged);
    }
    return out.finish();
}
