// SPDX-License-Identifier: GPL-2.0-or-later
// vesk mount and vesk umount: an archive's entries as the files of a read-only folder, through FUSE.
#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "archive/veskmanager.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/vesktool.h"
#include "engine/batch.h"
#include "engine/entrycache.h"
#include "engine/entryfolder.h"
#include "engine/outputsize.h"
#include "engine/rowdecode.h"
#include "format/safename.h"
#include "support/logger.h"
#include "support/mappedreads.h"

namespace {

using vesk::Diag;
using vesk::Escaped;

const fuse_ino_t kRootInode = FUSE_ROOT_ID;
const fuse_ino_t kFirstRowInode = FUSE_ROOT_ID + 1;
const uint64_t kUnknownSize = UINT64_MAX;
// Nothing under the mount ever changes, so the kernel may keep what it learns.
const double kForever = 86400.0;

// One archive file that rows read from, mapped when a row first needs it. A file that
// cannot be opened is tried again by the next read: it may have been put back.
struct ArchiveSlot {
    ArchiveFile file;
    struct timespec mtime {};
    std::mutex mutex;
    std::unique_ptr<ArchiveMapping> mapping;   // set once, then only read
};

class MountedArchive {
public:
    MountedArchive(VeskManager& m, const vesk::Options& o)
        : m(m), o(o), cache(o.cacheSize), rowCount(m.RowCount()), sizes(new std::atomic<uint64_t>[size_t(rowCount)]),
          unconverted(new std::atomic<bool>[size_t(rowCount)])
    {
        picture.format = o.png ? PictureFormat::Png : PictureFormat::Bmp;
        picture.fullRange = o.fullRange;
        for (int i = 0; i < rowCount; ++i) {
            sizes[size_t(i)] = kUnknownSize;
            unconverted[size_t(i)] = false;
        }
    }

    ~MountedArchive() { StopReadingAhead(); }

    void Prepare(const std::string& archivePath);
    // Files decoded ahead are handed to the kernel through this session.
    void SetSession(fuse_session* se) { session = se; }
    // Before the session goes: the thread reading ahead writes to it.
    void StopReadingAhead();

    void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name);
    void GetAttr(fuse_req_t req, fuse_ino_t ino);
    void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi);
    // The kernel can open files without asking (ENOSYS to the first open says so).
    std::atomic<bool> noOpen{false};
    void Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off);
    void ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, bool plus);

private:
    int rowOf(fuse_ino_t ino) const
    {
        return ino >= kFirstRowInode && ino - kFirstRowInode < uint64_t(rowCount) ? int(ino - kFirstRowInode) : -1;
    }
    EntryJob jobFor(int row) const
    {
        EntryJob job = JobForRow(*m.Row(row), !o.raw, !o.raw, picture);
        if (unconverted[size_t(row)])
            job.convertBitmap = false;
        return job;
    }
    static bool fromMapping(const EntryJob& job) { return job.kind == EntryKind::Stored && !job.convertBitmap; }
    ArchiveMapping* mappingFor(int row, Status& status);
    static const unsigned char* mapped(ArchiveMapping& a, const EntryJob& job, uint64_t from, uint64_t n,
                                       const char*& failure);
    void handOver(int row, ArchiveMapping& a);
    uint64_t sizeOf(int row);
    Status decoded(int row, ArchiveMapping& a, EntryCache::Bytes& bytes);
    void attrOf(fuse_ino_t ino, struct stat& st);
    void report(int row, const std::string& reason, bool error = true);
    void readAhead(int row);
    void readAheadLoop();

    VeskManager& m;
    const vesk::Options& o;
    PictureOptions picture;
    EntryCache cache;
    EntryFolder folder;
    const int rowCount;
    std::unique_ptr<std::atomic<uint64_t>[]> sizes;
    std::unique_ptr<std::atomic<bool>[]> unconverted;
    std::vector<uint32_t> slotOfRow;
    std::vector<std::unique_ptr<ArchiveSlot>> slots;
    struct timespec rootTime {};
    // Decoding ahead: a program that copies the folder reads its files in listing order,
    // so the entries after one that is read are decoded meanwhile on a thread of their own
    // and put into the kernel's page cache, where the reader finds them without asking.
    struct Ahead {
        int row;
        uint64_t bytes;
    };
    std::mutex aheadMutex;
    std::condition_variable aheadWake;
    std::deque<int> ahead;        // rows to decode, in order
    std::deque<Ahead> window;     // rows past the reader taken on, decoded or still to be
    uint64_t windowBytes = 0;
    int aheadUpTo = -1;           // the last row taken on
    int reading = -1;             // the row last read from its start
    int aheadRows = 0;            // how far past it the window reaches
    bool stopping = false;
    fuse_session* session = nullptr;
    std::thread aheadThread;   // started with the first read: a thread would not survive daemonising
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    std::mutex logMutex;
};

