// SPDX-License-Identifier: GPL-2.0-or-later
// Change sets over an archive, written beside it, read back and only then put in its place.
#include "engine/archivewriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <lzo/lzo1x.h>

#include "engine/entrydecoder.h"
#include "format/archivelayout.h"
#include "format/safename.h"
#include "format/vskformat.h"
#include "support/nametable.h"
#include "support/orderedpool.h"

namespace {

// Both the file size and every stored offset are 32-bit values, so 0xFFFFFFFF is the largest size
// or position allowed. Open and save both check against it.
const uint64_t kMaxArchive = 0xFFFFFFFFull;   // positions and sizes are 32-bit
// CheckEntryName refuses longer names. entryBytes stores the length in one byte, and this limit
// keeps it well inside that byte.
const size_t kRowNameMax = 39;                // what a row of the table holds
// Sets both the buffer size for copies that fall back from copy_file_range to pread and pwrite,
// and the chunk size of the comparisons in sameBytes.
const size_t kCopyBlock = 8u << 20;
// Each copy_file_range call moves at most 32 MiB, so every stretch can be handed to
// sync_file_range as soon as it lands.
const size_t kWriteBackStep = 32u << 20;
// A temporary name is a dot, the archive's base name, this infix, the pid, a dash and six mkstemp
// characters. IsTemporaryFileOf and Leftovers recognise exactly that shape.
const char kTempInfix[] = ".vez-tmp-";

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts output longer than 1023 bytes. The result is used only for messages.
std::string format(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Returns "." for a bare name and "/" for a file in the root, so folder + "/" + name stays a
// usable path. For example, "a/b/c.vsk" gives "a/b".
std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only A to Z are folded. Bytes above 0x7F are left alone, so names that differ only in non-ASCII
// letter case count as different.
std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string shown(const std::string& name)
{
    return "\"" + ArchiveTextToUtf8(name.c_str()) + "\"";
}

// Any method other than Zlib or Lzo stores the bytes uncompressed.
unsigned char codeFor(WriteMethod m)
{
    return m == WriteMethod::Zlib ? STORED_CODE_ZLIB : m == WriteMethod::Lzo ? STORED_CODE_LZO : STORED_CODE_NONE;
}

EntryKind kindOf(unsigned char code)
{
    return code == STORED_CODE_ZLIB ? EntryKind::Zlib : code == STORED_CODE_LZO ? EntryKind::Lzo : EntryKind::Stored;
}

// Computes a standard CRC-32 starting from 0. save records it for each content, and the read-back
// compares decoded bytes against it.
uint32_t contentCrc(const unsigned char* p, size_t n)
{
    return libdeflate_crc32(0, p, n);
}

// The stored body of an entry: compressed kinds get the 8-byte header of sizes.
Status compress(unsigned char code, const unsigned char* in, size_t n, int level, std::vector<unsigned char>& out)
{
    // Uncompressed kinds are the input copied as is, with no size header.
    if (code != STORED_CODE_ZLIB && code != STORED_CODE_LZO) {
        out.assign(in, in + n);
        return Status();
    }
    // The header holds both sizes as 32-bit values, so larger input could not be described in it.
    if (n > kMaxArchive)
        return Status(Code::ArchiveTooLarge, 0, format("%zu bytes are more than an entry can hold", n));
    size_t bound;
    if (code == STORED_CODE_ZLIB) {
        // Keeps one compressor per thread between calls and remakes it only when the level
        // changes. Worker threads therefore never share one, and no entry pays for a fresh
        // allocation.
        thread_local struct Compressor {
            libdeflate_compressor* c = nullptr;
            int level = 0;
            ~Compressor() { if (c) libdeflate_free_compressor(c); }
        } z;
        if (!z.c || z.level != level) {
            if (z.c)
                libdeflate_free_compressor(z.c);
            z.c = libdeflate_alloc_compressor(level);
            z.level = level;
        }
        if (!z.c)
            return Status(Code::WriteFailed, ENOMEM, "no memory to compress");
        // The bound is libdeflate's worst case for this input length, so a return of 0 from the
        // compress call means failure rather than lack of room.
        bound = libdeflate_zlib_compress_bound(z.c, n);
        out.resize(COMPRESSED_HEADER_SIZE + bound);
        size_t len = libdeflate_zlib_compress(z.c, in, n, out.data() + COMPRESSED_HEADER_SIZE, bound);
        if (len == 0)
            return Status(Code::WriteFailed, 0, "zlib compression failed");
        out.resize(COMPRESSED_HEADER_SIZE + len);
    } else {
        // A function-local static runs lzo_init once for the whole process, with thread-safe
        // initialisation, and every later call reuses the result.
        static const bool ready = lzo_init() == LZO_E_OK;
        if (!ready)
            return Status(Code::LzoInit);
        // LZO1X-999 needs a work area of LZO1X_999_MEM_COMPRESS bytes. One area per thread lets
        // entries compress in parallel.
        thread_local std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
        // This is LZO1X's worst-case growth. For example, 1600 input bytes may need 1600 + 100 +
        // 64 + 3 = 1767 bytes.
        bound = n + n / 16 + 64 + 3;
        out.resize(COMPRESSED_HEADER_SIZE + bound);
        lzo_uint len = 0;
        if (lzo1x_999_compress(in, lzo_uint(n), out.data() + COMPRESSED_HEADER_SIZE, &len, work.data()) != LZO_E_OK)
            return Status(Code::WriteFailed, 0, "LZO compression failed");
        out.resize(COMPRESSED_HEADER_SIZE + len);
    }
    // The decoded length comes first and the stream length second. Open reads the second field
    // (head + 4) to find how far a compressed entry reaches.
    StoreU32(out.data(), uint32_t(n));
    StoreU32(out.data() + 4, uint32_t(out.size() - COMPRESSED_HEADER_SIZE));
    return Status();
}

// pwrite at explicit positions leaves the descriptor's offset unused, so parts can be written at
// any position in any order. Short writes continue, EINTR retries, and any other error stops with
// errno in `error`.
bool writeAll(int fd, const unsigned char* p, size_t n, uint64_t pos, int& error)
{
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, off_t(pos));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        p += w;
        n -= size_t(w);
        pos += uint64_t(w);
    }
    return true;
}

// Copies in the kernel where it can, through a buffer where it cannot.
bool copyRange(int in, uint64_t from, int out, uint64_t to, uint64_t n, int& error)
{
    // Starts with copy_file_range and switches to the buffered path for the rest of the call once
    // the kernel says it cannot copy between these two files.
    bool kernel = true;
    std::vector<unsigned char> buf;
    while (n > 0) {
        if (kernel) {
            loff_t a = loff_t(from), b = loff_t(to);
            // copy_file_range advances its own copies a and b, not from and to, so the positions
            // are advanced by hand by the count it returns.
            ssize_t c = copy_file_range(in, &a, out, &b, size_t(std::min<uint64_t>(n, kWriteBackStep)), 0);
            if (c > 0) {
                // The disk starts on each stretch while the next is copied, so the flush
                // at the end waits for little more than the last one.
                sync_file_range(out, off_t(to), off_t(c), SYNC_FILE_RANGE_WRITE);
                from += uint64_t(c);
                to += uint64_t(c);
                n -= uint64_t(c);
                continue;
            }
            if (c < 0 && errno == EINTR)
                continue;
            // These errnos mean the kernel cannot do this copy, for example across filesystems or
            // on unsupported files, and the buffered path takes over. Any other error is a real
            // failure.
            if (c < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                error = errno;
                return false;
            }
            // A zero return means the source ended before n bytes were copied. It is reported as
            // EIO instead of looping forever.
            if (c == 0) {
                error = EIO;   // the original is shorter than when it was read
                return false;
            }
            kernel = false;
        }
        // The 8 MiB buffer is allocated only once the fallback is reached.
        if (buf.empty())
            buf.resize(kCopyBlock);
        size_t want = size_t(std::min<uint64_t>(n, buf.size()));
        ssize_t r = pread(in, buf.data(), want, off_t(from));
        if (r < 0 && errno == EINTR)
            continue;
        // A zero-length read likewise means the original is shorter than the range, and it is also
        // reported as EIO.
        if (r <= 0) {
            error = r < 0 ? errno : EIO;
            return false;
        }
        if (!writeAll(out, buf.data(), size_t(r), to, error))
            return false;
        from += uint64_t(r);
        to += uint64_t(r);
        n -= uint64_t(r);
    }
    return true;
}

