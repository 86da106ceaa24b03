// SPDX-License-Identifier: GPL-2.0-or-later
// vesk add, update, delete, rename and create: change sets over an archive, saved safely.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
#include "engine/namemask.h"
#include "engine/rowdecode.h"
#include "format/filetypes.h"
#include "format/safename.h"

namespace {

using vesk::DataOut;
using vesk::Diag;
using vesk::Escaped;
using vesk::Options;
using Bytes = std::vector<unsigned char>;

// Any method name other than "stored" or "lzo", an empty one included, falls back to zlib.
WriteMethod MethodOf(const Options& o)
{
    if (o.method == "stored")
        return WriteMethod::Stored;
    if (o.method == "lzo")
        return WriteMethod::Lzo;
    return WriteMethod::Zlib;
}

// The errno text is appended only when the status carries an error number and no detail of its
// own. For example, an error of ENOENT with an empty detail gives the status text followed by ":
// No such file or directory".
std::string StatusText(const Status& s)
{
    std::string text = s.Text();
    if (s.error && s.detail.empty())
        text += std::string(": ") + std::strerror(s.error);
    return text;
}

// Trailing slashes are stripped first, but a lone "/" is kept. So "dir/pic.bmp/" gives "pic.bmp",
// "/" gives "/", and a name with no slash comes back unchanged.
std::string BaseName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Compares device and inode rather than spellings, so two paths reaching one file through links or
// "./" count as the same. If either stat fails the answer is false.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The content an entry named `name` gets from a file's bytes: a picture for a bitmap entry
// becomes a game bitmap (keeping the unexamined bytes of `original`, the game bitmap it
// replaces, when there is one). `note` tells of an alpha channel dropped.
bool ContentFor(const std::string& name, Bytes bytes, const Options& o, const Bytes* original, Bytes& out,
                std::string& note, std::string& reason)
{
    note.clear();
    // A --raw run or a name whose type is not a bitmap takes the file's bytes unchanged, with no
    // note.
    if (o.raw || FiletypeOfName(name.c_str()) != FILETYPE_BMP) {
        out = std::move(bytes);
        return true;
    }
    ImportOptions io;
    io.fullRange = o.fullRange;
    // The importer gets a pointer into `original`'s buffer, so that vector must stay alive and
    // unchanged until ImportPicture returns.
    if (original) {
        io.original = original->data();
        io.originalSize = original->size();
    }
    ImportedPicture picture;
    ImportResult r = ImportPicture(bytes.data(), bytes.size(), io, picture, reason);
    if (r != ImportResult::Ok) {
        // Only a file that is not a picture at all gets the --raw hint; other import failures keep
        // the importer's reason as it is.
        if (r == ImportResult::NotAPicture)
            reason += " (--raw puts it in as it is)";
        return false;
    }
    if (picture.alphaDropped)
        note = "the alpha channel was dropped: a game bitmap has none";
    out = std::move(picture.bitmap);
    return true;
}

// Removed is reported as "deleted" to match the command's name. "changed" is returned only for a
// kind outside the four cases.
const char* ChangeWord(SaveChange::Kind kind)
{
    switch (kind) {
    case SaveChange::Added: return "added";
    case SaveChange::Replaced: return "replaced";
    case SaveChange::Removed: return "deleted";
    case SaveChange::Renamed: return "renamed";
    }
    return "changed";
}

// One line per change and the count, or one JSON object.
void PrintReport(const Options& o, const SaveReport& report, DataOut& data)
{
    // In JSON each change sits on its own line inside the array, and an empty report gives "[]".
    // Size and stored bytes appear only for added or replaced entries, and oldName only for
    // renames. The text form hands each line to `data` as it is made and writes the count line
    // last.
    std::string buf;
    const size_t n = report.changes.size();
    if (o.json) {
        buf += "{\"archive\":";
        AppendJsonString(buf, o.archive.c_str());
        buf += ",\"written\":";
        AppendJsonString(buf, report.writtenPath.c_str());
        buf += ",\"backup\":";
        AppendJsonString(buf, report.backupPath.c_str());
        buf += o.dryRun ? ",\"dryRun\":true" : ",\"dryRun\":false";
        buf += ",\"changed\":";
        AppendUnsigned(buf, n);
        buf += ",\"changes\":[";
        for (size_t i = 0; i < n; ++i) {
            const SaveChange& c = report.changes[i];
            buf += i ? ",\n" : "\n";
            buf += "{\"change\":\"";
            buf += ChangeWord(c.kind);
            buf += "\",\"name\":";
            AppendJsonString(buf, c.name.c_str());
            if (c.kind == SaveChange::Renamed) {
                buf += ",\"oldName\":";
                AppendJsonString(buf, c.oldName.c_str());
            }
            if (c.kind == SaveChange::Added || c.kind == SaveChange::Replaced) {
                buf += ",\"size\":";
                AppendUnsigned(buf, c.contentBytes);
                buf += ",\"stored\":";
                AppendUnsigned(buf, c.storedBytes);
            }
            buf += "}";
        }
        // With changes, the closing bracket goes on its own line after the last object; with none
        // it follows "[" directly.
        buf += n ? "\n]}\n" : "]}\n";
        data.Write(buf);
        return;
    }
    for (const SaveChange& c : report.changes) {
        buf += ChangeWord(c.kind);
        buf += '\t';
        if (c.kind == SaveChange::Renamed) {
            AppendTextField(buf, c.oldName.c_str());
            buf += '\t';
        }
        AppendTextField(buf, c.name.c_str());
        buf += '\n';
        data.Spill(buf);
    }
    // For example, one change in a dry run ends with "1 entry would change (dry run: nothing
    // written)", and three saved changes with "3 entries changed".
    buf += std::to_string(n) + (n == 1 ? " entry" : " entries") + (o.dryRun ? " would change" : " changed");
    buf += o.dryRun ? " (dry run: nothing written)\n" : "\n";
    data.Write(buf);
}

// An empty output path stands for no --out given. A backup is made unless --no-backup was set.
SaveOptions SaveOptionsOf(const Options& o)
{
    SaveOptions s;
    s.outPath = o.haveOutPath ? o.outPath : "";
    s.backup = !o.noBackup;
    s.dryRun = o.dryRun;
    s.threads = o.jobs;
    return s;
}

// Returns 0 on success, so callers' `if (int r = OpenEditor(...))` leaves only when the archive
// could not be opened.
int OpenEditor(ArchiveEditor& editor, const Options& o)
{
    Status s = editor.Open(o.archive);
    if (s.Ok())
        return VESK_EXIT_OK;
    Diag(Escaped(o.archive.c_str()) + ": " + StatusText(s));
    return VESK_EXIT_USAGE;
}

// Callers reach this before any save, so the message that nothing was written holds; the exit
// status is always VESK_EXIT_FAILURES.
int Refused(int failures)
{
    Diag(std::to_string(failures) + (failures == 1 ? " input" : " inputs") + " refused; nothing written");
    return VESK_EXIT_FAILURES;
}

int RunAdd(const Options& o, DataOut& data)
{
    ArchiveEditor editor;
    if (int r = OpenEditor(editor, o))
        return r;
    // Any refused file stops the whole run before saving, so no archive is written with only part
    // of the inputs.
    if (int failures = vesk::RunAddFiles(o, editor, o.items))
        return Refused(failures);
    return vesk::SaveChanges(editor, o, data);
}

// Rows of the editor whose whole names match `pattern`.
std::vector<int> MatchingRows(const ArchiveEditor& editor, const std::string& pattern, bool ignoreCase)
{
    // The pattern must match the whole entry name, not just a part of it.
    NameMask mask =
        NameMask::ShellPattern(pattern, ignoreCase ? NameMask::LetterCase::Ignored : NameMask::LetterCase::Counted);
    std::vector<int> rows;
    for (int i = 0; i < editor.RowCount(); ++i) {
        if (mask.Matches(editor.Entry(i)->name.c_str()))
            rows.push_back(i);
    }
    return rows;
}

int RunDelete(const Options& o, DataOut& data)
{
    ArchiveEditor editor;
    if (int r = OpenEditor(editor, o))
        return r;
    // Marks rows already removed, so that a row matched by two patterns (say "*.bmp" and "a*" for
    // "a.bmp") is removed only once.
    std::vector<char> taken(editor.RowCount(), 0);
    int failures = 0;
    for (const std::string& pattern : o.items) {
        std::vector<int> rows = MatchingRows(editor, pattern, o.ignoreCase);
        // A pattern matching nothing is a failure, but the remaining patterns are still tried so
        // that every problem is reported. Any failure then refuses the save.
        if (rows.empty()) {
            Diag("no entry matches '" + Escaped(pattern.c_str()) + "'");
            ++failures;
        }
        for (int row : rows) {
            if (taken[row])
                continue;
            taken[row] = 1;
            Status s = editor.Remove(row);
            if (!s.Ok()) {
                Diag(Escaped(editor.Entry(row)->name.c_str()) + ": " + StatusText(s));
                ++failures;
            }
        }
    }
    if (failures)
        return Refused(failures);
    return vesk::SaveChanges(editor, o, data);
}

int RunRename(const Options& o, DataOut& data)
{
    ArchiveEditor editor;
    if (int r = OpenEditor(editor, o))
        return r;
    // This relies on the command line having supplied at least two items: the pattern and the new
    // name.
    const std::string& from = o.items[0];
    const std::string& to = o.items[1];
    std::vector<int> rows = MatchingRows(editor, from, o.ignoreCase);
    // The source pattern must pick out exactly one entry; zero matches and several matches get
    // different messages.
    if (rows.size() != 1) {
        Diag(rows.empty() ? "no entry matches '" + Escaped(from.c_str()) + "'"
                          : std::to_string(rows.size()) + " entries match '" + Escaped(from.c_str()) +
                                "'; rename takes one at a time");
        return Refused(1);
    }
    // A target name held by the very row being renamed is let through, so renaming an entry to its
    // own name reaches editor.Rename.
    if (editor.Find(to) >= 0 && editor.Find(to) != rows[0]) {
        Diag("an entry named '" + Escaped(to.c_str()) + "' exists already");
        return Refused(1);
    }
    Status s = editor.Rename(rows[0], to);
    if (!s.Ok()) {
        Diag(Escaped(editor.Entry(rows[0])->name.c_str()) + ": " + StatusText(s));
        return Refused(1);
    }
    return vesk::SaveChanges(editor, o, data);
}

// Notes that loaders running on the save's threads leave for after the save.
struct Notes {
    std::mutex lock;
    std::vector<std::string> lines;
    // Loaders may run on several save threads at once, hence the lock around each push.
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(std::move(line));
    }
};