// A read that failed goes to the log, to standard error in the foreground, and to the
// system log in the background when there is no log. A picture shown unconverted is only
// noted in the log: its file reads as extraction writes it, and a listing of many such
// files would otherwise flood the terminal.
void MountedArchive::report(int row, const std::string& reason, bool error)
{
    // Without a log a note goes nowhere; a listing of many such files should not pay for it.
    if (!error && !logger)
        return;
    const char* name = folder.Name(row);
    std::string line = std::string(error ? "Unable to read " : "") + name + (error ? ": " : " ") + reason;
    std::lock_guard<std::mutex> lock(logMutex);
    if (!error) {
        GetLogger()->WriteWarning(HtmlEscape(line.c_str()).c_str());
        return;
    }
    GetLogger()->WriteError(HtmlEscape(line.c_str()).c_str());
    GetLogger()->Flush();
    if (o.foreground)
        Diag(Escaped(name) + ": " + reason);
    else if (!logger)
        syslog(LOG_ERR, "%s: %s", Escaped(name).c_str(), reason.c_str());
}

void MountedArchive::Prepare(const std::string& archivePath)
{
    struct stat st;
    if (::stat(archivePath.c_str(), &st) == 0)
        rootTime = st.st_mtim;
    slotOfRow.resize(size_t(rowCount));
    std::map<ArchiveFile, uint32_t> known;
    for (int row = 0; row < rowCount; ++row) {
        ArchiveFile file = m.Table().FileOf(*m.Row(row));
        auto it = known.find(file);
        if (it == known.end()) {
            it = known.emplace(file, uint32_t(slots.size())).first;
            auto slot = std::make_unique<ArchiveSlot>();
            slot->file = file;
            slot->mtime = rootTime;
            ZRFILE f = openArchiveFile(file.path.c_str(), file.exactName);
            if (f.fileHandle != -1) {
                if (::fstat(f.fileHandle, &st) == 0)
                    slot->mtime = st.st_mtim;
                zrclose(f);
            }
            slots.push_back(std::move(slot));
        }
        slotOfRow[size_t(row)] = it->second;
    }

    // A game bitmap written as PNG is named after the picture, unless it cannot be
    // converted: then its bytes keep the entry's own name, as extraction keeps them.
    folder.Build(rowCount, [&](int row) {
        const FileList& r = *m.Row(row);
        std::string name = SafeEntryName(r.filename);
        EntryJob job = jobFor(row);
        if (!job.convertBitmap || picture.format != PictureFormat::Png)
            return name;
        Status status;
        if (ArchiveMapping* a = mappingFor(row, status)) {
            OutputSize size;
            OutputSizeOf(*a, job, size);
            if (size.unconverted)
                return name;
        }
        return PngName(name);
    });
}

ArchiveMapping* MountedArchive::mappingFor(int row, Status& status)
{
    ArchiveSlot& slot = *slots[slotOfRow[size_t(row)]];
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.mapping) {
        auto mapping = std::make_unique<ArchiveMapping>();
        std::string failureLine;
        status = mapping->OpenFile(slot.file.path, slot.file.exactName);
        if (status.Ok())
            status = mapping->Map(&failureLine);
        if (!status.Ok()) {
            status = RowFailure(m.Row(row), status);
            return nullptr;
        }
        slot.mapping = std::move(mapping);
    }
    status = Status();
    return slot.mapping.get();
}