// Whether the `n` bytes at `a` in the original equal those at `b` in the new file, where
// `written` lists what was written over copied bytes afterwards (new position, bytes).
// Bytes copied in the kernel are copies or the copy failed; what can go wrong is where
// they went, which the first and last bytes of a copied stretch show. `all` compares
// every byte.
bool sameBytes(int fa, uint64_t a, int fb, uint64_t b, uint64_t n, bool all,
               const std::vector<std::pair<uint64_t, std::vector<unsigned char>>>& written)
{
    // With 4096-byte edges, a 1 MiB stretch is checked at its first and last 4 KiB only, while a
    // stretch of 8 KiB or less is compared whole.
    const uint64_t kEdge = 4096;
    std::vector<unsigned char> x, y;
    // Reads `len` bytes from each file in chunks of at most kCopyBlock, overlays onto the
    // original's chunk every later write that falls inside it, then compares. A short read from
    // either file counts as a difference.
    auto compare = [&](uint64_t from, uint64_t len) {
        while (len > 0) {
            size_t chunk = size_t(std::min<uint64_t>(len, kCopyBlock));
            x.resize(chunk);
            y.resize(chunk);
            if (pread(fa, x.data(), chunk, off_t(a + from)) != ssize_t(chunk) ||
                pread(fb, y.data(), chunk, off_t(b + from)) != ssize_t(chunk))
                return false;
            const uint64_t lo = b + from, hi = lo + chunk;
            // `written` must be sorted by position so that lower_bound can find the first write
            // ending after lo. save sorts it before calling.
            auto w = std::lower_bound(written.begin(), written.end(), lo,
                                      [](const std::pair<uint64_t, std::vector<unsigned char>>& p, uint64_t v) {
                                          return p.first + p.second.size() <= v;
                                      });
            // Only the bytes of each write that lie inside [lo, hi) are overlaid, so a write
            // straddling a chunk edge is split. For example, a 4-byte patch at lo-2 sets only x[0]
            // and x[1].
            for (; w != written.end() && w->first < hi; ++w)
                for (size_t i = 0; i < w->second.size(); ++i)
                    if (w->first + i >= lo && w->first + i < hi)
                        x[size_t(w->first + i - lo)] = w->second[i];
            if (x != y)
                return false;
            from += chunk;
            len -= chunk;
        }
        return true;
    };
    if (all || n <= 2 * kEdge)
        return compare(0, n);
    return compare(0, kEdge) && compare(n - kEdge, kEdge);
}

Status writeFailure(int error, const std::string& what)
{
    return Status(Code::WriteFailed, error, what + ": " + std::strerror(error));
}

// Signal 0 only probes. Success, or EPERM for another user's process, means a process with that
// pid exists. A pid of 0 or below, as strtol gives for no digits, counts as not alive.
bool processAlive(long pid)
{
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Sort order of a directory's names: plain byte order, ASCII letter case ignored, or none.
enum class NameOrder { Bytes, IgnoringCase, None };

// A list is in an order only when every adjacent pair is in that order, and a list of 0 or 1 names
// counts as Bytes. For example, ["a","B"] is IgnoringCase only, and ["b","A"] is None.
NameOrder detectOrder(const std::vector<std::string>& names)
{
    bool bytes = true, folded = true;
    for (size_t i = 1; i < names.size() && (bytes || folded); ++i) {
        if (names[i - 1] > names[i])
            bytes = false;
        if (lowerAscii(names[i - 1]) > lowerAscii(names[i]))
            folded = false;
    }
    return bytes ? NameOrder::Bytes : folded ? NameOrder::IgnoringCase : NameOrder::None;
}

// save appends additions itself when the order is None, so this is consulted only for Bytes or
// IgnoringCase.
bool before(NameOrder order, const std::string& a, const std::string& b)
{
    return order == NameOrder::Bytes ? a < b : lowerAscii(a) < lowerAscii(b);
}

} // namespace

// Checks, in order: empty, embedded zero byte, longer than 39 bytes, path separators, control
// bytes. Last, it checks that SafeEntryName leaves the name as it reads in UTF-8, so an extraction
// would write a file of that very name.
Status CheckEntryName(const std::string& name)
{
    auto bad = [&](const std::string& why) { return Status(Code::BadName, 0, "bad entry name " + shown(name) + ": " + why); };
    if (name.empty())
        return Status(Code::BadName, 0, "bad entry name: the name is empty");
    // A std::string can hold a zero byte that the C-string calls below would stop at, so it is
    // caught first.
    if (name.find('\0') != std::string::npos)
        return bad("it holds a zero byte");
    if (name.size() > kRowNameMax)
        return bad(format("it is %zu bytes long; the archive's table shows at most %zu", name.size(), kRowNameMax));
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return bad("it holds a path separator");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return bad("it holds a control character");
    std::string safe = SafeEntryName(name.c_str());
    if (safe != ArchiveTextToUtf8(name.c_str()))
        return bad("extraction would have to write it as " + shown(safe));
    return Status();
}

// Accepts the dot-name-infix prefix, a non-empty run of digits, a dash and exactly six more
// characters. For example, ".data.vsk.vez-tmp-4182-Ab3xQz" matches for data.vsk.
bool IsTemporaryFileOf(const std::string& archivePath, const std::string& fileName)
{
    std::string prefix = "." + baseName(archivePath) + kTempInfix;
    if (fileName.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string rest = fileName.substr(prefix.size());
    // The first dash after the prefix ends the pid. The six characters after it are checked only
    // for their count.
    size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != 6)
        return false;
    return std::all_of(rest.begin(), rest.begin() + long(dash), [](char c) { return c >= '0' && c <= '9'; });
}

// Scans the archive's folder for temporary files of earlier saves and deletes those whose process
// is gone. A folder that cannot be opened leaves both lists as they were.
void Leftovers(const std::string& archivePath, std::vector<std::string>& removed, std::vector<std::string>* kept)
{
    std::string folder = folderOf(archivePath);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::string prefix = "." + baseName(archivePath) + kTempInfix;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (!IsTemporaryFileOf(archivePath, name))
            continue;
        // Parses the pid that IsTemporaryFileOf has already checked to be all digits.
        long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        std::string path = folder + "/" + name;
        // A save still running in another process keeps its file.
        if (pid != long(getpid()) && processAlive(pid)) {
            if (kept)
                kept->push_back(path);
            continue;
        }
        if (pid == long(getpid()))
            continue;   // one of this process's own saves in progress
        // A file that cannot be unlinked is reported as kept, not as removed.
        if (unlink(path.c_str()) == 0)
            removed.push_back(path);
        else if (kept)
            kept->push_back(path);
    }
    closedir(dir);
}

namespace {

// The content of one replaced row or one addition, referenced by index from RowState::content and
// Added::content.
struct PendingContent {
    EntryContent source;
    // The stored-code byte the content is written with: the row's own code when it replaces a row,
    // or the chosen method when it is added.
    unsigned char code = 0;
    // Filled in when written: what the read-back checks the decoded entry against.
    uint64_t length = 0;
    uint32_t crc = 0;
    // The length of the stored body, header included. It becomes the directory entry's size field.
    uint64_t stored = 0;
};

// The edit state of one original row, parallel by index to entries and extents.
struct RowState {
    // Indexes the row's directory in layout.directories; `entry` is its position within that
    // directory.
    int dir;
    int entry;
    std::string name;
    bool removed = false;
    bool renamed = false;
    int content = -1;   // index into contents when replaced
};

struct Added {
    std::string name;
    int dir;
    int content;
};

// Where an entry's bytes lie in the original file. It stays invalid for an entry in another
// archive file, or one whose bytes could not be bounded inside this file.
struct Extent {
    uint64_t start = 0, length = 0;
    bool valid = false;
};

// One stretch of the new file, in file order: a range of the original copied, new entry
// data, a part built once every position is known (directory headers and entries), or a
// range of the original left out.
struct Piece {
    enum Kind { Copy, Data, Built, Drop } kind;
    uint64_t a, b;       // the original's range it stands for (a == b: inserted)
    int ref = -1;        // Data: content; Built: (directory << 1) | body
    uint64_t newStart = 0, newLength = 0;
    int order = 0;       // keeps insertions at one position in the order they were made
};

// A byte range of the original with an id: rows use their index, the file header -1, the table -2,
// and directory i's header and body -3-2i and -4-2i.
struct Region {
    uint64_t a, b;
    int id;
};

} // namespace

// Holds the layout and stored entries as read, the edits laid over them, and the mapping used to
// read stored content. Rows, entries and extents share one index.
struct ArchiveEditor::Impl {
    Impl() = default;
    // The name table asks this very object for names.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::string path, fileName;
    bool ready = false;   // an archive was read
    // The stat taken when the file was opened. save compares its inode, device, size and
    // nanosecond mtime to catch a file changed by someone else.
    struct stat opened {};
    ArchiveLayout layout;
    std::vector<RowState> rows;
    std::vector<StoredEntry> entries;
    std::vector<Extent> extents;
    std::vector<Added> added;
    std::vector<PendingContent> contents;
    // Mapped on first need by Content and kept for later reads. It is mutable so that the const
    // Content can map it.
    mutable ArchiveMapping original;

    bool changed() const
    {
        if (!added.empty())
            return true;
        for (const RowState& r : rows)
            if (r.removed || r.renamed || r.content >= 0)
                return true;
        return false;
    }
    // The row or pending addition holding `name` now: row >= 0, or -(added index) - 2, or -1.
    int holder(const std::string& name, bool ignoreCase) const;
    // Who holds each name, letter case folded: rows (>= 0) and additions (-index - 2). An
    // id goes in once its name is set, and out before its name changes.
    struct NameOfHolder {
        const Impl* impl;
        // Rows are ids 0 and up, and additions are -(index) - 2, which leaves -1 free to mean
        // none. For example, addition 0 is id -2 and addition 3 is id -5.
        const std::string& operator()(int id) const
        {
            return id >= 0 ? impl->rows[size_t(id)].name : impl->added[size_t(-id - 2)].name;
        }
    };
    NameTable<NameOfHolder, true> names{NameOfHolder{this}};
    int firstHereDirectory() const;
    Status checkRow(int row, const char* what) const;
    Status save(const SaveOptions& options, SaveReport& report);
};