// Every input is gathered and checked before anything is written, so one bad name, duplicate or
// missing path refuses the whole archive.
int RunCreate(const Options& o, DataOut& data)
{
    struct Input {
        std::string name, path;
    };
    std::vector<Input> inputs;
    int failures = 0;
    for (const std::string& item : o.items) {
        std::error_code ec;
        // Folders are walked recursively for regular files only. Each entry is named by its base
        // name alone, so files from different subfolders can collide.
        if (std::filesystem::is_directory(item, ec)) {
            std::vector<std::string> found;
            for (auto it = std::filesystem::recursive_directory_iterator(item, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_regular_file(ec))
                    found.push_back(it->path().string());
            }
            // A walk error is counted as a failure, but the files found before it are still
            // collected and checked.
            if (ec) {
                Diag(Escaped(item.c_str()) + ": cannot read the folder: " + ec.message());
                ++failures;
            }
            // Sorting paths first gives the stable name sort below a fixed order among equal
            // names. A duplicate is then reported against the earlier path.
            std::sort(found.begin(), found.end());
            for (const std::string& f : found)
                inputs.push_back({BaseName(f), f});
        } else if (std::filesystem::is_regular_file(item, ec)) {
            inputs.push_back({BaseName(item), item});
        } else {
            Diag(Escaped(item.c_str()) + ": no such file or folder");
            ++failures;
        }
    }
    // Entries go in name order; one name from two files is refused, naming both.
    std::stable_sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
    // Equal names are adjacent after the sort, so comparing with the previous entry finds every
    // duplicate. For "x/a.bmp" and "y/a.bmp", the second is reported as taken by the first; three
    // equal names give two messages.
    for (size_t i = 0; i < inputs.size(); ++i) {
        Status s = CheckEntryName(inputs[i].name);
        if (!s.Ok()) {
            Diag(Escaped(inputs[i].path.c_str()) + ": " + StatusText(s));
            ++failures;
        }
        if (i > 0 && inputs[i].name == inputs[i - 1].name) {
            Diag(Escaped(inputs[i].path.c_str()) + ": the name " + Escaped(inputs[i].name.c_str()) + " is taken by " +
                 Escaped(inputs[i - 1].path.c_str()));
            ++failures;
        }
    }
    struct stat st;
    // An existing archive is refused, but a dry run skips this check because it writes nothing.
    if (!o.dryRun && stat(o.archive.c_str(), &st) == 0) {
        Diag(Escaped(o.archive.c_str()) + ": exists already; add or update change an archive");
        ++failures;
    }
    // "No files" is reported only when nothing else failed, so a run whose inputs were all bad is
    // not blamed twice.
    if (inputs.empty() && failures == 0) {
        Diag("no files to put in the archive");
        ++failures;
    }
    if (failures)
        return Refused(failures);

    // Each file is read (and a picture converted) when the save comes to it, so memory
    // holds only the entries in flight.
    auto notes = std::make_shared<Notes>();
    std::vector<NewArchiveEntry> entries;
    entries.reserve(inputs.size());
    for (const Input& in : inputs) {
        NewArchiveEntry e;
        e.name = in.name;
        e.method = MethodOf(o);
        // The loader holds copies of the input and options and shares `notes`, so it stays valid
        // after this loop's locals are gone. With no original picture to keep bytes from, it
        // passes null. A read or import failure becomes a BadName status prefixed with the path.
        e.content = EntryContent::Loader([in, o, notes](Bytes& out) {
            Bytes bytes;
            std::string reason, note;
            if (!vesk::ReadInputFile(in.path, bytes, reason) ||
                !ContentFor(in.name, std::move(bytes), o, nullptr, out, note, reason))
                return Status(Code::BadName, 0, in.path + ": " + reason);
            if (!note.empty())
                notes->Add(Escaped(in.path.c_str()) + ": " + note);
            return Status();
        });
        entries.push_back(std::move(e));
    }
    SaveReport report;
    Status s = CreateArchive(o.archive, std::move(entries), SaveOptionsOf(o), &report);
    // Notes are printed only after CreateArchive returns, in the order the loaders added them,
    // whether or not the save succeeded.
    for (const std::string& line : notes->lines)
        Diag(line);
    if (!s.Ok()) {
        Diag(Escaped(o.archive.c_str()) + ": " + StatusText(s) + "; nothing written");
        return VESK_EXIT_FAILURES;
    }
    PrintReport(o, report, data);
    return VESK_EXIT_OK;
}

} // namespace

