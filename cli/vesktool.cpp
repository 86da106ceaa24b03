// vesk: lists, extracts and tests .vsk archives through the same core as the window.
#include "cli/vesktool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/cmdline.h>
#include <wx/init.h>
#include <wx/strconv.h>

#include "archive/batch.h"
#include "archive/extraction.h"
#include "format/filetypes.h"
#include "archive/frontend.h"
#include "format/safename.h"
#include "archive/veskmanager.h"
#include "cli/textout.h"
#include "decode/decompressor.h"
#include "support/consolelines.h"
#include "support/logger.h"

#ifndef VESK_VERSION
#define VESK_VERSION "0.2.0"
#endif

namespace {

const char kHelp[] =
    "Usage:\n"
    "  vesk list [--json] ARCHIVE\n"
    "  vesk extract [-o DIR] [--no-decompress] [--no-convert] [--type KEY]... [-q] ARCHIVE [PATTERN]...\n"
    "  vesk test [-q] ARCHIVE\n"
    "  vesk --help | --version\n"
    "\n"
    "Lists, extracts and tests the files packed in a Zoravel 3 archive (.vsk), with the\n"
    "same reader, extraction and decoder as the vezarazoz window. One archive's directory\n"
    "may list files whose data lies in other archive files of the same folder.\n"
    "\n"
    "Commands:\n"
    "  list      One line per entry in table order: name, size, type description,\n"
    "            archive file and compression, separated by one tab.\n"
    "            --json  one JSON array instead, one object per entry with the keys\n"
    "                    name, size, type (three-letter key, \"???\" when unknown),\n"
    "                    description, archive, compression, offset and disc.\n"
    "  extract   Writes the entries whose names match any PATTERN (shell wildcards,\n"
    "            case-sensitive; quote them) or whose type key is one of the --type keys;\n"
    "            every entry when neither is given. Output names are the entry names\n"
    "            with '/', '\\' and control characters replaced by '_', so nothing is\n"
    "            written outside DIR.\n"
    "            A later entry of the same name overwrites an earlier one.\n"
    "            -o, --output DIR   write into DIR, created when missing\n"
    "                               (default: the current folder)\n"
    "            --no-decompress    copy LZO and zlib entries as stored\n"
    "            --no-convert       write game bitmaps as stored, not as 24-bit BMP\n"
    "            -t, --type KEY     select entries of a file type; may be repeated.\n"
    "                               Keys: ACT ANM BMP MP3 BSP CFG CUR DOC DLL EXE FON\n"
    "                               GAS HTM MOD MOM MUL NVC SCN SEQ SIF SHP STK TXT\n"
    "                               WAV YAK ZIP, and ??? for unknown types (letter\n"
    "                               case ignored). WAV takes .411 and .OO1 files too.\n"
    "            An entry that cannot be written, or whose archive file is missing, is\n"
    "            reported on standard error with its name and the reason; the others go on.\n"
    "  test      Decodes every entry in memory, writing nothing. Prints one line per\n"
    "            entry that fails: name, a word (missing, damaged or outside) and the\n"
    "            reason, separated by tabs; then a summary such as\n"
    "            \"1204 ok, 3 damaged, 1 missing\". \"missing\" counts entries whose\n"
    "            archive file cannot be opened or read; \"damaged\" counts entries whose\n"
    "            data cannot be decoded, including those that lie outside their\n"
    "            archive file (marked \"outside\" on their own line).\n"
    "\n"
    "Options of every command:\n"
    "  -q, --quiet     no progress line (extract and test show one on standard error\n"
    "                  when it is a terminal)\n"
    "  --verbose       also show the core's diagnostic lines, on standard error\n"
    "  --log FILE      write an HTML log of the run to FILE (none otherwise)\n"
    "  -h, --help      show this help\n"
    "  -j, --jobs N    extract and test: decode on N threads (default: one per core)\n"
    "\n"
    "Standard output carries only data (list lines, JSON, test lines). In text output,\n"
    "control characters in names are written as \\xNN. In JSON, bytes that are not\n"
    "UTF-8 are read as Latin-1.\n"
    "\n"
    "Exit status: 0 when every selected entry succeeded; 1 when some failed; 2 for a\n"
    "usage error, or when the archive cannot be opened or is not a valid archive.\n"
    "Interrupted by Ctrl+C (SIGINT) or SIGTERM, extract and test finish the files in\n"
    "progress, leave no partly written file behind, and exit with 130 or 143.\n";

const char kTryHelp[] = "Try 'vesk --help' for more information.\n";

// Arguments are bytes; names that are not UTF-8 survive the trip through wxString unchanged.
wxMBConvUTF8& ArgConv()
{
    static wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

std::string ToBytes(const wxString& s)
{
    wxCharBuffer b = s.mb_str(ArgConv());
    return b.data() ? std::string(b.data(), b.length()) : std::string();
}

double NowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The progress line on standard error: entries done of total, bytes, rate.
class Progress {
public:
    Progress(bool enabled, int total) : enabled_(enabled), total_(total), start_(NowSeconds()) {}
    ~Progress() { Clear(); }

    void Advance(uint64_t bytes)
    {
        ++done_;
        bytes_ += bytes;
        if (!enabled_)
            return;
        double now = NowSeconds();
        if (now - lastDraw_ >= 0.1 || done_ == total_) {
            lastDraw_ = now;
            draw(now);
        }
    }

    // Takes the line away, so that a message can be written in its place.
    void Clear()
    {
        if (!enabled_ || shown_ == 0)
            return;
        std::fprintf(stderr, "\r%*s\r", int(shown_), "");
        std::fflush(stderr);
        shown_ = 0;
        lastDraw_ = 0;   // draw again at the next entry
    }

private:
    void draw(double now)
    {
        double elapsed = now - start_;
        double mib = bytes_ / 1048576.0;
        char line[160];
        int n = std::snprintf(line, sizeof line, "%d/%d entries, %.1f MiB, %.1f MiB/s", done_, total_, mib,
                              elapsed > 0 ? mib / elapsed : 0.0);
        if (n < 0)
            return;
        size_t len = std::min(size_t(n), sizeof line - 1);
        std::fprintf(stderr, "\r%s%*s", line, shown_ > len ? int(shown_ - len) : 0, "");
        std::fflush(stderr);
        shown_ = std::max(len, shown_);
    }

    bool enabled_;
    int total_;
    int done_ = 0;
    uint64_t bytes_ = 0;
    double start_;
    double lastDraw_ = 0;
    size_t shown_ = 0;
};

Progress* g_progress = nullptr;

// A diagnostic line on standard error, "vesk: " first; names in it are escaped.
void Diag(const std::string& text)
{
    std::fflush(stdout);   // with --verbose the core's lines share standard error
    if (g_progress)
        g_progress->Clear();
    std::string line = "vesk: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string Escaped(const char* s)
{
    std::string out;
    AppendTextField(out, s);
    return out;
}

// Rows are extracted one by one by the tool itself; the driver's per-file progress text
// has no place on a terminal, and no box ever waits for an answer.
class CliFrontEnd : public VeskFrontEnd {
public:
    void ShowProgress(const wxString&, bool) override {}
    int ShowErrorBox(const wxString& message, int) override
    {
        std::string text = ToBytes(message);
        for (char& c : text) {
            if (c == '\n')
                c = ' ';
        }
        Diag(Escaped(text.c_str()));
        return 0;   // OK: a run over many rows goes on
    }
};

// Data goes to standard output, fully buffered. The core's own console lines are switched
// off, or sent to standard error with --verbose, so nothing else reaches it.
class DataOut {
public:
    bool Open(bool verbose)
    {
        static char buffer[1 << 16];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        SetConsoleLines(verbose ? stderr : nullptr);
        return true;
    }

    void Write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }
    // Writes `s` when it has grown large, keeping its capacity.
    void Spill(std::string& s, size_t threshold = 1 << 20)
    {
        if (s.size() >= threshold) {
            Write(s);
            s.clear();
        }
    }
    bool Finish()
    {
        bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
        return ok;
    }
};

struct Options {
    std::string command;
    std::string archive;
    std::vector<std::string> patterns;
    std::vector<int> types;
    bool haveOutDir = false;
    std::string outDir;
    bool json = false;
    bool noDecompress = false;
    bool noConvert = false;
    bool quiet = false;
    bool verbose = false;
    std::string logFile;
    unsigned jobs = 0;   // 0: one per core
};

int TypeFromKey(const std::string& key)
{
    std::string upper = key;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int t = 0; t < FILETYPE_COUNT; ++t) {
        const char* k = FiletypeKey(t);
        if (k && upper == k)
            return t;
    }
    return -1;
}

// Parses the arguments after the command word. Result: 0 parsed, -1 help asked for,
// VESK_EXIT_USAGE on a usage error (already reported).
int ParseCommand(int argc, char** argv, Options& o)
{
    const std::string& cmd = o.command;
    std::vector<wxString> args;
    args.push_back("vesk " + wxString(cmd));
    for (int i = 2; i < argc; ++i)
        args.push_back(wxString(argv[i], ArgConv()));
    std::vector<wxChar*> ptrs;
    std::vector<std::wstring> store;
    store.reserve(args.size());
    for (const wxString& a : args)
        store.push_back(a.ToStdWstring());
    for (std::wstring& s : store)
        ptrs.push_back(&s[0]);
    ptrs.push_back(nullptr);

    wxCmdLineParser p(int(store.size()), ptrs.data());
    p.SetSwitchChars("-");
    p.AddSwitch("h", "help", "show the help", wxCMD_LINE_OPTION_HELP);
    p.AddSwitch("", "verbose", "show the core's diagnostic lines on standard error");
    p.AddOption("", "log", "write an HTML log to FILE");
    p.AddSwitch("q", "quiet", "no progress line");
    if (cmd == "list") {
        p.AddSwitch("", "json", "print a JSON array");
    } else if (cmd == "extract") {
        p.AddOption("o", "output", "output folder");
        p.AddSwitch("", "no-decompress", "copy compressed entries as stored");
        p.AddSwitch("", "no-convert", "do not convert game bitmaps");
        p.AddOption("t", "type", "select a file type by its key");
    }
    if (cmd == "extract" || cmd == "test")
        p.AddOption("j", "jobs", "threads to decode on", wxCMD_LINE_VAL_NUMBER);
    p.AddParam("ARCHIVE");
    if (cmd == "extract")
        p.AddParam("PATTERN", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);

    int r = p.Parse(false);
    if (r == -1)
        return -1;
    if (r != 0) {
        std::fputs(kTryHelp, stderr);
        return VESK_EXIT_USAGE;
    }

    o.archive = ToBytes(p.GetParam(0));
    for (size_t i = 1; i < p.GetParamCount(); ++i)
        o.patterns.push_back(ToBytes(p.GetParam(i)));
    o.verbose = p.Found("verbose");
    o.quiet = p.Found("quiet");
    wxString value;
    if (p.Found("log", &value))
        o.logFile = ToBytes(value);
    if (cmd == "list")
        o.json = p.Found("json");
    long jobs = 0;
    if ((cmd == "extract" || cmd == "test") && p.Found("jobs", &jobs)) {
        if (jobs < 1 || jobs > 1024) {
            Diag("-j wants a number of threads from 1 to 1024");
            std::fputs(kTryHelp, stderr);
            return VESK_EXIT_USAGE;
        }
        o.jobs = unsigned(jobs);
    }
    if (cmd == "extract") {
        o.noDecompress = p.Found("no-decompress");
        o.noConvert = p.Found("no-convert");
        if (p.Found("output", &value)) {
            o.haveOutDir = true;
            o.outDir = ToBytes(value);
        }
        // Found() reports only the last occurrence; the argument list has them all.
        for (const wxCmdLineArg& arg : p.GetArguments()) {
            if (arg.GetKind() != wxCMD_LINE_OPTION || arg.GetLongName() != "type")
                continue;
            std::string key = ToBytes(arg.GetStrVal());
            int t = TypeFromKey(key);
            if (t < 0) {
                Diag("unknown file type key '" + Escaped(key.c_str()) + "'");
                std::fputs(kTryHelp, stderr);
                return VESK_EXIT_USAGE;
            }
            o.types.push_back(t);
        }
    }
    if (o.archive.empty()) {
        Diag("no archive given");
        std::fputs(kTryHelp, stderr);
        return VESK_EXIT_USAGE;
    }
    return 0;
}

// The archive as the window's Open command opens it: the path as given and its file name
// upper-cased.
int OpenArchive(VeskManager& m, const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string upper = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const std::string& openPath = path;
    int r = m.OpenCoreVesk(openPath.c_str(), upper.c_str());
    if (r == OPEN_OK)
        return 0;
    std::string reason;
    struct stat st;
    if (r == OPEN_CANNOT_OPEN) {
        if (stat(openPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            reason = "cannot open: it is a folder";
        } else {
            FILE* f = std::fopen(openPath.c_str(), "rb");
            reason = std::string("cannot open: ") + (f ? "not a regular file" : std::strerror(errno));
            if (f)
                std::fclose(f);
        }
    } else if (r == OPEN_BAD_SIGNATURE) {
        reason = "not a Vesk archive (wrong signature)";
    } else {
        reason = "the archive is damaged (its section table or a directory lies outside the file)";
    }
    Diag(Escaped(path.c_str()) + ": " + reason);
    return VESK_EXIT_USAGE;
}

int RunList(VeskManager& m, const Options& o, DataOut& data)
{
    std::string buf;
    buf.reserve(1 << 21);
    if (o.json)
        buf += m.RowCount() ? "[\n" : "[";
    for (int i = 0; i < m.RowCount(); ++i) {
        const FileList* row = m.Row(i);
        if (o.json) {
            const char* key = FiletypeKey(row->type);
            buf += "{\"name\":";
            AppendJsonString(buf, row->filename);
            buf += ",\"size\":";
            AppendUnsigned(buf, row->size);
            buf += ",\"type\":";
            AppendJsonString(buf, key ? key : "???");
            buf += ",\"description\":";
            AppendJsonString(buf, FiletypeDescription(row->type));
            buf += ",\"archive\":";
            AppendJsonString(buf, row->veskname);
            buf += ",\"compression\":";
            AppendJsonString(buf, CompressionText(row->compression));
            buf += ",\"offset\":";
            AppendUnsigned(buf, row->offset);
            buf += ",\"disc\":";
            AppendUnsigned(buf, row->cdNum);
            buf += i + 1 < m.RowCount() ? "},\n" : "}\n";
        } else {
            AppendTextField(buf, row->filename);
            buf += '\t';
            AppendUnsigned(buf, row->size);
            buf += '\t';
            buf += FiletypeDescription(row->type);
            buf += '\t';
            AppendTextField(buf, row->veskname);
            buf += '\t';
            buf += CompressionText(row->compression);
            buf += '\n';
        }
        data.Spill(buf);
    }
    if (o.json)
        buf += "]\n";
    data.Write(buf);
    return VESK_EXIT_OK;
}

std::string RowFailureText(const FileList* row, const Status& status)
{
    if (status.code == Code::ArchiveMissing)
        return "the archive file " + Escaped(row->veskname) + " cannot be opened";
    if (status.code == Code::CannotMap)
        return "the archive file " + Escaped(row->veskname) + " cannot be read";
    return status.Text();
}

// The signal that asked the run to stop, 0 while none has.
volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal)
{
    g_stopSignal = signal;
}

// SIGINT and SIGTERM stop a run after the rows in progress, for as long as it lasts.
// Without SA_RESTART, an output blocked in open() (a FIFO, a stalled mount) gives up.
class StopSignals {
public:
    StopSignals()
    {
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt);
        sigaction(SIGTERM, &sa, &oldTerm);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
    // The shell's status for a process ended by the signal: 128 + its number.
    static int ExitStatus() { return 128 + int(g_stopSignal); }

private:
    struct sigaction oldInt {}, oldTerm {};
};

// Per-row messages and progress of a batch run.
class RunReport : public BatchObserver {
public:
    RunReport(VeskManager& m, bool progressLine, int total, bool testing, DataOut* data)
        : m(m), progress(progressLine, total), testing(testing), data(data)
    {
        g_progress = &progress;
    }
    ~RunReport() override
    {
        progress.Clear();
        g_progress = nullptr;
    }