int ArchiveEditor::Impl::holder(const std::string& name, bool ignoreCase) const
{
    // The first row in table order, else the first addition.
    int best = -1;
    names.ForEach(name, [&](int id) {
        const std::string& n = id >= 0 ? rows[size_t(id)].name : added[size_t(-id - 2)].name;
        // With ignoreCase false, candidates from the case-folded table whose name differs in case
        // are skipped, so "A.tga" does not find "a.tga".
        if (!ignoreCase && n != name)
            return;
        // A row beats any addition, and a lower row index beats a higher one. Among additions, the
        // larger id wins, which is the earlier addition: -2 comes before -3.
        if (best == -1 || (id >= 0 && (best < 0 || id < best)) || (id < 0 && best < 0 && id > best))
            best = id;
    });
    return best;
}

// Additions go into the first directory whose data lies in this file. The result is -1 when every
// directory points to another file.
int ArchiveEditor::Impl::firstHereDirectory() const
{
    for (size_t i = 0; i < layout.directories.size(); ++i)
        if (layout.directories[i].here)
            return int(i);
    return -1;
}

// Refuses a row that is out of range, already removed, or in a directory whose data lies in
// another archive file. `what` names the action in the message.
Status ArchiveEditor::Impl::checkRow(int row, const char* what) const
{
    if (row < 0 || size_t(row) >= rows.size())
        return Status(Code::NoSuchRow, 0, format("no row %d to %s", row, what));
    const RowState& r = rows[size_t(row)];
    if (r.removed)
        return Status(Code::NoSuchRow, 0, "cannot " + std::string(what) + " " + shown(r.name) + ": it is removed");
    const LayoutDirectory& d = layout.directories[size_t(r.dir)];
    if (!d.here)
        return Status(Code::OtherArchive, 0,
                      "cannot " + std::string(what) + " " + shown(r.name) + ": its data lies in the archive file " +
                          shown(d.archiveName));
    return Status();
}

ArchiveEditor::ArchiveEditor() : d(new Impl) {}
ArchiveEditor::~ArchiveEditor() = default;

Status ArchiveEditor::Open(const std::string& where)
{
    // Save passes d->path itself.
    const std::string path = where;   // may be the path of the state let go of here
    // Any earlier archive, its pending changes and its mapping are dropped before reading. A
    // failed Open therefore leaves an editor that is not ready.
    d.reset(new Impl);
    d->path = path;
    d->fileName = baseName(path);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return Status(Code::CannotOpen, errno, "cannot open " + path + ": " + std::strerror(errno));
    if (fstat(fileno(f), &d->opened) != 0 || !S_ISREG(d->opened.st_mode)) {
        std::fclose(f);
        return Status(Code::CannotOpen, 0, path + " is not a regular file");
    }
    // Positions in a larger file could not be stored in 32 bits.
    if (uint64_t(d->opened.st_size) > kMaxArchive) {
        std::fclose(f);
        return Status(Code::ArchiveDamaged, 0, path + " is larger than an archive can be");
    }
    std::string why;
    bool badSignature = false;
    // badSignature separates a file that is not an archive from a damaged one, and picks between
    // the two codes below.
    bool ok = ReadArchiveLayout(f, uint64_t(d->opened.st_size), d->fileName, d->layout, why, badSignature);
    std::fclose(f);
    if (!ok)
        return Status(badSignature ? Code::NotAnArchive : Code::ArchiveDamaged, 0, path + ": " + why);

    // Rows are numbered directory by directory, in entry order, so row i is also entries[i] and
    // extents[i].
    size_t total = 0;
    for (const LayoutDirectory& dir : d->layout.directories)
        total += dir.entries.size();
    d->rows.reserve(total);
    d->entries.reserve(total);
    d->extents.reserve(total);
    d->names.Reserve(total);
    for (size_t di = 0; di < d->layout.directories.size(); ++di) {
        const LayoutDirectory& dir = d->layout.directories[di];
        for (size_t ei = 0; ei < dir.entries.size(); ++ei) {
            const LayoutEntry& e = dir.entries[ei];
            d->rows.push_back(RowState{int(di), int(ei), e.name});
            d->names.Add(int(d->rows.size()) - 1);
            StoredEntry s;
            s.name = e.name;
            s.archiveFile = dir.archiveName;
            // here is false for a directory whose data lies in another archive file. Its rows get
            // no extent and can only be read.
            s.here = dir.here;
            s.code = e.code;
            s.size = e.size;
            s.offset = e.offset;
            s.directory = int(di);
            d->entries.push_back(std::move(s));
            d->extents.push_back(Extent());
        }
    }
    // Where each entry's bytes lie in this file: a compressed entry's stream as its header
    // states it, and as far as its size reaches (which may count the header or not). Where
    // the next entry begins right at the end its size gives, the size settles it without a
    // read: thousands of small reads (or page faults) cost more than the rest of a save.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Status(Code::CannotOpen, errno, "cannot open " + path + ": " + std::strerror(errno));
    const uint64_t size = d->layout.fileSize;
    // Holds the (absolute start, row) of each entry in this file, sorted by start so the next
    // entry's start can be found.
    std::vector<std::pair<uint64_t, size_t>> starts;
    for (size_t i = 0; i < d->rows.size(); ++i)
        if (d->entries[i].here)
            starts.push_back({uint64_t(d->layout.dataBase) + d->entries[i].offset, i});
    std::sort(starts.begin(), starts.end());
    for (size_t k = 0; k < starts.size(); ++k) {
        const uint64_t start = starts[k].first;
        const size_t i = starts[k].second;
        const StoredEntry& s = d->entries[i];
        uint64_t length = s.size;
        if (s.code == STORED_CODE_ZLIB || s.code == STORED_CODE_LZO) {
            // Entries that share a start are skipped when looking for the next distinct start.
            size_t next = k + 1;
            while (next < starts.size() && starts[next].first == start)
                ++next;
            // For example, an entry at 1000 with size 500 and the next distinct start at 1500 is
            // settled with length 500. If the next entry starts at 1600, the header is read
            // instead.
            bool settled = length >= COMPRESSED_HEADER_SIZE && next < starts.size() && starts[next].first == start + length;
            unsigned char head[COMPRESSED_HEADER_SIZE];
            if (!settled) {
                // A header that lies past the end or cannot be read leaves the extent invalid.
                if (start + COMPRESSED_HEADER_SIZE > size ||
                    pread(fd, head, sizeof head, off_t(start)) != ssize_t(sizeof head))
                    continue;
                // Takes the larger of the row's size and the header plus the stated stream length.
                // For example, a size of 92 with a stated stream of 92 gives 100.
                length = std::max<uint64_t>(length, COMPRESSED_HEADER_SIZE + uint64_t(LoadU32(head + 4)));
            }
        }
        // An extent that would run past the end stays invalid. save then treats the entry as
        // having no bytes of its own in this file.
        if (start + length > size)
            continue;
        d->extents[i] = Extent{start, length, true};
    }
    close(fd);
    d->ready = true;
    return Status();
}

const std::string& ArchiveEditor::Path() const { return d->path; }
int ArchiveEditor::RowCount() const { return int(d->rows.size()); }

const StoredEntry* ArchiveEditor::Entry(int row) const
{
    return row >= 0 && size_t(row) < d->entries.size() ? &d->entries[size_t(row)] : nullptr;
}

// The lookup is exact-case, and a pending addition is not a row, so it gives -1.
int ArchiveEditor::Find(const std::string& name) const
{
    int h = d->holder(name, false);
    return h >= 0 ? h : -1;
}

Status ArchiveEditor::Content(int row, std::vector<unsigned char>& out) const
{
    if (row < 0 || size_t(row) >= d->rows.size())
        return Status(Code::NoSuchRow);
    const RowState& r = d->rows[size_t(row)];
    // Replaced content comes straight from its source, through the load callback when one is set,
    // otherwise from the held bytes. Nothing is decoded.
    if (r.content >= 0) {
        const EntryContent& c = d->contents[size_t(r.content)].source;
        if (c.load)
            return c.load(out);
        out = c.bytes;
        return Status();
    }
    const StoredEntry& s = d->entries[size_t(row)];
    ArchiveMapping other;
    ArchiveMapping* a = &d->original;
    if (!s.here) {
        // Another archive file is looked for beside this one, with its name cut to the first 15
        // bytes and letter case ignored. The mapping closes when `other` goes out of scope.
        Status st = other.Open(folderOf(d->path) + "/" + s.archiveFile.substr(0, 15), false);
        if (!st.Ok())
            return st;
        a = &other;
    } else if (!a->Mapped()) {
        Status st = a->Open(d->path, true);
        if (!st.Ok())
            return st;
    }
    EntryJob job;
    job.kind = kindOf(s.code);
    job.offset = s.offset;
    job.size = s.size;
    // At most 0xFFFFFFFF decoded bytes are kept.
    MemoryOutput mem(out, kMaxArchive);
    EntryOutcome outcome;
    return DecodeEntry(*a, job, &mem, outcome);
}