namespace vesk {

bool ReadInputFile(const std::string& path, std::vector<unsigned char>& out, std::string& reason)
{
    // `out` starts empty, so a file that cannot be opened leaves nothing behind in it.
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg gives -1 when the size cannot be found. Anything above UINT32_MAX bytes is refused
    // because an entry's size cannot hold it.
    if (size < 0 || uint64_t(size) > UINT32_MAX) {
        reason = size < 0 ? "cannot read" : "larger than an entry can be (4 GiB)";
        return false;
    }
    in.seekg(0);
    out.resize(size_t(size));
    // An empty file skips the read and yields empty content successfully.
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
        reason = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Saves the change set and reports it; vesk's exit status.
int SaveChanges(ArchiveEditor& editor, const Options& o, DataOut& data)
{
    SaveReport report;
    Status s = editor.Save(SaveOptionsOf(o), &report);
    // Leftovers cleaned up by the save are reported even when the save itself then fails.
    for (const std::string& left : report.leftovers)
        Diag("removed " + Escaped(left.c_str()) + ", left behind by a save that did not finish");
    if (!s.Ok()) {
        // With an --out path the source archive was never the target, so nothing was written.
        // Otherwise the archive is reported unchanged.
        Diag(Escaped(o.archive.c_str()) + ": " + StatusText(s) + "; " +
             (o.haveOutPath ? "nothing written" : "the archive is as it was"));
        return VESK_EXIT_FAILURES;
    }
    PrintReport(o, report, data);
    if (!report.backupPath.empty())
        Diag("the original is kept as " + Escaped(report.backupPath.c_str()));
    return VESK_EXIT_OK;
}

int RunAddFiles(const Options& o, ArchiveEditor& editor, const std::vector<std::string>& files)
{
    int failures = 0;
    for (const std::string& file : files) {
        // When an entry name is set, every listed file is given that one name.
        const std::string name = o.entryName.empty() ? BaseName(file) : o.entryName;
        std::string reason;
        Bytes bytes, content, original;
        struct stat st;
        // If stat fails, the file falls through to the same-file test and the read, and the read's
        // open error becomes the reason.
        if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            reason = S_ISDIR(st.st_mode) ? "is a folder; create takes folders, add takes files" : "is not a file";
        } else if (SameFile(file, o.archive)) {
            reason = "is the archive itself";
        } else if (vesk::ReadInputFile(file, bytes, reason)) {
            const int row = editor.Find(name);
            // A file counts as a replacement only if the existing entry's content can be read.
            // Otherwise a picture is imported without the old bitmap's bytes.
            const bool replacing = row >= 0 && editor.Content(row, original).Ok();
            std::string note;
            if (ContentFor(name, std::move(bytes), o, replacing ? &original : nullptr, content, note, reason)) {
                if (!note.empty())
                    Diag(Escaped(file.c_str()) + ": " + note);
                Status s = editor.Add(name, EntryContent(std::move(content)), MethodOf(o));
                // Success skips the failure message below; every other path falls through to it
                // with `reason` set.
                if (s.Ok())
                    continue;
                reason = StatusText(s);
            }
        }
        Diag(Escaped(file.c_str()) + ": " + reason);
        ++failures;
    }
    return failures;
}

int RunWrite(const Options& o, DataOut& data)
{
    // Any command other than add, delete or rename runs create.
    if (o.command == "add")
        return RunAdd(o, data);
    if (o.command == "delete")
        return RunDelete(o, data);
    if (o.command == "rename")
        return RunRename(o, data);
    return RunCreate(o, data);
}

} // namespace vesk