Status MountedArchive::decoded(int row, ArchiveMapping& a, EntryCache::Bytes& bytes)
{
    const EntryJob job = jobFor(row);
    return cache.Get(uint64_t(row), [&](std::vector<unsigned char>& out) {
        MemoryOutput sink(out, UINT64_MAX);
        EntryOutcome outcome;
        DecodeEntry(a, job, &sink, outcome);
        std::lock_guard<std::mutex> lock(logMutex);
        LogEntryNotes(outcome);
        return outcome.status;
    }, bytes);
}

// How far decoding ahead reaches past the row being read: at first a few rows, in case
// the reader only looks at one file here and there; then, while it goes on in order,
// far enough that it finds its next files decoded even when the decoding thread waits a
// while for a core.
const int kFirstAheadRows = 4;
const int kReadAheadRows = 64;

// Only entries that fit the cache many times over are decoded ahead, and together no
// more than a quarter of it, so that they never push out what is being read.
void MountedArchive::readAhead(int row)
{
    std::lock_guard<std::mutex> lock(aheadMutex);
    // Files handed over ahead are read without asking, so a reader going on in order is
    // next heard of just past them.
    if (reading < 0 || row < reading || row > aheadUpTo + 1) {
        // Not onwards from the last read: the reader went elsewhere, so start from here.
        ahead.clear();
        window.clear();
        windowBytes = 0;
        aheadUpTo = row;
        aheadRows = kFirstAheadRows;
    } else if (row > reading) {
        aheadRows = std::min(aheadRows * 2, kReadAheadRows);
    }
    reading = row;
    while (!window.empty() && window.front().row <= row) {
        windowBytes -= window.front().bytes;
        window.pop_front();
    }
    // Taken on in batches, once half the window has been read, so that the thread is
    // woken once for many rows rather than once for each.
    const uint64_t budget = o.cacheSize / 4;
    if (aheadUpTo - row >= aheadRows / 2 || windowBytes >= budget / 2)
        return;
    while (aheadUpTo < row + aheadRows && aheadUpTo + 1 < rowCount && windowBytes < budget) {
        const int next = ++aheadUpTo;
        const uint64_t size = sizes[size_t(next)];
        if (size == kUnknownSize || size * 16 > o.cacheSize)
            continue;
        window.push_back({next, size});
        windowBytes += size;
        ahead.push_back(next);
    }
    if (ahead.empty())
        return;
    if (!aheadThread.joinable())
        aheadThread = std::thread([this] { readAheadLoop(); });
    aheadWake.notify_one();
}

void MountedArchive::readAheadLoop()
{
    for (;;) {
        int row;
        {
            std::unique_lock<std::mutex> lock(aheadMutex);
            aheadWake.wait(lock, [&] { return stopping || !ahead.empty(); });
            if (stopping)
                return;
            row = ahead.front();
            ahead.pop_front();
            // The reader got there first: it decoded the row itself.
            if (row <= reading)
                continue;
        }
        Status status;
        if (ArchiveMapping* a = mappingFor(row, status))
            handOver(row, *a);
    }
}

void MountedArchive::StopReadingAhead()
{
    {
        std::lock_guard<std::mutex> lock(aheadMutex);
        stopping = true;
    }
    aheadWake.notify_all();
    if (aheadThread.joinable())
        aheadThread.join();
}

// A file decoded ahead goes straight into the kernel's page cache, where the reader finds
// it without a round trip to the mount: copying a folder then costs no request per file.
// What cannot be read is left alone, for the reader's own request to report.
void MountedArchive::handOver(int row, ArchiveMapping& a)
{
    const EntryJob job = jobFor(row);
    const uint64_t size = sizes[size_t(row)];
    EntryCache::Bytes bytes;
    const unsigned char* data;
    if (fromMapping(job)) {
        const char* failure;
        data = mapped(a, job, 0, size, failure);
    } else {
        // The size the kernel was told is where the file ends: more would lengthen it.
        data = decoded(row, a, bytes).Ok() && bytes->size() == size ? bytes->data() : nullptr;
    }
    if (!data || !session || size == 0)
        return;
    fuse_bufvec buf = FUSE_BUFVEC_INIT(size_t(size));
    buf.buf[0].mem = const_cast<unsigned char*>(data);
    fuse_lowlevel_notify_store(session, kFirstRowInode + fuse_ino_t(row), 0, &buf, fuse_buf_copy_flags(0));
    if (bytes)
        cache.Forget(uint64_t(row));
}