Status ArchiveEditor::Replace(int row, EntryContent content)
{
    Status ok = d->checkRow(row, "replace");
    if (!ok.Ok())
        return ok;
    RowState& r = d->rows[size_t(row)];
    // The same bytes again are no change: the entry keeps its stored bytes, so putting
    // back an untouched file leaves the archive as it was.
    if (!content.load) {
        std::vector<unsigned char> now;
        int keep = r.content;
        r.content = -1;
        if (Content(row, now).Ok() && now == content.bytes)
            return Status();
        r.content = keep;
    }
    // A row replaced again reuses its slot. A new slot takes the row's own compression code.
    if (r.content < 0) {
        r.content = int(d->contents.size());
        d->contents.push_back({});
        d->contents.back().code = d->entries[size_t(row)].code;
    }
    d->contents[size_t(r.content)].source = std::move(content);
    return Status();
}

Status ArchiveEditor::Add(const std::string& name, EntryContent content, WriteMethod method)
{
    if (!d->ready)
        return Status(Code::NoArchive);
    int h = d->holder(name, false);
    // An existing row of exactly this name is replaced instead. A pending addition of exactly this
    // name gets the new content but keeps the method it was first given.
    if (h >= 0)
        return Replace(h, std::move(content));
    if (h <= -2) {
        d->contents[size_t(d->added[size_t(-h - 2)].content)].source = std::move(content);
        return Status();
    }
    // The name rules are checked only for a name that is new.
    Status ok = CheckEntryName(name);
    if (!ok.Ok())
        return ok;
    // The folded lookup comes next. Any holder found now differs from the name only in letter
    // case.
    int clash = d->holder(name, true);
    if (clash != -1) {
        std::string other = clash >= 0 ? d->rows[size_t(clash)].name : d->added[size_t(-clash - 2)].name;
        return Status(Code::BadName, 0,
                      "cannot add " + shown(name) + ": the archive holds " + shown(other) +
                          ", and names that differ only in letter case are one file where the game runs");
    }
    int dir = d->firstHereDirectory();
    if (dir < 0)
        return Status(Code::OtherArchive, 0,
                      "cannot add " + shown(name) + ": no directory of this archive keeps its data in it");
    PendingContent c;
    c.source = std::move(content);
    c.code = codeFor(method);
    d->contents.push_back(std::move(c));
    d->added.push_back({name, dir, int(d->contents.size()) - 1});
    // Addition n has id -n-2. With n = size()-1, that is -size()-1.
    d->names.Add(-int(d->added.size()) - 1);
    return Status();
}

Status ArchiveEditor::Remove(int row)
{
    Status ok = d->checkRow(row, "remove");
    if (!ok.Ok())
        return ok;
    RowState& r = d->rows[size_t(row)];
    r.removed = true;
    // The name leaves the table, so it can be added or renamed to again. The row keeps its slot
    // and index.
    d->names.Erase(row);
    // The replacement's bytes are dropped. A removed row gets no Data piece, so the slot is never
    // written.
    if (r.content >= 0)
        d->contents[size_t(r.content)].source = EntryContent();
    return Status();
}

Status ArchiveEditor::Rename(int row, const std::string& newName)
{
    Status ok = d->checkRow(row, "rename");
    if (!ok.Ok())
        return ok;
    RowState& r = d->rows[size_t(row)];
    if (newName == r.name)
        return Status();
    ok = CheckEntryName(newName);
    if (!ok.Ok())
        return ok;
    int clash = d->holder(newName, true);
    // A clash with the row itself is allowed, so a change of letter case alone, "a.tga" to
    // "A.tga", passes.
    if (clash != -1 && clash != row) {
        std::string other = clash >= 0 ? d->rows[size_t(clash)].name : d->added[size_t(-clash - 2)].name;
        return Status(Code::BadName, 0, "cannot rename " + shown(r.name) + " to " + shown(newName) +
                                            ": the archive holds " + shown(other) + " already");
    }
    d->names.Erase(row);
    r.name = newName;
    d->names.Add(row);
    // Renaming back to the stored name clears the flag, so it no longer counts as a change.
    r.renamed = newName != d->entries[size_t(row)].name;
    return Status();
}

bool ArchiveEditor::Changed() const { return d->changed(); }

// Returns every row to its stored name and state and rebuilds the name table from the rows alone.
// The archive stays open and mapped.
void ArchiveEditor::Discard()
{
    for (RowState& r : d->rows) {
        r.removed = r.renamed = false;
        r.content = -1;
        // The row's index comes from its pointer's distance to the start of rows.
        r.name = d->entries[size_t(&r - d->rows.data())].name;
    }
    d->added.clear();
    d->names.Clear();
    d->names.Reserve(d->rows.size());
    for (size_t i = 0; i < d->rows.size(); ++i)
        d->names.Add(int(i));
    d->contents.clear();
}

Status ArchiveEditor::Save(const SaveOptions& options, SaveReport* report)
{
    SaveReport local;
    SaveReport& rep = report ? *report : local;
    rep = SaveReport();
    if (!d->ready)
        return Status(Code::NoArchive);
    Status st = d->save(options, rep);
    // The editor reopens only after a save that replaced its own file. Writing to another path
    // leaves the editor on the original with its changes still pending.
    if (st.Ok() && !rep.writtenPath.empty() && rep.writtenPath == d->path) {
        // The archive is now the written one: later changes start from it.
        Status reopened = Open(d->path);
        // When the reopen fails, the editor is left not ready even though the file was written.
        if (!reopened.Ok())
            return reopened;
    }
    return st;
}

namespace {

// The positions of the new file, found from the pieces once their lengths are known.
class PositionMap {
public:
    // Maps positions of the original to the new file. It needs the pieces in original order, with
    // newStart and newLength already filled by the write pass.
    explicit PositionMap(const std::vector<Piece>& p, uint64_t newSize) : pieces(p), size(newSize) {}
    // The new position of the original's byte at `p`. `lower`: where something inserted at
    // `p` begins instead (the data base, from which inserted data counts).
    uint64_t operator()(uint64_t p, bool lower = false) const
    {
        // k is the first piece whose range ends after p: the piece that holds p, or the one that
        // follows it.
        size_t k = size_t(std::partition_point(pieces.begin(), pieces.end(), [&](const Piece& x) { return x.b <= p; }) -
                          pieces.begin());
        if (lower) {
            size_t j = k;
            // Inserted pieces (a == b == p) sort just before k. With lower set, the first of them
            // gives the position, so the data base lands in front of inserted data.
            while (j > 0 && pieces[j - 1].a == p && pieces[j - 1].b == p)
                --j;
            if (j < k)
                return pieces[j].newStart;
        }
        // A position at or past the end of every piece maps to the new size.
        if (k == pieces.size())
            return size;
        const Piece& x = pieces[k];
        if (p < x.a)
            return x.newStart;
        switch (x.kind) {
        // For example, a Copy piece covering [100, 200) of the original and written at 150 maps
        // position 120 to 170.
        case Piece::Copy: return x.newStart + (p - x.a);
        // Every position in a dropped range maps to where that range was, which is the start of
        // whatever follows.
        case Piece::Drop: return x.newStart;
        // An offset into a Data or Built piece is clamped to the piece's new length, so it cannot
        // point past the rebuilt part.
        default: return x.newStart + std::min(p - x.a, x.newLength);
        }
    }

private:
    const std::vector<Piece>& pieces;
    uint64_t size;
};

struct NewEntry {
    int row;     // >= 0: an entry of the original
    int added;   // else: index into the additions
};

// The raw 16 + N bytes of a directory entry.
std::vector<unsigned char> entryBytes(const std::vector<unsigned char>* old, const std::string& name, uint32_t size,
                                      uint32_t offset, unsigned char code)
{
    // The buffer is zero-filled, so a new entry's leading bytes are zero. An old entry's leading
    // bytes are copied over them, so fields not written here keep their values.
    std::vector<unsigned char> out(DIR_ENTRY_MIN_SIZE + name.size(), 0);
    if (old)
        std::memcpy(out.data(), old->data(), ENTRY_NAME_POS);
    StoreU32(out.data() + ENTRY_SIZE_POS, size);
    StoreU32(out.data() + ENTRY_OFFSET_POS, offset);
    out[ENTRY_CODE_POS] = code;
    // Names are checked to at most 39 bytes, so the length fits in this one byte.
    out[ENTRY_NAME_LEN_POS] = uint8_t(name.size());
    std::memcpy(out.data() + ENTRY_NAME_POS, name.data(), name.size());
    return out;
}

// Owns a mkstemp file beside the destination. Destruction closes and unlinks it unless Release has
// handed it over after a rename.
class TempFile {
public:
    ~TempFile() { Remove(); }
    Status Create(const std::string& dest, mode_t mode)
    {
        // The file sits in the destination's folder so the final rename stays within one
        // filesystem, and so that Leftovers can find it.
        path = folderOf(dest) + "/." + baseName(dest) + kTempInfix + std::to_string(long(getpid())) + "-XXXXXX";
        std::vector<char> buf(path.begin(), path.end());
        buf.push_back('\0');
        fd = mkstemp(buf.data());
        if (fd < 0) {
            int e = errno;
            path.clear();
            return writeFailure(e, "cannot create a temporary file in " + folderOf(dest));
        }
        path = buf.data();
        // mkstemp creates the file readable only by its owner, so fchmod gives it the requested
        // mode.
        fchmod(fd, mode);
        return Status();
    }
    void Remove()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        if (!path.empty())
            unlink(path.c_str());
        path.clear();
    }
    // The file is in its place under another name now.
    void Release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        path.clear();
    }
    int fd = -1;
    std::string path;
};

} // namespace

