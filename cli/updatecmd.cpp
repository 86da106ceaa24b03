// SPDX-License-Identifier: GPL-2.0-or-later
// vesk update: the files of an extracted folder that differ from their entries go back in.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/veskmanager.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/textout.h"
#include "cli/vesktool.h"
#include "codec/pictureimport.h"
#include "engine/archivewriter.h"
#include "engine/entrydecoder.h"
#include "engine/rowdecode.h"
#include "format/filetypes.h"
#include "format/safename.h"

namespace {

using vesk::Diag;
using vesk::Escaped;
using vesk::Options;
using Bytes = std::vector<unsigned char>;

// One file of the folder that stands for an entry.
struct Candidate {
    // Index of the entry's row in the manager.
    int row = -1;
    std::string path;
    uint64_t fileSize = 0;
    // Filled by the comparison:
    bool changed = false;
    bool failed = false;
    // On a changed candidate a message is a note, written before the entry is replaced.
    std::string message;   // why it failed, or a note
    Bytes content;         // what the entry gets, when changed
};

// MapArchives() must run, on one thread, before Compare(); Compare() is const and only reads maps,
// which the worker threads all share.
class Comparison {
public:
    Comparison(const VeskManager& m, const Options& o) : m(m), o(o)
    {
        picture.format = o.png ? PictureFormat::Png : PictureFormat::Bmp;
        picture.fullRange = o.fullRange;
    }

    // The same options as extract, so the job and the output path match what extraction wrote.
    EntryJob JobFor(const TableRow& row) const { return JobForRow(row, !o.noDecompress, !o.noConvert, picture); }

    // Maps each archive file that holds a candidate's data once, for every thread.
    void MapArchives(std::vector<Candidate>& work)
    {
        for (Candidate& c : work) {
            ArchiveFile file = m.Table().FileOf(*m.Row(c.row));
            auto it = maps.find(file);
            if (it == maps.end()) {
                auto mapping = std::make_unique<ArchiveMapping>();
                Status s = mapping->Open(file.path, file.exactName);
                // A failed open is stored as null, so each archive file is tried once and every
                // candidate it holds is marked failed.
                if (!s.Ok())
                    mapping.reset();
                it = maps.emplace(file, std::move(mapping)).first;
            }
            if (!it->second) {
                c.failed = true;
                c.message = "the archive file " + Escaped(m.Row(c.row)->veskname) + " cannot be read";
            }
        }
    }

    void Compare(Candidate& c) const
    {
        if (c.failed)
            return;
        const TableRow& row = *m.Row(c.row);
        // at() finds the mapping: each candidate not marked failed had its archive file mapped.
        ArchiveMapping& archive = *maps.at(m.Table().FileOf(row));
        const EntryJob job = JobFor(row);
        // A stored entry extracts to exactly its size: a file of another size has changed
        // without anything being decoded.
        const bool sizeKnown = job.kind == EntryKind::Stored && !job.convertBitmap;
        Bytes extracted, file;
        // For example, a stored entry of 100 bytes and a 120-byte file differ at once.
        bool differs = sizeKnown && c.fileSize != row.size;
        if (!differs) {
            MemoryOutput sink(extracted, UINT64_MAX);
            EntryOutcome outcome;
            // An entry that no longer extracts is taken as changed: the file is what the user has.
            differs = !DecodeEntry(archive, job, &sink, outcome).Ok() || extracted.size() != c.fileSize;
            if (!differs) {
                // The file is read only when the extracted size matches, then compared byte for
                // byte.
                if (!vesk::ReadInputFile(c.path, file, c.message)) {
                    c.failed = true;
                    return;
                }
                differs = file != extracted;
            }
        }
        if (!differs)
            return;
        // A difference found from sizes alone left file unread; a zero-length file needs no
        // reading.
        if (file.empty() && c.fileSize && !vesk::ReadInputFile(c.path, file, c.message)) {
            c.failed = true;
            return;
        }
        // --no-decompress gives a stored job to an entry that ChooseRowDecode() would decode, so
        // the file holds the entry's compressed bytes; such a file is refused.
        if (o.noDecompress && job.kind == EntryKind::Stored && ChooseRowDecode(row, true).kind != EntryKind::Stored) {
            c.failed = true;
            c.message = "its entry is compressed and was extracted with --no-decompress; extract it without "
                        "--no-decompress to change it";
            return;
        }
        // Without picture conversion the file's bytes become the entry as they are.
        if (!job.convertBitmap) {
            c.changed = true;
            c.content = std::move(file);
            return;
        }
        // A picture goes back as a game bitmap, keeping what the reader never examines
        // of the one it replaces; the same pixels saved anew are no change.
        EntryJob rawJob = job;
        // The raw decode yields the current stored bitmap, passed to the import as the original.
        rawJob.convertBitmap = false;
        Bytes original;
        MemoryOutput sink(original, UINT64_MAX);
        EntryOutcome outcome;
        const bool haveOriginal = DecodeEntry(archive, rawJob, &sink, outcome).Ok();
        ImportOptions io;
        io.fullRange = o.fullRange;
        // When the original cannot be decoded, the picture is imported without it.
        if (haveOriginal) {
            io.original = original.data();
            io.originalSize = original.size();
        }
        ImportedPicture imported;
        std::string reason;
        if (ImportPicture(file.data(), file.size(), io, imported, reason) != ImportResult::Ok) {
            c.failed = true;
            c.message = reason;
            return;
        }
        if (haveOriginal && imported.bitmap == original)
            return;
        if (imported.alphaDropped)
            c.message = "the alpha channel was dropped: a game bitmap has none";
        c.changed = true;
        c.content = std::move(imported.bitmap);
    }

private:
    const VeskManager& m;
    const Options& o;
    PictureOptions picture;
    // Keyed by ArchiveFile: one mapping, or null, per archive file.
    std::map<ArchiveFile, std::unique_ptr<ArchiveMapping>> maps;
};

} // namespace