// Sizes are worked out once, on the first stat of each file. A file whose archive is
// missing shows its stated size and is asked again next time.
uint64_t MountedArchive::sizeOf(int row)
{
    uint64_t known = sizes[size_t(row)];
    if (known != kUnknownSize)
        return known;
    const FileList& r = *m.Row(row);
    EntryJob job = jobFor(row);
    if (fromMapping(job)) {
        sizes[size_t(row)] = job.size;
        return job.size;
    }
    Status status;
    ArchiveMapping* a = mappingFor(row, status);
    if (!a)
        return r.size;
    OutputSize size;
    OutputSizeOf(*a, job, size);
    if (size.unconverted) {
        unconverted[size_t(row)] = true;
        report(row, "is shown as it lies: the picture cannot be converted", false);
    } else if (!size.known) {
        EntryCache::Bytes bytes;
        Status made = decoded(row, *a, bytes);
        size.bytes = made.Ok() ? bytes->size() : 0;
    }
    sizes[size_t(row)] = size.bytes;
    return size.bytes;
}

void MountedArchive::attrOf(fuse_ino_t ino, struct stat& st)
{
    std::memset(&st, 0, sizeof st);
    st.st_ino = ino;
    st.st_uid = uid;
    st.st_gid = gid;
    int row = rowOf(ino);
    if (row < 0) {
        st.st_mode = S_IFDIR | 0555;
        st.st_nlink = 2;
        st.st_atim = st.st_mtim = st.st_ctim = rootTime;
        return;
    }
    st.st_mode = S_IFREG | 0444;
    st.st_nlink = 1;
    st.st_size = off_t(sizeOf(row));
    st.st_blocks = (st.st_size + 511) / 512;
    st.st_blksize = 65536;
    st.st_atim = st.st_mtim = st.st_ctim = slots[slotOfRow[size_t(row)]]->mtime;
}

void MountedArchive::Lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    int row = parent == kRootInode ? folder.Find(name) : -1;
    if (row < 0) {
        fuse_reply_err(req, parent == kRootInode ? ENOENT : ENOTDIR);
        return;
    }
    fuse_entry_param e{};
    e.ino = kFirstRowInode + fuse_ino_t(row);
    e.attr_timeout = e.entry_timeout = kForever;
    attrOf(e.ino, e.attr);
    fuse_reply_entry(req, &e);
}

void MountedArchive::GetAttr(fuse_req_t req, fuse_ino_t ino)
{
    if (ino != kRootInode && rowOf(ino) < 0) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct stat st;
    attrOf(ino, st);
    fuse_reply_attr(req, &st, kForever);
}

void MountedArchive::Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    if (rowOf(ino) < 0) {
        fuse_reply_err(req, ino == kRootInode ? EISDIR : ENOENT);
        return;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    if (noOpen) {
        fuse_reply_err(req, ENOSYS);
        return;
    }
    fi->keep_cache = 1;
    fuse_reply_open(req, fi);
}

// `n` bytes of a stored entry from `from` on, in the mapping; null with the reason when
// the archive no longer holds them.
const unsigned char* MountedArchive::mapped(ArchiveMapping& a, const EntryJob& job, uint64_t from, uint64_t n,
                                            const char*& failure)
{
    if (!a.DataBaseStatus().Ok() || uint64_t(a.DataBase()) + job.offset + job.size > a.Size()) {
        failure = a.DataBaseStatus().code == Code::ArchiveChanged ? CodeText(Code::ArchiveChanged)
                                                                  : CodeText(Code::OutsideArchive);
        return nullptr;
    }
    const unsigned char* data = a.View() + a.DataBase() + job.offset + from;
    // Every page is touched first, so that a file shortened since it was mapped fails here
    // instead of faulting. A file shortened in the moment after fails the kernel's copy of
    // the reply, which the reader sees as EIO too.
    bool readable = GuardMappedReads([&] {
        volatile unsigned char sink = 0;
        for (uint64_t i = 0; i < n; i += 4096)
            sink = sink + data[i];
        if (n)
            sink = sink + data[n - 1];
    });
    if (!readable) {
        failure = CodeText(Code::ArchiveChanged);
        return nullptr;
    }
    return data;
}