Status ArchiveEditor::Impl::save(const SaveOptions& options, SaveReport& rep)
{
    const ArchiveLayout& L = layout;
    rep.oldSize = L.fileSize;
    // Without outPath, the archive itself is replaced. An outPath equal to the path as a string
    // also counts as replacing.
    const std::string dest = options.outPath.empty() ? path : options.outPath;
    const bool replacing = options.outPath.empty() || options.outPath == path;

    // The report's sizes are filled twice: here from the in-memory bytes, which counts 0 for
    // loaded content, and again after writing, from what was actually written.
    for (size_t i = 0; i < rows.size(); ++i) {
        const RowState& r = rows[i];
        if (r.removed)
            rep.changes.push_back({SaveChange::Removed, entries[i].name, "", 0, 0});
        else {
            if (r.renamed)
                rep.changes.push_back({SaveChange::Renamed, r.name, entries[i].name, 0, 0});
            if (r.content >= 0)
                rep.changes.push_back({SaveChange::Replaced, r.name, "", 0, 0});
        }
    }
    for (const Added& a : added)
        rep.changes.push_back({SaveChange::Added, a.name, "", 0, 0});
    for (SaveChange& c : rep.changes) {
        if (c.kind != SaveChange::Added && c.kind != SaveChange::Replaced)
            continue;
        int h = holder(c.name, false);
        const PendingContent& ct = contents[size_t(h >= 0 ? rows[size_t(h)].content : added[size_t(-h - 2)].content)];
        c.contentBytes = ct.source.load ? 0 : ct.source.bytes.size();
    }
    // Nothing changed and the target is the same file, so the save reports unchanged and writes
    // nothing. An unchanged archive sent to another outPath is still written as a copy.
    if (!changed() && replacing) {
        rep.unchanged = true;
        return Status();
    }

    // The original must still be the file that was read.
    struct stat now;
    // Inode, device, size and nanosecond mtime must all match what Open saw. Any write to the file
    // since then stops the save before anything is written.
    if (stat(path.c_str(), &now) != 0 || now.st_ino != opened.st_ino || now.st_dev != opened.st_dev ||
        now.st_size != opened.st_size || now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec)
        return Status(Code::ArchiveChanged, 0, path + " changed since it was opened; open it again");

    // Every known part of the original, to tell which parts stand alone.
    std::vector<Region> regions;
    enum { kHeaderId = -1, kTableId = -2 };
    regions.push_back({0, FILE_HEADER_SIZE, kHeaderId});
    // The section table is a count followed by one record per section.
    regions.push_back({L.tablePos, uint64_t(L.tablePos) + SECTION_COUNT_SIZE + uint64_t(L.sections.size()) * SECTION_RECORD_SIZE,
                       kTableId});
    // Directory parts get ids below the table's; entries their row.
    for (size_t i = 0; i < L.directories.size(); ++i) {
        const LayoutDirectory& dir = L.directories[i];
        regions.push_back({dir.headerPos, uint64_t(dir.headerPos) + dir.headerLength, -3 - int(2 * i)});
        regions.push_back({dir.bodyPos, uint64_t(dir.bodyPos) + dir.bodyLength, -4 - int(2 * i)});
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (extents[i].valid)
            regions.push_back({extents[i].start, extents[i].start + extents[i].length, int(i)});
    std::vector<Region> sorted;
    for (const Region& r : regions)
        if (r.b > r.a)
            sorted.push_back(r);
    std::sort(sorted.begin(), sorted.end(), [](const Region& x, const Region& y) { return x.a < y.a; });
    // Holds one flag per row, per directory header and body, and for the file header and table.
    // slot puts the negative ids after the rows: -1 at rows.size(), -2 at rows.size()+1, -3-2i at
    // rows.size()+2+2i.
    std::vector<char> shared(rows.size() + 2 * L.directories.size() + 3, 0);
    auto slot = [&](int id) { return id >= 0 ? size_t(id) : rows.size() + size_t(-id - 1); };
    {
        uint64_t maxEnd = 0;
        int maxId = 0;
        // Sweeps regions sorted by start. A region starting before the furthest end seen so far
        // shares bytes with the region owning that end, and both are marked. For example, with A
        // [0,100), B [50,60) and C [80,120): A is marked by B, B by A, and C and A by C.
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && sorted[i].a < maxEnd) {
                shared[slot(sorted[i].id)] = 1;
                shared[slot(maxId)] = 1;
            }
            if (i + 1 < sorted.size() && sorted[i + 1].a < sorted[i].b)
                shared[slot(sorted[i].id)] = 1;
            if (sorted[i].b > maxEnd) {
                maxEnd = sorted[i].b;
                maxId = sorted[i].id;
            }
        }
    }

    // Where new data goes: after the last entry data of this file, else at the data base.
    uint64_t insertAt = L.hasData ? L.dataBase : L.fileSize;
    // insertAt becomes the furthest end of any entry data in this file. For example, extents
    // ending at 5000 and 7000 put new data at 7000.
    bool anyData = false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (extents[i].valid) {
            insertAt = anyData ? std::max(insertAt, extents[i].start + extents[i].length) : extents[i].start + extents[i].length;
            anyData = true;
        }
    // insertAt is capped at the file's end.
    if (insertAt > L.fileSize)
        insertAt = L.fileSize;
    // New data is a zero-length piece at insertAt, so a known part that straddles that point would
    // be split by it.
    for (const Region& r : sorted)
        if (r.a < insertAt && insertAt < r.b)
            return Status(Code::ArchiveDamaged, 0,
                          path + ": the end of the entry data lies inside another part of the file; new data has no safe place");
    if (insertAt < L.dataBase)
        return Status(Code::ArchiveDamaged, 0, path + ": the data base lies after the entry data; new data has no safe place");

    // The entries of each directory of this file as they will be.
    std::vector<std::vector<NewEntry>> lists(L.directories.size());
    // A directory with any removed, renamed or replaced row, or any addition, is rebuilt whole.
    // Any other directory keeps its bytes and gets at most its offsets patched.
    std::vector<char> dirChanged(L.directories.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const RowState& r = rows[i];
        if (r.removed || r.renamed || r.content >= 0)
            dirChanged[size_t(r.dir)] = 1;
        if (!r.removed)
            lists[size_t(r.dir)].push_back({int(i), -1});
    }
    for (size_t di = 0; di < L.directories.size(); ++di) {
        std::vector<std::string> names;
        for (const LayoutEntry& e : L.directories[di].entries)
            names.push_back(e.name);
        // The directory's existing order decides where additions go. Under None, they are appended
        // in the order they were added.
        NameOrder order = detectOrder(names);
        std::vector<int> mine;
        for (size_t ai = 0; ai < added.size(); ++ai)
            if (added[ai].dir == int(di))
                mine.push_back(int(ai));
        if (mine.empty())
            continue;
        dirChanged[di] = 1;
        std::vector<NewEntry>& list = lists[di];
        if (order == NameOrder::None) {
            for (int ai : mine)
                list.push_back({-1, ai});
            continue;
        }
        // Each addition goes before the first entry that sorts after it.
        std::stable_sort(mine.begin(), mine.end(),
                         [&](int x, int y) { return before(order, added[size_t(x)].name, added[size_t(y)].name); });
        // For example, byte order with rows "a", "c", "e" and additions "d", "b" sorts the
        // additions to "b", "d" and merges them as a, b, c, d, e.
        std::vector<NewEntry> merged;
        merged.reserve(list.size() + mine.size());
        size_t next = 0;
        for (const NewEntry& e : list) {
            // Each row is preceded by every remaining addition that sorts before it. Additions
            // after the last row are appended after the loop.
            while (next < mine.size() && before(order, added[size_t(mine[next])].name, rows[size_t(e.row)].name))
                merged.push_back({-1, mine[next++]});
            merged.push_back(e);
        }
        while (next < mine.size())
            merged.push_back({-1, mine[next++]});
        list.swap(merged);
    }

    // The pieces of the new file.
    std::vector<Piece> edits;
    int order = 0;
    // A part is free when no other known region shares any of its bytes.
    auto structureFree = [&](int id) { return !shared[slot(id)]; };
    for (size_t di = 0; di < L.directories.size(); ++di) {
        if (!dirChanged[di])
            continue;
        const LayoutDirectory& dir = L.directories[di];
        // A directory that overlaps another part could not be rebuilt without changing that part
        // too.
        if (!structureFree(-3 - int(2 * di)) || !structureFree(-4 - int(2 * di)))
            return Status(Code::ArchiveDamaged, 0,
                          path + ": a directory shares its bytes with another part of the file; it cannot be rewritten safely");
        size_t count = lists[di].size();
        // The header is rebuilt only when the entry count changes. For the disc version it carries
        // one 4-byte word per entry plus one trailing word, so 10 entries add 44 bytes to
        // DDIR_HEADER_SIZE.
        if (count != dir.entries.size()) {
            uint64_t headerLength = DDIR_HEADER_SIZE;
            if (L.sections[size_t(dir.section)].version == DDIR_VERSION_WITH_DISC)
                headerLength += 4 * uint64_t(count) + 4;
            // ref packs the directory and the part together: directory 3's header is 6 and its
            // body is 7.
            edits.push_back({Piece::Built, dir.headerPos, uint64_t(dir.headerPos) + dir.headerLength, int(di << 1), 0,
                             headerLength, order++});
        }
        // Each entry takes DIR_ENTRY_MIN_SIZE bytes plus the bytes of its name.
        uint64_t bodyLength = 0;
        for (const NewEntry& e : lists[di])
            bodyLength += DIR_ENTRY_MIN_SIZE +
                          (e.row >= 0 ? rows[size_t(e.row)].name.size() : added[size_t(e.added)].name.size());
        edits.push_back({Piece::Built, dir.bodyPos, uint64_t(dir.bodyPos) + dir.bodyLength, int(di << 1 | 1), 0,
                         bodyLength, order++});
    }
    std::vector<int> dataPiece(contents.size(), -1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const RowState& r = rows[i];
        const Extent& x = extents[i];
        // alone means the entry's bytes are known and belong to no other region, so they can be
        // dropped or replaced in place.
        bool alone = x.valid && x.length > 0 && !shared[i];
        // A removed entry's bytes are cut only when alone. Otherwise they are copied as they are.
        if (r.removed && alone)
            edits.push_back({Piece::Drop, x.start, x.start + x.length, -1, 0, 0, order++});
        else if (!r.removed && r.content >= 0)
            edits.push_back({Piece::Data, alone ? x.start : insertAt, alone ? x.start + x.length : insertAt, r.content, 0, 0,
                             order++});
    }
    // Additions are zero-length insertions at insertAt, in the order they were made.
    for (const Added& a : added)
        edits.push_back({Piece::Data, insertAt, insertAt, a.content, 0, 0, order++});
    // Sorts by original start, then end, then creation order, so insertions at a position (a == b)
    // come before a piece that starts there.
    std::sort(edits.begin(), edits.end(), [](const Piece& x, const Piece& y) {
        return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.order < y.order;
    });
    std::vector<Piece> pieces;
    uint64_t cur = 0;
    // Gaps between edits become Copy pieces. An edit that starts before the previous one ended
    // means two edits claim the same bytes.
    for (const Piece& e : edits) {
        if (e.a < cur)
            return Status(Code::ArchiveDamaged, 0, path + ": parts of the file overlap; it cannot be rewritten safely");
        if (e.a > cur)
            pieces.push_back({Piece::Copy, cur, e.a, -1, 0, e.a - cur, 0});
        pieces.push_back(e);
        cur = e.b;
    }
    if (cur < L.fileSize)
        pieces.push_back({Piece::Copy, cur, L.fileSize, -1, 0, L.fileSize - cur, 0});
    // Rebuilt parts are found through their piece: an empty directory's entries take no
    // bytes of the original, so their position cannot be told from the original's.
    std::map<uint64_t, size_t> builtAt;   // record field position -> piece
    // Records the piece index of each content, which later gives the entry's new offset.
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].kind == Piece::Data)
            dataPiece[size_t(pieces[k].ref)] = int(k);
        if (pieces[k].kind == Piece::Built) {
            const LayoutDirectory& dir = L.directories[size_t(pieces[k].ref >> 1)];
            // The key is the original position of the section-record field that points at this
            // rebuilt part. Patching looks parts up by field, not by original offset.
            uint64_t field = L.sections[size_t(dir.section)].recordPos +
                             (pieces[k].ref & 1 ? SECTION_BODY_OFFSET_POS : SECTION_HEADER_OFFSET_POS);
            builtAt[field] = k;
        }
    }

    // A lower bound on the new size, in which compressed contents count as 0. For example, 3 GiB
    // of copied bytes plus a 1.5 GiB stored addition is 4.5 GiB and is refused before any write.
    uint64_t least = 0;
    for (const Piece& p : pieces)
        // Compressed content can shrink to almost nothing; only stored content is known.
        least += p.kind != Piece::Data ? p.newLength
                 : contents[size_t(p.ref)].code == STORED_CODE_ZLIB || contents[size_t(p.ref)].code == STORED_CODE_LZO
                     ? 0
                     : contents[size_t(p.ref)].source.bytes.size();
    if (least > kMaxArchive)
        return Status(Code::ArchiveTooLarge, 0, format("the archive would be at least %llu bytes, more than the format's 4 GiB",
                                                       static_cast<unsigned long long>(least)));
    // A dry run stops after every check that needs no writing.
    if (options.dryRun)
        return Status();

    // Writing.
    Leftovers(dest, rep.leftovers);
    // The new file takes the original's permission bits, including the setuid, setgid and sticky
    // bits.
    mode_t mode = opened.st_mode & 07777;
    TempFile temp;
    Status st = temp.Create(dest, mode);
    if (!st.Ok())
        return st;
    int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Status(Code::CannotOpen, errno, "cannot open " + path + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } inCloser{in};

    // 0 threads means one per hardware thread, at least 1. Slots are indexed k % window, so 4
    // threads give 9 slots.
    unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const size_t window = size_t(threads) * 2 + 1;
    std::vector<std::vector<unsigned char>> slots(window);
    std::vector<Status> slotStatus(window);
    Status failure;
    std::atomic<bool> failed{false};
    uint64_t pos = 0;
    OrderedPool pool;
    pool.threads = threads;
    pool.window = window;
    pool.prepare = [](size_t) {};
    // Runs only for Data pieces. It loads the content, records its length and CRC, and compresses
    // it into slot k % window.
    pool.work = [&](size_t k) {
        const Piece& p = pieces[k];
        if (p.kind != Piece::Data || failed)
            return;
        PendingContent& c = contents[size_t(p.ref)];
        std::vector<unsigned char> loaded;
        const std::vector<unsigned char>* bytes = &c.source.bytes;
        Status s;
        if (c.source.load) {
            s = c.source.load(loaded);
            bytes = &loaded;
        }
        if (s.Ok()) {
            // Length and CRC are taken from the content as given, before compression. The
            // read-back compares the decoded bytes against them.
            c.length = bytes->size();
            c.crc = contentCrc(bytes->data(), bytes->size());
            s = compress(c.code, bytes->data(), bytes->size(), options.zlibLevel, slots[k % window]);
        }
        slotStatus[k % window] = s;
    };
    // Sets newStart from the running position pos, even after a failure, writes the piece there,
    // and advances pos by the piece's new length.
    pool.report = [&](size_t k) {
        Piece& p = pieces[k];
        p.newStart = pos;
        if (failed)
            return;
        int error = 0;
        if (p.kind == Piece::Copy) {
            // A copied piece keeps the original length that was set when the piece was made.
            if (!copyRange(in, p.a, temp.fd, pos, p.newLength, error)) {
                failure = writeFailure(error, "cannot write " + temp.path);
                failed = true;
            }

        } else if (p.kind == Piece::Data) {
            std::vector<unsigned char>& body = slots[k % window];
            if (!slotStatus[k % window].Ok()) {
                failure = slotStatus[k % window];
                failed = true;
            } else if (pos + body.size() > kMaxArchive) {
                failure = Status(Code::ArchiveTooLarge);
                failed = true;
            } else if (!writeAll(temp.fd, body.data(), body.size(), pos, error)) {
                failure = writeFailure(error, "cannot write " + temp.path);
                failed = true;
            }
            // stored is the whole body, header included, and becomes the entry's size field.
            p.newLength = body.size();
            contents[size_t(p.ref)].stored = body.size();
            // Swapping with an empty vector frees the slot's memory before the slot is reused.
            std::vector<unsigned char>().swap(body);
        }
        pos += p.newLength;
    };
    pool.stop = [&] { return failed.load(); };
    pool.Run(pieces.size());
    if (failed)
        return failure;
    // The final size is checked as well, since Copy pieces alone can carry pos over the limit.
    if (pos > kMaxArchive)
        return Status(Code::ArchiveTooLarge);
    const uint64_t newSize = pos;
    PositionMap map(pieces, newSize);
    const uint64_t oldBase = L.dataBase;
    // Entry offsets count from the data base. With no Data section they count from 0.
    const uint64_t newBase = L.hasData ? map(oldBase, true) : 0;

    // The new offset of an entry whose data is not new: its bytes moved with their piece.
    auto movedOffset = [&](size_t row) -> uint32_t {
        // An entry without a known extent keeps its stored offset: it lies in another file, or its
        // bytes could not be bounded.
        const Extent& x = extents[row];
        if (!x.valid)
            return entries[row].offset;
        // For example, an entry at 5000 with a data base of 64 and 300 bytes inserted between them
        // gets 5300 - 64 = 5236.
        return uint32_t(map(x.start) - newBase);
    };
    auto dataOffset = [&](int content) { return uint32_t(pieces[size_t(dataPiece[size_t(content)])].newStart - newBase); };

    // Directory headers and entries, now that every position is known.
    std::vector<std::pair<uint64_t, std::vector<unsigned char>>> writes;
    for (const Piece& p : pieces) {
        if (p.kind != Piece::Built)
            continue;
        size_t di = size_t(p.ref >> 1);
        const LayoutDirectory& dir = L.directories[di];
        std::vector<unsigned char> out;
        // Odd refs are bodies, written entry by entry in the new order. Even refs are headers: the
        // count, plus disc words for that version.
        if (p.ref & 1) {
            for (const NewEntry& e : lists[di]) {
                std::vector<unsigned char> b;
                if (e.row >= 0) {
                    const RowState& r = rows[size_t(e.row)];
                    const LayoutEntry& le = dir.entries[size_t(r.entry)];
                    if (r.content >= 0) {
                        const PendingContent& c = contents[size_t(r.content)];
                        // A replaced entry gets the stored size of its new body, the new piece's
                        // offset and the row's own code, under its current name.
                        b = entryBytes(&le.raw, r.name, uint32_t(c.stored), dataOffset(r.content), le.code);
                    } else if (r.renamed) {
                        // A renamed-only entry keeps its size and code and gets the offset its
                        // moved bytes have now.
                        b = entryBytes(&le.raw, r.name, le.size, movedOffset(size_t(e.row)), le.code);
                    } else {
                        // An untouched entry keeps its raw bytes with only the offset rewritten.
                        b = le.raw;
                        StoreU32(b.data() + ENTRY_OFFSET_POS, movedOffset(size_t(e.row)));
                    }
                } else {
                    const Added& a = added[size_t(e.added)];
                    const PendingContent& c = contents[size_t(a.content)];
                    b = entryBytes(nullptr, a.name, uint32_t(c.stored), dataOffset(a.content), c.code);
                }
                out.insert(out.end(), b.begin(), b.end());
            }
        } else {
            // Takes the first DDIR_HEADER_SIZE bytes of the old header with the count replaced.
            // For the disc version, each kept row brings its old word, each addition a zero word,
            // and the old header's last 4 bytes close it.
            out.assign(dir.header.begin(), dir.header.begin() + DDIR_HEADER_SIZE);
            StoreU32(out.data() + DDIR_COUNT_POS, uint32_t(lists[di].size()));
            if (L.sections[size_t(dir.section)].version == DDIR_VERSION_WITH_DISC) {
                for (const NewEntry& e : lists[di]) {
                    unsigned char word[4] = {0, 0, 0, 0};
                    if (e.row >= 0)
                        std::memcpy(word, dir.header.data() + DDIR_HEADER_SIZE + 4 * size_t(rows[size_t(e.row)].entry), 4);
                    out.insert(out.end(), word, word + 4);
                }
                out.insert(out.end(), dir.header.end() - 4, dir.header.end());
            }
        }
        // Queued at the newStart that the write pass gave this piece.
        writes.push_back({p.newStart, std::move(out)});
    }
    // Positions held in parts that were copied.
    auto patch = [&](uint64_t fieldPos, uint64_t value) {
        unsigned char b[4];
        StoreU32(b, uint32_t(value));
        writes.push_back({map(fieldPos), std::vector<unsigned char>(b, b + 4)});
    };
    // The file header's pointer to the section table.
    patch(SECTION_TABLE_OFFSET_POS, map(L.tablePos));
    bool firstData = true;
    for (const LayoutSection& s : L.sections) {
        // A directory record points at its header and body: at the rebuilt piece when the part was
        // rebuilt, otherwise at where the original part moved.
        if (s.tag == SECTION_TAG_DDIR) {
            for (uint32_t field : {SECTION_HEADER_OFFSET_POS, SECTION_BODY_OFFSET_POS}) {
                auto built = builtAt.find(s.recordPos + field);
                patch(s.recordPos + field, built != builtAt.end() ? pieces[built->second].newStart
                                                                  : map(field == SECTION_BODY_OFFSET_POS ? s.bodyOffset : s.headerOffset));
            }
            continue;
        }
        // Other records' fields are positions too when they lie within the file; the data
        // base counts from where data inserted at it begins.
        if (s.headerOffset <= L.fileSize)
            patch(s.recordPos + SECTION_HEADER_OFFSET_POS, map(s.headerOffset));
        // Only the first Data record carries the data base, set to newBase, the start of anything
        // inserted there.
        if (s.tag == SECTION_TAG_DATA && firstData) {
            patch(s.recordPos + SECTION_BODY_OFFSET_POS, newBase);
            firstData = false;
        } else if (s.bodyOffset <= L.fileSize) {
            // Later Data records also map to the start of insertions at their position. Other tags
            // map to where the byte itself moved.
            patch(s.recordPos + SECTION_BODY_OFFSET_POS, map(s.bodyOffset, s.tag == SECTION_TAG_DATA));
        }
    }
    // Entry offsets of directories that were copied: a directory whose data moved is
    // written again in one piece rather than field by field.
    {
        // row counts through directories in the order Open numbered the rows, so it must also
        // advance past skipped directories.
        size_t row = 0;
        for (size_t di = 0; di < L.directories.size(); ++di) {
            const LayoutDirectory& dir = L.directories[di];
            // A rebuilt directory already holds new offsets. Data in another file did not move.
            if (dirChanged[di] || !dir.here) {
                row += dir.entries.size();
                continue;
            }
            std::vector<unsigned char> body;
            bool moved = false;
            for (size_t ei = 0; ei < dir.entries.size(); ++ei, ++row) {
                size_t at = body.size();
                body.insert(body.end(), dir.entries[ei].raw.begin(), dir.entries[ei].raw.end());
                uint32_t offset = movedOffset(row);
                if (offset != dir.entries[ei].offset) {
                    StoreU32(body.data() + at + ENTRY_OFFSET_POS, offset);
                    moved = true;
                }
            }
            // The body is written again only when some offset changed, at the directory's new
            // position.
            if (moved)
                writes.push_back({map(dir.bodyPos), std::move(body)});
        }
    }
    // Built parts and patches go over the copied bytes, after the copy pass, because they need
    // every final position.
    for (const auto& w : writes) {
        int error = 0;
        if (!writeAll(temp.fd, w.second.data(), w.second.size(), w.first, error))
            return writeFailure(error, "cannot write " + temp.path);
    }
    // ftruncate sets the exact length. fsync runs only when a flush is asked for.
    if (ftruncate(temp.fd, off_t(newSize)) != 0 || (options.flush && fsync(temp.fd) != 0))
        return writeFailure(errno, "cannot write " + temp.path);
    rep.newSize = newSize;
    // The actual content and stored sizes now replace the estimates made before writing.
    for (SaveChange& c : rep.changes) {
        if (c.kind != SaveChange::Added && c.kind != SaveChange::Replaced)
            continue;
        int h = holder(c.name, false);
        const PendingContent& ct = contents[size_t(h >= 0 ? rows[size_t(h)].content : added[size_t(-h - 2)].content)];
        c.contentBytes = ct.length;
        c.storedBytes = ct.stored;
    }

    if (options.beforeReadBack)
        options.beforeReadBack(temp.path);

    // Read back with the program's own reader and decoder.
    {
        auto mismatch = [&](const std::string& what) {
            return Status(Code::ReadBackFailed, 0, "the written archive did not read back as it should (" + what +
                                                       "); " + path + " is unchanged");
        };
        FILE* f = std::fopen(temp.path.c_str(), "rb");
        if (!f)
            return writeFailure(errno, "cannot read back " + temp.path);
        struct stat ts;
        fstat(fileno(f), &ts);
        ArchiveLayout back;
        std::string why;
        bool badSignature = false;
        // The written file is parsed again by the same layout reader that Open uses.
        bool ok = ReadArchiveLayout(f, uint64_t(ts.st_size), fileName, back, why, badSignature);
        std::fclose(f);
        if (!ok)
            return mismatch(why);
        if (uint64_t(ts.st_size) != newSize)
            return mismatch("its size changed");
        if (back.directories.size() != L.directories.size())
            return mismatch("a directory is missing");
        ArchiveMapping written;
        // An empty file is not mapped.
        if (newSize > 0) {
            Status m = written.Open(temp.path, true);
            if (!m.Ok())
                return mismatch("it cannot be mapped");
        }
        for (size_t di = 0; di < L.directories.size(); ++di) {
            const std::vector<NewEntry>& list = lists[di];
            const LayoutDirectory& nd = back.directories[di];
            // Every directory must list exactly the planned entries, with the planned names, in
            // the planned order.
            if (nd.entries.size() != list.size())
                return mismatch(format("directory %zu lists %zu entries instead of %zu", di, nd.entries.size(), list.size()));
            for (size_t k = 0; k < list.size(); ++k) {
                const LayoutEntry& ne = nd.entries[k];
                const NewEntry& e = list[k];
                const std::string& want = e.row >= 0 ? rows[size_t(e.row)].name : added[size_t(e.added)].name;
                if (ne.name != want)
                    return mismatch("entry " + shown(want) + " is not listed in its place");
                int content = e.row >= 0 ? rows[size_t(e.row)].content : added[size_t(e.added)].content;
                // An untouched entry must keep its size and code and, when its bytes are in this
                // file, begin where its copied stretch went. Its bytes are compared after this
                // loop.
                if (content < 0) {
                    const LayoutEntry& oe = L.directories[di].entries[size_t(rows[size_t(e.row)].entry)];
                    if (ne.size != oe.size || ne.code != oe.code)
                        return mismatch("entry " + shown(want) + " changed its size or compression");
                    const Extent& x = extents[size_t(e.row)];
                    if (!nd.here || !x.valid)
                        continue;
                    uint64_t at = uint64_t(back.dataBase) + ne.offset;
                    // Its bytes were copied with their stretch of the original, checked below.
                    if (at != map(x.start) || at + x.length > newSize)
                        return mismatch("entry " + shown(want) + " is not where its bytes were copied");
                    continue;
                }
                const PendingContent& c = contents[size_t(content)];
                if (ne.code != c.code)
                    return mismatch("entry " + shown(want) + " changed its compression");
                EntryJob job;
                job.kind = kindOf(c.code);
                job.offset = ne.offset;
                job.size = ne.size;
                std::vector<unsigned char> got;
                // The limit is one past the expected length, so a decode that yields too much
                // shows up as a wrong size rather than being cut to fit.
                MemoryOutput mem(got, c.length + 1);
                EntryOutcome outcome;
                Status decoded = DecodeEntry(written, job, &mem, outcome);
                // The check is by length and CRC-32, not byte by byte.
                if (!decoded.Ok() || got.size() != c.length || contentCrc(got.data(), got.size()) != c.crc)
                    return mismatch("entry " + shown(want) + " does not decode to the content put in");
            }
        }
    }

    {
        // sameBytes needs the writes in position order.
        std::sort(writes.begin(), writes.end(),
                  [](const std::pair<uint64_t, std::vector<unsigned char>>& p,
                     const std::pair<uint64_t, std::vector<unsigned char>>& q) { return p.first < q.first; });
        for (const Piece& p : pieces)
            if (p.kind == Piece::Copy && !sameBytes(in, p.a, temp.fd, p.newStart, p.newLength, options.compareAll, writes))
                return Status(Code::ReadBackFailed, 0,
                              format("the written archive did not read back as it should (bytes %llu to %llu of the "
                                     "original were not copied); ",
                                     static_cast<unsigned long long>(p.a), static_cast<unsigned long long>(p.b)) +
                                  path + " is unchanged");
    }

    // Into its place. The first save keeps the original beside it; a link costs nothing
    // and the original's bytes stay under that name when the new file takes its own.
    if (replacing && options.backup) {
        // The backup is made once. An existing .orig, even a dangling link, is left as it is
        // because lstat finds it.
        std::string backup = path + ".orig";
        struct stat bs;
        if (lstat(backup.c_str(), &bs) != 0) {
            // A hard link shares the original's inode, so after the rename below the path holds
            // the new file and .orig still holds the old one. When linking fails, a full copy is
            // written, synced and renamed into place instead.
            if (link(path.c_str(), backup.c_str()) != 0) {
                TempFile copy;
                Status made = copy.Create(backup, mode);
                int error = 0;
                if (!made.Ok())
                    return made;
                // error is still 0 when copyRange succeeded and fsync failed, so errno is reported
                // in that case.
                if (!copyRange(in, 0, copy.fd, 0, L.fileSize, error) || fsync(copy.fd) != 0)
                    return writeFailure(error ? error : errno, "cannot keep the original as " + backup);
                if (rename(copy.path.c_str(), backup.c_str()) != 0)
                    return writeFailure(errno, "cannot keep the original as " + backup);
                copy.Release();
            }
            rep.backupPath = backup;
        }
    }
    // rename replaces dest in one step. Until this point the original is untouched.
    if (rename(temp.path.c_str(), dest.c_str()) != 0)
        return writeFailure(errno, "cannot put the new archive in place of " + dest);
    // The file now lives under dest, and Release keeps the destructor from unlinking that name.
    temp.Release();
    // With flush set, the folder is synced so that the rename itself is on disk.
    int dirFd = options.flush ? open(folderOf(dest).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    // Save compares this with the editor's path to decide whether to reopen.
    rep.writtenPath = dest;
    return Status();
}