namespace vesk {

int RunUpdate(VeskManager& m, const Options& o, DataOut& data)
{
    const std::string& folder = o.items[0];
    DIR* d = opendir(folder.c_str());
    if (!d) {
        Diag(Escaped(folder.c_str()) + ": cannot open the folder: " + std::strerror(errno));
        return VESK_EXIT_USAGE;
    }
    std::map<std::string, uint64_t> files;   // name -> size, regular files only
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        // Only regular files directly in the folder count; stat() follows links, and names it
        // fails on are skipped.
        if (name == "." || name == ".." || stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The map keeps names sorted and unique.
        files[name] = uint64_t(st.st_size);
    }
    closedir(d);

    // The file extraction would write for each row; a later row of the same name wrote
    // over an earlier one, so the file stands for the last.
    Comparison compare(m, o);
    std::map<std::string, int> rowOfFile;
    for (int i = 0; i < m.RowCount(); ++i) {
        std::string path;
        // The path is built with an empty output folder and looked up directly among the folder's
        // file names.
        OutputPathFor(m.Row(i)->filename, "", path, compare.JobFor(*m.Row(i)));
        rowOfFile[path] = i;
    }
    std::vector<Candidate> work;
    std::vector<std::string> strays;
    for (const auto& f : files) {
        auto it = rowOfFile.find(f.first);
        if (it == rowOfFile.end()) {
            // A file with no row becomes a stray: reported, or added with --add.
            strays.push_back(f.first);
            continue;
        }
        Candidate c;
        c.row = it->second;
        c.path = folder + "/" + f.first;
        c.fileSize = f.second;
        work.push_back(std::move(c));
    }
    // Sorting by row puts messages and replacements in table order.
    std::sort(work.begin(), work.end(), [](const Candidate& a, const Candidate& b) { return a.row < b.row; });
    compare.MapArchives(work);

    // Compared on several threads; the calling thread keeps the progress line.
    unsigned threads = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Never more threads than candidates, and one when there are none: --jobs 8 with 3 candidates
    // gives 3 threads.
    threads = std::min<unsigned>(threads, std::max<size_t>(1, work.size()));
    std::atomic<size_t> next{0}, done{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // The atomic post-increment gives each index to exactly one thread.
            for (size_t i; (i = next++) < work.size();) {
                compare.Compare(work[i]);
                ++done;
            }
        });
    }
    {
        // --json also keeps the line off.
        Progress progress(!o.quiet && !o.verbose && !o.json && isatty(2), int(work.size()));
        size_t shown = 0;
        // Polls done every 20 ms; with no candidates the loop never runs.
        while (shown < work.size()) {
            size_t now = done.load();
            for (; shown < now; ++shown)
                progress.Advance(m.Row(work[shown].row)->size);
            if (shown < work.size())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        progress.Clear();
    }
    // By now done has reached the count, so every comparison has ended; join only waits for the
    // threads to return.
    for (std::thread& t : pool)
        t.join();

    // A failed comparison stops the run before the archive is opened for writing.
    int failures = 0;
    for (const Candidate& c : work) {
        if (c.failed) {
            Diag(Escaped(c.path.c_str()) + ": " + c.message);
            ++failures;
        }
    }
    for (const std::string& name : strays) {
        // Strays are reported only when --add is not given.
        if (!o.addMissing)
            Diag(Escaped(name.c_str()) + ": no entry of that name; left out (--add adds it)");
    }
    if (failures) {
        Diag(std::to_string(failures) + (failures == 1 ? " file" : " files") + " refused; nothing written");
        return VESK_EXIT_FAILURES;
    }

    ArchiveEditor editor;
    Status s = editor.Open(o.archive);
    if (!s.Ok()) {
        Diag(Escaped(o.archive.c_str()) + ": " + s.Text());
        return VESK_EXIT_USAGE;
    }
    for (Candidate& c : work) {
        if (!c.changed)
            continue;
        if (!c.message.empty())
            Diag(Escaped(c.path.c_str()) + ": " + c.message);
        // The content is moved into the editor; the candidate keeps none.
        s = editor.Replace(c.row, EntryContent(std::move(c.content)));
        if (!s.Ok()) {
            Diag(Escaped(c.path.c_str()) + ": " + s.Text());
            ++failures;
        }
    }
    if (o.addMissing && !strays.empty()) {
        std::vector<std::string> paths;
        for (const std::string& name : strays)
            paths.push_back(folder + "/" + name);
        // Its result is added to the failures of the replacements.
        failures += RunAddFiles(o, editor, paths);
    }
    // SaveChanges() is reached only when every replacement and addition succeeded.
    if (failures) {
        Diag(std::to_string(failures) + (failures == 1 ? " file" : " files") + " refused; nothing written");
        return VESK_EXIT_FAILURES;
    }
    return SaveChanges(editor, o, data);
}

} // namespace vesk