void MountedArchive::Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off)
{
    int row = rowOf(ino);
    if (row < 0) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    Status status;
    ArchiveMapping* a = mappingFor(row, status);
    if (!a) {
        report(row, status.Text());
        fuse_reply_err(req, EIO);
        return;
    }
    sizeOf(row);   // settles whether a picture is converted
    if (off == 0)
        readAhead(row);
    const EntryJob job = jobFor(row);
    if (fromMapping(job)) {
        // Straight from the mapping: the reply is written from it, with no copy.
        uint64_t from = std::min<uint64_t>(uint64_t(off), job.size);
        uint64_t n = std::min<uint64_t>(size, job.size - from);
        const char* failure = nullptr;
        const unsigned char* data = mapped(*a, job, from, n, failure);
        if (!data) {
            report(row, failure);
            fuse_reply_err(req, EIO);
            return;
        }
        fuse_reply_buf(req, reinterpret_cast<const char*>(data), size_t(n));
        return;
    }
    EntryCache::Bytes bytes;
    status = decoded(row, *a, bytes);
    if (!status.Ok()) {
        report(row, RowFailure(m.Row(row), status).Text());
        fuse_reply_err(req, EIO);
        return;
    }
    uint64_t from = std::min<uint64_t>(uint64_t(off), bytes->size());
    uint64_t n = std::min<uint64_t>(size, bytes->size() - from);
    fuse_reply_buf(req, reinterpret_cast<const char*>(bytes->data() + from), size_t(n));
    // A file handed over whole in one reply is in the kernel's page cache from now on
    // (every file keeps its cache), so its room here goes to the files still to come.
    // Its memory is then taken again by the next decode instead of growing the heap.
    if (from == 0 && n == bytes->size() && n > 0)
        cache.Forget(uint64_t(row));
}

void MountedArchive::ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, bool plus)
{
    if (ino != kRootInode) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    std::vector<char> buf(size);
    size_t used = 0;
    // Offsets: 0 ".", 1 "..", then the rows; each entry carries the offset of the next.
    for (uint64_t i = uint64_t(off); i < uint64_t(rowCount) + 2; ++i) {
        const char* name = i == 0 ? "." : i == 1 ? ".." : folder.Name(int(i - 2));
        fuse_entry_param e{};
        if (i < 2) {
            e.attr.st_ino = kRootInode;
            e.attr.st_mode = S_IFDIR;
        } else {
            e.ino = kFirstRowInode + (i - 2);
            e.attr_timeout = e.entry_timeout = kForever;
            if (plus)
                attrOf(e.ino, e.attr);
            else {
                e.attr.st_ino = e.ino;
                e.attr.st_mode = S_IFREG;
            }
        }
        size_t room = size - used;
        size_t n = plus ? fuse_add_direntry_plus(req, buf.data() + used, room, name, &e, off_t(i + 1))
                        : fuse_add_direntry(req, buf.data() + used, room, name, &e.attr, off_t(i + 1));
        if (n > room)
            break;
        used += n;
    }
    fuse_reply_buf(req, buf.data(), used);
}

MountedArchive* Of(fuse_req_t req)
{
    return static_cast<MountedArchive*>(fuse_req_userdata(req));
}

void opInit(void* data, fuse_conn_info* conn)
{
    // Listing hands over every file's attributes at once: a program that lists the
    // folder and then opens or stats each file (cp -r, ls -l) costs no lookup per file.
    if (conn->capable & FUSE_CAP_READDIRPLUS) {
        conn->want |= FUSE_CAP_READDIRPLUS;
        conn->want &= ~unsigned(FUSE_CAP_READDIRPLUS_AUTO);
    }
    // Opening needs no answer of ours (the mount is read-only, and what a file holds never
    // changes): the kernel then opens and closes files without a round trip each.
    if (conn->capable & FUSE_CAP_NO_OPEN_SUPPORT)
        static_cast<MountedArchive*>(data)->noOpen = true;
}

void opLookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    Of(req)->Lookup(req, parent, name);
}

void opGetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
    Of(req)->GetAttr(req, ino);
}

void opOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    Of(req)->Open(req, ino, fi);
}

void opRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*)
{
    Of(req)->Read(req, ino, size, off);
}

void opOpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    if (ino != kRootInode) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    fi->cache_readdir = 1;
    fi->keep_cache = 1;
    fuse_reply_open(req, fi);
}

void opReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*)
{
    Of(req)->ReadDir(req, ino, size, off, false);
}

void opReadDirPlus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*)
{
    Of(req)->ReadDir(req, ino, size, off, true);
}

// "a,b" in a mount option would start another option.
std::string OptionText(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += (c == ',' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    return out;
}

} // namespace

namespace vesk {

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        return path;
    return std::string(buf) + "/" + path;
}

int RunMount(VeskManager& m, const Options& given)
{
    Options o = given;
    struct stat st;
    char resolved[PATH_MAX];
    if (::stat(o.mountDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !realpath(o.mountDir.c_str(), resolved)) {
        Diag(Escaped(o.mountDir.c_str()) + ": not a folder to mount on");
        return VESK_EXIT_USAGE;
    }
    // Unmounting names the folder again, after the current folder may have changed.
    o.mountDir = resolved;
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        Diag(std::string("/dev/fuse: ") + std::strerror(errno) + " (FUSE is not available here)");
        return VESK_EXIT_USAGE;
    }

    MountedArchive mounted(m, o);
    mounted.Prepare(o.archive);

    fuse_lowlevel_ops ops{};
    ops.init = opInit;
    ops.lookup = opLookup;
    ops.getattr = opGetAttr;
    ops.open = opOpen;
    ops.read = opRead;
    ops.opendir = opOpenDir;
    ops.readdir = opReadDir;
    ops.readdirplus = opReadDirPlus;

    std::string base = o.archive.substr(o.archive.rfind('/') + 1);
    std::string options = "ro,default_permissions,subtype=vesk,fsname=" + OptionText(base);
    std::vector<std::string> argStore = {"vesk", "-o", options};
    std::vector<char*> argv;
    for (std::string& s : argStore)
        argv.push_back(&s[0]);
    fuse_args args = FUSE_ARGS_INIT(int(argv.size()), argv.data());
    fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, &mounted);
    mounted.SetSession(se);
    // The session keeps what it parsed; the copies libfuse made of the arguments are ours.
    fuse_opt_free_args(&args);
    if (!se) {
        Diag("cannot start a FUSE session");
        return VESK_EXIT_USAGE;
    }
    int status = VESK_EXIT_OK;
    if (fuse_set_signal_handlers(se) != 0) {
        Diag("cannot set up the signal handlers");
        status = VESK_EXIT_USAGE;
    } else {
        if (fuse_session_mount(se, o.mountDir.c_str()) != 0) {
            Diag(Escaped(o.mountDir.c_str()) + ": cannot mount the archive there");
            status = VESK_EXIT_USAGE;
        } else {
            fflush(stdout);
            fuse_daemonize(o.foreground ? 1 : 0);
            if (!o.foreground)
                openlog("vesk", LOG_PID, LOG_USER);
            fuse_loop_config* config = fuse_loop_cfg_create();
            fuse_loop_cfg_set_max_threads(config, 16);
            // Ends when the folder is unmounted or a signal asks for it.
            fuse_session_loop_mt(se, config);
            fuse_loop_cfg_destroy(config);
            mounted.StopReadingAhead();
            fuse_session_unmount(se);
        }
        fuse_remove_signal_handlers(se);
    }
    fuse_session_destroy(se);
    return status;
}

int RunUmount(const Options& o)
{
    std::string dir = AbsolutePath(o.mountDir);
    pid_t child = fork();
    if (child == 0) {
        execlp("fusermount3", "fusermount3", "-u", "--", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    if (child > 0 && waitpid(child, &raw, 0) == child && WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
        return VESK_EXIT_OK;
    // Without fusermount3, whoever may unmount does it directly.
    if (::umount2(dir.c_str(), 0) == 0)
        return VESK_EXIT_OK;
    Diag(Escaped(o.mountDir.c_str()) + ": cannot unmount: " + std::strerror(errno));
    return VESK_EXIT_FAILURES;
}

} // namespace vesk