    void RowDone(const BatchRowResult& r) override
    {
        const FileList* row = m.Row(r.index);
        if (r.status.Ok()) {
            ++ok;
        } else if (testing) {
            const char* word;
            if (r.status.code == Code::ArchiveMissing || r.status.code == Code::CannotMap) {
                ++missing;
                word = "missing";
            } else {
                ++damaged;
                word = r.status.code == Code::OutsideArchive ? "outside" : "damaged";
            }
            AppendTextField(lines, row->filename);
            lines += '\t';
            lines += word;
            lines += '\t';
            lines += RowFailureText(row, r.status);
            lines += '\n';
            data->Spill(lines, 1 << 16);
        } else {
            ++failures;
            Diag(Escaped(row->filename) + ": " + RowFailureText(row, r.status));
        }
        progress.Advance(row->size);
    }
    bool StopRequested() override { return g_stopSignal != 0; }

    VeskManager& m;
    Progress progress;
    bool testing;
    DataOut* data;
    long ok = 0, damaged = 0, missing = 0, failures = 0;
    std::string lines;
};

int RunExtract(VeskManager& m, const Options& o)
{
    BatchOptions batch;
    batch.decompress = !o.noDecompress;
    batch.convertBitmaps = !o.noConvert;
    batch.threads = o.jobs;

    std::string dir = o.haveOutDir ? o.outDir : "";
    // After a change of folder (see OpenArchive) relative output folders keep their meaning.
    if (!dir.empty()) {
        // The core carries the folder as UTF-8 text into every output path.
        if (wxString::FromUTF8(dir.c_str()).empty()) {
            Diag(Escaped(dir.c_str()) + ": the output folder's name must be UTF-8");
            return VESK_EXIT_USAGE;
        }
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (!std::filesystem::is_directory(dir)) {
            Diag(Escaped(dir.c_str()) + ": cannot create the output folder" +
                 (ec ? ": " + ec.message() : std::string()));
            return VESK_EXIT_USAGE;
        }
        batch.outputDir = dir;
    }

    std::vector<int> rows;
    std::vector<char> patternUsed(o.patterns.size(), 0);
    bool all = o.patterns.empty() && o.types.empty();
    for (int i = 0; i < m.RowCount(); ++i) {
        const FileList* row = m.Row(i);
        bool take = all;
        for (int t : o.types)
            take = take || row->type == t;
        for (size_t p = 0; p < o.patterns.size(); ++p) {
            if (fnmatch(o.patterns[p].c_str(), row->filename, 0) == 0) {
                take = true;
                patternUsed[p] = 1;
            }
        }
        if (take)
            rows.push_back(i);
    }
    for (size_t p = 0; p < o.patterns.size(); ++p) {
        if (!patternUsed[p])
            Diag("no entry matches '" + Escaped(o.patterns[p].c_str()) + "'");
    }

    StopSignals signals;
    long failures;
    BatchSummary summary;
    {
        RunReport report(m, !o.quiet && !o.verbose && isatty(2), int(rows.size()), false, nullptr);
        summary = RunBatch(m, rows, batch, &report);
        failures = report.failures;
    }
    if (summary.stopped && g_stopSignal) {
        Diag("stopped after " + std::to_string(summary.done) + " of " + std::to_string(rows.size()) + " entries");
        return StopSignals::ExitStatus();
    }
    if (failures > 0)
        Diag(std::to_string(failures) + " of " + std::to_string(rows.size()) + " entries failed");
    return failures ? VESK_EXIT_FAILURES : VESK_EXIT_OK;
}

int RunTest(VeskManager& m, const Options& o, DataOut& data)
{
    std::vector<int> rows(m.RowCount());
    for (int i = 0; i < m.RowCount(); ++i)
        rows[i] = i;
    BatchOptions batch;
    batch.checkOnly = true;
    batch.threads = o.jobs;

    StopSignals signals;
    RunReport report(m, !o.quiet && !o.verbose && isatty(2), m.RowCount(), true, &data);
    BatchSummary summary = RunBatch(m, rows, batch, &report);
    report.progress.Clear();
    std::string& buf = report.lines;
    if (summary.stopped && g_stopSignal) {
        data.Write(buf);
        Diag("stopped after " + std::to_string(summary.done) + " of " + std::to_string(rows.size()) + " entries");
        return StopSignals::ExitStatus();
    }
    buf += std::to_string(report.ok) + " ok, " + std::to_string(report.damaged) + " damaged, " +
           std::to_string(report.missing) + " missing\n";
    data.Write(buf);
    return report.damaged || report.missing ? VESK_EXIT_FAILURES : VESK_EXIT_OK;
}

int RunCommand(int argc, char** argv, Options& o)
{
    DataOut data;
    int parsed = ParseCommand(argc, argv, o);
    if (parsed == -1) {
        std::fputs(kHelp, stdout);
        return VESK_EXIT_OK;
    }
    if (parsed != 0)
        return parsed;
    if (!data.Open(o.verbose)) {
        Diag("cannot write standard output");
        return VESK_EXIT_USAGE;
    }

    if (!o.logFile.empty()) {
        logger = new ZRLogger(o.logFile.c_str());
        if (!logger->IsOpen()) {
            Diag(Escaped(o.logFile.c_str()) + ": cannot create the log: " + std::strerror(errno));
            delete logger;
            logger = nullptr;
            return VESK_EXIT_USAGE;
        }
    }

    int status;
    {
        CliFrontEnd front;
        VeskManager m(&front);
        status = OpenArchive(m, o.archive);
        if (status == 0) {
            if (o.command == "list")
                status = RunList(m, o, data);
            else if (o.command == "extract")
                status = RunExtract(m, o);
            else
                status = RunTest(m, o, data);
        }
    }
    if (!data.Finish()) {
        Diag("cannot write standard output");
        if (status == VESK_EXIT_OK)
            status = VESK_EXIT_FAILURES;
    }
    delete logger;
    logger = nullptr;
    return status;
}

} // namespace

int VeskMain(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk()) {
        std::fputs("vesk: cannot start the wxWidgets library\n", stderr);
        return VESK_EXIT_USAGE;
    }

    if (argc < 2) {
        std::fputs("vesk: no command given\n", stderr);
        std::fputs(kTryHelp, stderr);
        return VESK_EXIT_USAGE;
    }
    std::string first = argv[1];
    if (first == "-h" || first == "--help" || first == "help") {
        std::fputs(kHelp, stdout);
        return VESK_EXIT_OK;
    }
    if (first == "--version") {
        std::fputs("vesk " VESK_VERSION "\n", stdout);
        return VESK_EXIT_OK;
    }
    if (first != "list" && first != "extract" && first != "test") {
        std::fprintf(stderr, "vesk: unknown command '%s'\n", Escaped(first.c_str()).c_str());
        std::fputs(kTryHelp, stderr);
        return VESK_EXIT_USAGE;
    }
    Options o;
    o.command = first;
    return RunCommand(argc, argv, o);
}