Status CreateArchive(const std::string& path, std::vector<NewArchiveEntry> entries, const SaveOptions& options,
                     SaveReport* report)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        Status ok = CheckEntryName(entries[i].name);
        if (!ok.Ok())
            return ok;
    }
    {
        std::vector<std::string> names;
        for (const NewArchiveEntry& e : entries)
            names.push_back(lowerAscii(e.name));
        std::sort(names.begin(), names.end());
        auto dup = std::adjacent_find(names.begin(), names.end());
        if (dup != names.end())
            return Status(Code::BadName, 0, "the name " + shown(*dup) + " is given twice (letter case aside)");
    }
    // An empty archive to add to: header, data base right after it, then the section table
    // and one directory, so added data lies between the header and the table.
    std::vector<unsigned char> skeleton(FILE_HEADER_SIZE, 0);
    std::memcpy(skeleton.data(), "RA3!Vesk", 8);
    const uint32_t table = FILE_HEADER_SIZE;
    // Lays out the file header, then the table with two records, then the directory header with
    // its one trailing disc word and no entries, then an empty body at the very end.
    const uint32_t header = table + SECTION_COUNT_SIZE + 2 * SECTION_RECORD_SIZE;
    const uint32_t body = header + DDIR_HEADER_SIZE + 4;
    StoreU32(skeleton.data() + SECTION_TABLE_OFFSET_POS, table);
    skeleton.resize(body, 0);
    // Two sections: the directory first, then the data section.
    StoreU32(skeleton.data() + table, 2);
    unsigned char* rec = skeleton.data() + table + SECTION_COUNT_SIZE;
    StoreU32(rec + SECTION_TAG_POS, SECTION_TAG_DDIR);
    StoreU32(rec + SECTION_VERSION_POS, DDIR_VERSION_WITH_DISC);
    StoreU32(rec + SECTION_HEADER_OFFSET_POS, header);
    StoreU32(rec + SECTION_BODY_OFFSET_POS, body);
    rec += SECTION_RECORD_SIZE;
    StoreU32(rec + SECTION_TAG_POS, SECTION_TAG_DATA);
    // With this base and no entries, save's insertAt starts here, so added data pushes the table
    // and directory forward.
    StoreU32(rec + SECTION_BODY_OFFSET_POS, FILE_HEADER_SIZE);
    // A dry run reports the additions without writing the skeleton or compressing anything.
    if (options.dryRun) {
        if (report) {
            *report = SaveReport();
            for (const NewArchiveEntry& e : entries)
                report->changes.push_back({SaveChange::Added, e.name, "", e.content.load ? 0 : e.content.bytes.size(), 0});
        }
        return Status();
    }

    std::vector<std::string> leftovers;
    Leftovers(path, leftovers);
    // A new file gets the permissions any new file of the user gets.
    mode_t mask = umask(0);
    umask(mask);
    TempFile seed;
    // The seed is a temporary file beside path and is unlinked when `seed` goes out of scope. The
    // archive itself comes from Save writing its own temporary file and renaming it onto path.
    Status st = seed.Create(path, 0666 & ~mask);
    if (!st.Ok())
        return st;
    int error = 0;
    if (!writeAll(seed.fd, skeleton.data(), skeleton.size(), 0, error))
        return writeFailure(error, "cannot write " + seed.path);
    // The editor reads the seed like any archive, so additions go through Add's name checks and
    // Save's write and read-back.
    ArchiveEditor editor;
    st = editor.Open(seed.path);
    if (!st.Ok())
        return st;
    for (NewArchiveEntry& e : entries) {
        st = editor.Add(e.name, std::move(e.content), e.method);
        if (!st.Ok())
            return st;
    }
    SaveOptions o = options;
    // The result is saved to path, not over the seed, and with no .orig because there was no
    // original.
    o.outPath = path;
    o.backup = false;
    SaveReport local;
    st = editor.Save(o, report ? report : &local);
    if (report) {
        // The old size is reported as 0 because there was no archive before. The leftovers found
        // before the seed was made are listed first.
        report->oldSize = 0;
        report->leftovers.insert(report->leftovers.begin(), leftovers.begin(), leftovers.end());
    }
    return st;
}
