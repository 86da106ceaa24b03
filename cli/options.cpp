// SPDX-License-Identifier: GPL-2.0-or-later
// vesk's help text and the reading of its command line into Options.
#include "cli/options.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/cmdline.h>
#include <wx/strconv.h>

#include "cli/output.h"
#include "cli/vesktool.h"
#include "format/filetypes.h"

namespace {

// Holds vesk's help text and turns the words after the command name into a filled vesk::Options.
// ParseCommand returns 0 on success, -1 when the parser saw --help, or VESK_EXIT_USAGE after a
// message on standard error. It skips argv[0] and argv[1], takes the command from o.command, and
// declares to a wxCmdLineParser only what that command accepts. After parsing, mount and umount go
// to ParseMountOptions, the writing commands to ParseWriteOptions, and list, extract and test are
// finished inline. Each argument enters wxString through ArgConv and leaves through ToBytes, so
// both directions use the same mapping.
const char kHelp[] =
    "Usage:\n"
    "  vesk list [--json] ARCHIVE\n"
    "  vesk extract [-o DIR] [--no-decompress] [--no-convert] [--format bmp|png] [--full-range]\n"
    "               [--type KEY]... [-q] ARCHIVE [PATTERN]...\n"
    "  vesk test [-q] ARCHIVE\n"
    "  vesk add [-o OUT] [--as NAME] [--method METHOD] [--raw] [--full-range] ARCHIVE FILE...\n"
    "  vesk update [-o OUT] [--format bmp|png] [--full-range] [--no-convert] [--no-decompress]\n"
    "              [--add] ARCHIVE FOLDER\n"
    "  vesk delete [-o OUT] [-i] ARCHIVE PATTERN...\n"
    "  vesk rename [-o OUT] [-i] ARCHIVE OLD NEW\n"
    "  vesk create [--method METHOD] [--raw] [--full-range] NEW.vsk FILE|FOLDER...\n"
    "  vesk mount [-f] [--format bmp|png] [--full-range] [--raw] [--cache-size SIZE]\n"
    "             ARCHIVE DIR\n"
    "  vesk umount DIR\n"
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
    "            --format FORMAT    what game bitmaps become: bmp (24-bit BMP, the\n"
    "                               default) or png (8-bit RGB PNG, lossless; the\n"
    "                               output name ends in .png instead of the entry's\n"
    "                               extension)\n"
    "            --full-range       stretch each colour channel to the full 8 bits by\n"
    "                               repeating its high bits, so that white stays pure\n"
    "                               white (by default the low bits stay zero)\n"
    "            -t, --type KEY     select entries of a file type; may be repeated.\n"
    "                               Keys: ACT ANM BMP MP3 BSP CFG CUR DOC DLL EXE FON\n"
    "                               GAS HTM MOD MOM MUL NVC SCN SEQ SIF SHP STK TXT\n"
    "                               WAV YAK ZIP, and ??? for unknown types (letter\n"
    "                               case ignored). WAV takes .411 and .OO1 files too.\n"
    "            -i, --ignore-case  match PATTERNs in any letter case, as the window's\n"
    "                               masks do\n"
    "            An entry that cannot be written, or whose archive file is missing, is\n"
    "            reported on standard error with its name and the reason; the others go on.\n"
    "  test      Decodes every entry in memory, writing nothing. Prints one line per\n"
    "            entry that fails: name, a word (missing, damaged or outside) and the\n"
    "            reason, separated by tabs; then a summary such as\n"
    "            \"1204 ok, 3 damaged, 1 missing\". \"missing\" counts entries whose\n"
    "            archive file cannot be opened or read; \"damaged\" counts entries whose\n"
    "            data cannot be decoded, including those that lie outside their\n"
    "            archive file (marked \"outside\" on their own line).\n"
    "  add       Adds files as entries named after each file's base name; a name the\n"
    "            archive holds already has its content replaced (as zip does). A Windows\n"
    "            BMP (24 or 32 bits) or PNG given for a bitmap entry (.BMP) becomes a game\n"
    "            bitmap; a game bitmap goes in as it is; an alpha channel is dropped.\n"
    "            --as NAME          the entry's name, for a single FILE\n"
    "            --method METHOD    stored, zlib (the default) or lzo, for new entries;\n"
    "                               a replaced entry keeps its own\n"
    "            --raw              put pictures in as they are, unconverted\n"
    "            --full-range       the pictures were extracted with --full-range\n"
    "  update    Puts back what changed in FOLDER, a folder that 'vesk extract' wrote:\n"
    "            every file whose content differs from what extracting its entry with\n"
    "            the same options gives today, pictures converted back to game bitmaps.\n"
    "            Give it the options the extraction used (--format, --full-range,\n"
    "            --no-convert, --no-decompress). A file with no entry is listed and left\n"
    "            out; --add adds it. Prints one line per changed entry, then\n"
    "            \"N entries changed\"; with nothing changed the archive is not touched.\n"
    "            -j N compares on N threads (default: one per core).\n"
    "  delete    Removes the entries whose names match any PATTERN (as for extract;\n"
    "            -i matches in any letter case).\n"
    "  rename    Gives the one entry matching OLD (a name or a pattern) the name NEW.\n"
    "  create    Makes a new archive of the files given and of every file in the\n"
    "            folders given and their subfolders, in name order; an existing file\n"
    "            is not replaced. With -o OUT the archive is OUT and every argument is\n"
    "            an input.\n"
    "            Entry names hold at most 39 characters, and no '/', '\\', control\n"
    "            character or other byte that extraction would have to change.\n"
    "  mount     Shows every entry as a file of the read-only folder DIR, through\n"
    "            FUSE, as extraction would write it: decompressed, game bitmaps as BMP\n"
    "            (or PNG with --format png; --full-range as for extract), under the\n"
    "            names extraction gives. Of several entries with one name, the first\n"
    "            keeps it and each later one takes the first free \"NAME (2).EXT\",\n"
    "            \"NAME (3).EXT\", ... An entry that cannot be read gives an I/O error,\n"
    "            with the reason in the log (--log) and, with -f, on standard error.\n"
    "            -f, --foreground   stay in the foreground; otherwise vesk returns once\n"
    "                               the folder is mounted and serves it in the background\n"
    "            --raw              show every entry's bytes as they are stored\n"
    "            --cache-size SIZE  keep at most SIZE bytes of decoded entries (K, M or\n"
    "                               G may follow; default 256M)\n"
    "            Ctrl+C or SIGTERM, 'vesk umount DIR' or 'fusermount3 -u DIR' unmount it.\n"
    "  umount    Unmounts a folder that 'vesk mount' serves.\n"
    "\n"
    "Options of the writing commands (add, update, delete, rename, create):\n"
    "  -o, --output OUT  write the result to OUT and leave the archive as it is\n"
    "  -n, --dry-run     say what would change and write nothing\n"
    "  --no-backup       keep no ARCHIVE.orig\n"
    "  --json            report the changes as one JSON object\n"
    "  Each save goes to a temporary file beside the result, is read back, and only\n"
    "  then renamed into place: a failure leaves the archive exactly as it was. The\n"
    "  first change of an archive keeps the original as ARCHIVE.orig, unless that\n"
    "  file exists.\n"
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
    "A writing command exits with 1 when it wrote nothing because an input was refused\n"
    "or the result could not be written.\n"
    "Interrupted by Ctrl+C (SIGINT) or SIGTERM, extract and test finish the files in\n"
    "progress, leave no partly written file behind, and exit with 130 or 143.\n";

// Printed to standard error by PrintTryHelp after each usage error.
const char kTryHelp[] = "Try 'vesk --help' for more information.\n";

// Names that are not UTF-8 survive the trip through wxString unchanged.
wxMBConvUTF8& ArgConv()
{
    // A function-local static, built on first use, so that decoding argv in ParseCommand and
    // encoding back in ToBytes always go through the same converter object.
    static wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

// Maps a --type key to its filetype index by upper-casing it and comparing it with FiletypeKey for
// each index below FILETYPE_COUNT. Indices with a null key are skipped, and -1 means no key
// matched. For example "wav" becomes "WAV" and yields whichever index has that key.
int TypeFromKey(const std::string& key)
{
    std::string upper = key;
    // The unsigned char cast keeps bytes above 127 valid input for std::toupper, which is
    // undefined for negative values other than EOF.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int t = 0; t < FILETYPE_COUNT; ++t) {
        const char* k = FiletypeKey(t);
        if (k && upper == k)
            return t;
    }
    return -1;
}

// Reports text through Diag, adds the try-help hint and returns the usage exit status, so each
// check can end with a single return UsageError(...).
int UsageError(const std::string& text)
{
    vesk::Diag(text);
    vesk::PrintTryHelp();
    return VESK_EXIT_USAGE;
}

// --format bmp|png, when given: 0, or VESK_EXIT_USAGE after saying why.
int ParseFormat(wxCmdLineParser& p, vesk::Options& o)
{
    // When --format is absent o.png is left as it was, so the default in Options stands.
    wxString value;
    if (!p.Found("format", &value))
        return 0;
    // The value is lower-cased before the comparison, so "PNG" and "Png" are accepted. The error
    // message quotes the value as it was typed, escaped.
    std::string format = vesk::ToBytes(value.Lower());
    if (format != "bmp" && format != "png")
        return UsageError("--format wants bmp or png, not '" + vesk::Escaped(vesk::ToBytes(value).c_str()) + "'");
    o.png = format == "png";
    return 0;
}

// What the writing commands took from the command line, checked for the arguments each needs.
int ParseWriteOptions(wxCmdLineParser& p, vesk::Options& o)
{
    using vesk::ToBytes;
    // Each Found() call below asks only for a name that ParseCommand declared for this command.
    // The cmd checks mirror those declarations block by block.
    const std::string& cmd = o.command;
    wxString value;
    o.json = p.Found("json");
    o.dryRun = p.Found("dry-run");
    o.noBackup = p.Found("no-backup");
    // An explicit empty value such as -o '' is refused rather than taken as "no output".
    if (p.Found("output", &value)) {
        o.haveOutPath = true;
        o.outPath = ToBytes(value);
        if (o.outPath.empty())
            return UsageError("-o wants a file name");
    }
    if (cmd == "add" && p.Found("as", &value)) {
        o.entryName = ToBytes(value);
        if (o.entryName.empty())
            return UsageError("--as wants a name");
    }
    // --method is declared only for add, create and update, hence the exclusion of delete and
    // rename.
    if (cmd != "delete" && cmd != "rename" && p.Found("method", &value)) {
        o.method = ToBytes(value.Lower());
        if (o.method != "stored" && o.method != "zlib" && o.method != "lzo")
            return UsageError("--method wants stored, zlib or lzo, not '" + vesk::Escaped(ToBytes(value).c_str()) + "'");
    }
    // For add and create, raw and full-range describe how the input pictures should be read. For
    // update, full-range instead describes how the folder was extracted.
    if (cmd == "add" || cmd == "create") {
        o.raw = p.Found("raw");
        o.fullRange = p.Found("full-range");
    }
    if (cmd == "update") {
        o.noDecompress = p.Found("no-decompress");
        o.noConvert = p.Found("no-convert");
        o.fullRange = p.Found("full-range");
        o.addMissing = p.Found("add");
        if (int r = ParseFormat(p, o))
            return r;
    }
    if (cmd == "delete" || cmd == "rename")
        o.ignoreCase = p.Found("ignore-case");
    // create -o OUT: every argument is an input, as tar -cf takes them.
    if (cmd == "create" && o.haveOutPath) {
        // The parser took the first input as ARCHIVE, so it moves back to the front of items and
        // OUT becomes the archive. For example, create -o new.vsk a b parses as archive a with
        // items [b] and becomes archive new.vsk with items [a, b].
        o.items.insert(o.items.begin(), o.archive);
        o.archive = o.outPath;
        // Cleared because OUT is now the archive itself and no separate output path remains.
        o.haveOutPath = false;
    }
    // ARCHIVE is a mandatory parameter, so this catches only an explicitly empty argument.
    if (o.archive.empty())
        return UsageError("no archive given");
    // n is counted after the create shift above, so with -o every given path counts as an input.
    const size_t n = o.items.size();
    if (cmd == "update" && n != 1)
        return UsageError("update wants an archive and one folder");
    if (cmd == "rename" && n != 2)
        return UsageError("rename wants an archive, the old name and the new name");
    if ((cmd == "add" || cmd == "create") && n == 0)
        return UsageError(cmd + " wants at least one file");
    if (cmd == "delete" && n == 0)
        return UsageError("delete wants at least one name");
    // entryName is set only for add, and add with no file was refused just above, so this refuses
    // --as with two or more files.
    if (!o.entryName.empty() && n != 1)
        return UsageError("--as names the entry of a single file");
    return 0;
}

// "256M", "1G", "65536": bytes, or binary multiples of them.
bool ParseByteCount(const std::string& text, uint64_t& bytes)
{
    // Requiring a leading digit rejects "-1", "+5" and " 5", which std::stoull would otherwise
    // accept: it skips whitespace and wraps a minus sign into a huge value.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    size_t used = 0;
    unsigned long long n;
    try {
        // Throws on a number too large for unsigned long long; the catch turns that into a plain
        // false. used is how many characters formed the number.
        n = std::stoull(text, &used);
    } catch (...) {
        return false;
    }
    std::string unit = text.substr(used);
    int shift = 0;
    // At most one suffix character from k, m or g in either case, so "256MB" or "1.5G" fails. On
    // failure bytes is left untouched.
    if (unit.size() > 1 || (unit.size() == 1 && !std::strchr("kKmMgG", unit[0])))
        return false;
    if (!unit.empty())
        shift = unit[0] == 'k' || unit[0] == 'K' ? 10 : unit[0] == 'm' || unit[0] == 'M' ? 20 : 30;
    // The shift must not push bits out of 64. For example, with G the limit is UINT64_MAX >> 30,
    // about 1.7e10. "256M" passes and gives 256 << 20 = 268435456.
    if (n > (UINT64_MAX >> shift))
        return false;
    bytes = uint64_t(n) << shift;
    return true;
}

// Fills Options for mount and umount. It reads --verbose and --log itself because ParseCommand
// returns here before its shared reading, so --quiet and --jobs are never read for these commands.
// A --format error is reported before a --cache-size error, and both before missing arguments.
int ParseMountOptions(wxCmdLineParser& p, vesk::Options& o)
{
    using vesk::ToBytes;
    o.verbose = p.Found("verbose");
    wxString value;
    if (p.Found("log", &value))
        o.logFile = ToBytes(value);
    if (o.command == "umount") {
        // umount declares DIR as its only parameter, so parameter 0 is the folder.
        o.mountDir = ToBytes(p.GetParam(0));
        return 0;
    }
    // For mount, parameter 0 is ARCHIVE and parameter 1 is DIR, matching the order they were
    // added.
    o.archive = ToBytes(p.GetParam(0));
    o.mountDir = ToBytes(p.GetParam(1));
    o.foreground = p.Found("foreground");
    o.fullRange = p.Found("full-range");
    o.raw = p.Found("raw");
    if (int r = ParseFormat(p, o))
        return r;
    // Without --cache-size, o.cacheSize keeps whatever default Options holds.
    if (p.Found("cache-size", &value) && !ParseByteCount(ToBytes(value), o.cacheSize))
        return UsageError("--cache-size wants a number of bytes, such as 256M, not '" +
                          vesk::Escaped(ToBytes(value).c_str()) + "'");
    if (o.archive.empty() || o.mountDir.empty())
        return UsageError("mount wants an archive and a folder");
    return 0;
}

} // namespace

namespace vesk {

void PrintHelp()
{
    // Help goes to standard output, while the try-help hint and diagnostics go to standard error.
    std::fputs(kHelp, stdout);
}

void PrintTryHelp()
{
    std::fputs(kTryHelp, stderr);
}

std::string ToBytes(const wxString& s)
{
    // Uses ArgConv, so private-use characters produced from invalid UTF-8 turn back into their
    // original bytes. A failed conversion gives a null buffer and thus an empty string. Copying
    // with length() keeps any embedded zero bytes.
    wxCharBuffer b = s.mb_str(ArgConv());
    return b.data() ? std::string(b.data(), b.length()) : std::string();
}

// Decides which options and parameters ParseCommand declares, and whether extra parameters become
// items or patterns.
bool IsWriteCommand(const std::string& command)
{
    return command == "add" || command == "update" || command == "delete" || command == "rename" ||
           command == "create";
}

int ParseCommand(int argc, char** argv, Options& o)
{
    const std::string& cmd = o.command;
    std::vector<wxString> args;
    // The first element stands in for the program name, which the parser skips; the real words
    // start at argv[2].
    args.push_back("vesk " + wxString(cmd));
    for (int i = 2; i < argc; ++i)
        args.push_back(wxString(argv[i], ArgConv()));
    // The parser takes a wxChar* array like argv. The strings live in store, which must outlive
    // the parser. Pointers are taken only after store is filled, because growing a vector can move
    // short strings' inline buffers. The trailing null mirrors argv.
    std::vector<wxChar*> ptrs;
    std::vector<std::wstring> store;
    store.reserve(args.size());
    for (const wxString& a : args)
        store.push_back(a.ToStdWstring());
    for (std::wstring& s : store)
        ptrs.push_back(&s[0]);
    ptrs.push_back(nullptr);

    wxCmdLineParser p(int(store.size()), ptrs.data());
    // Only '-' starts an option, so an argument beginning with '/' is always a parameter.
    p.SetSwitchChars("-");
    // With wxCMD_LINE_OPTION_HELP, giving -h or --help makes Parse return -1 instead of checking
    // the other arguments.
    p.AddSwitch("h", "help", "show the help", wxCMD_LINE_OPTION_HELP);
    p.AddSwitch("", "verbose", "show the core's diagnostic lines on standard error");
    p.AddOption("", "log", "write an HTML log to FILE");
    p.AddSwitch("q", "quiet", "no progress line");
    // The blocks below are exclusive per command, so long names such as format, full-range, json
    // and output are declared at most once on any one parser.
    if (cmd == "list") {
        p.AddSwitch("", "json", "print a JSON array");
    } else if (cmd == "extract") {
        p.AddOption("o", "output", "output folder");
        p.AddSwitch("", "no-decompress", "copy compressed entries as stored");
        p.AddSwitch("", "no-convert", "do not convert game bitmaps");
        p.AddOption("", "format", "bmp or png: what game bitmaps become");
        p.AddSwitch("", "full-range", "stretch colours to the full 8 bits");
        p.AddOption("t", "type", "select a file type by its key");
        p.AddSwitch("i", "ignore-case", "match patterns in any letter case");
    }
    const bool writing = IsWriteCommand(cmd);
    if (writing) {
        p.AddOption("o", "output", "write the result there");
        p.AddSwitch("n", "dry-run", "say what would change, write nothing");
        p.AddSwitch("", "no-backup", "keep no ARCHIVE.orig");
        p.AddSwitch("", "json", "report as JSON");
    }
    if (cmd == "add")
        p.AddOption("", "as", "the entry's name");
    if (cmd == "add" || cmd == "create" || cmd == "update")
        p.AddOption("", "method", "stored, zlib or lzo");
    if (cmd == "add" || cmd == "create") {
        p.AddSwitch("", "raw", "no picture conversion");
        p.AddSwitch("", "full-range", "pictures were extracted with --full-range");
    }
    if (cmd == "update") {
        p.AddSwitch("", "no-decompress", "extracted with --no-decompress");
        p.AddSwitch("", "no-convert", "extracted with --no-convert");
        p.AddOption("", "format", "bmp or png: what game bitmaps became");
        p.AddSwitch("", "full-range", "extracted with --full-range");
        p.AddSwitch("", "add", "add files that have no entry");
    }
    if (cmd == "delete" || cmd == "rename")
        p.AddSwitch("i", "ignore-case", "match patterns in any letter case");
    // Declared as a number, so the parser itself refuses non-numeric values. The range is checked
    // after parsing.
    if (cmd == "extract" || cmd == "test" || cmd == "update")
        p.AddOption("j", "jobs", "threads to decode on", wxCMD_LINE_VAL_NUMBER);
    if (cmd == "mount") {
        p.AddSwitch("f", "foreground", "stay in the foreground");
        p.AddOption("", "format", "bmp or png: what game bitmaps become");
        p.AddSwitch("", "full-range", "stretch colours to the full 8 bits");
        p.AddSwitch("", "raw", "the entries' stored bytes");
        p.AddOption("", "cache-size", "bytes of decoded entries kept");
    }
    // umount takes only DIR; every other command takes ARCHIVE first.
    if (cmd == "umount") {
        p.AddParam("DIR");
    } else {
        p.AddParam("ARCHIVE");
    }
    if (cmd == "mount")
        p.AddParam("DIR");
    // list and test declare no further parameters, so any extra word makes Parse fail.
    if (cmd == "extract")
        p.AddParam("PATTERN", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
    // ITEM is optional here so that the missing-argument messages come from ParseWriteOptions,
    // which knows each command's count.
    if (writing)
        p.AddParam("ITEM", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);

    // false keeps the parser from printing usage itself. -1 means help was asked for, and any
    // other non-zero value is a parse error.
    int r = p.Parse(false);
    if (r == -1)
        return -1;
    if (r != 0) {
        PrintTryHelp();
        return VESK_EXIT_USAGE;
    }

    if (cmd == "umount" || cmd == "mount")
        return ParseMountOptions(p, o);
    // For extract, the words after ARCHIVE are patterns; for writing commands they are items,
    // which ParseWriteOptions may still rearrange for create -o.
    o.archive = ToBytes(p.GetParam(0));
    for (size_t i = 1; i < p.GetParamCount(); ++i)
        (writing ? o.items : o.patterns).push_back(ToBytes(p.GetParam(i)));
    o.verbose = p.Found("verbose");
    o.quiet = p.Found("quiet");
    wxString value;
    if (p.Found("log", &value))
        o.logFile = ToBytes(value);
    if (cmd == "list")
        o.json = p.Found("json");
    long jobs = 0;
    if ((cmd == "extract" || cmd == "test" || cmd == "update") && p.Found("jobs", &jobs)) {
        // Out-of-range values leave o.jobs unchanged and stop the parse. Without -j, o.jobs keeps
        // its default.
        if (jobs < 1 || jobs > 1024) {
            Diag("-j wants a number of threads from 1 to 1024");
            PrintTryHelp();
            return VESK_EXIT_USAGE;
        }
        o.jobs = unsigned(jobs);
    }
    // Writing commands return here, after jobs, verbose, quiet and log have been read. They do
    // their own archive check inside ParseWriteOptions.
    if (writing)
        return ParseWriteOptions(p, o);
    if (cmd == "extract") {
        o.noDecompress = p.Found("no-decompress");
        o.noConvert = p.Found("no-convert");
        o.fullRange = p.Found("full-range");
        if (int r = ParseFormat(p, o))
            return r;
        o.ignoreCase = p.Found("ignore-case");
        // haveOutDir separates an explicit -o from the default of the current folder.
        if (p.Found("output", &value)) {
            o.haveOutDir = true;
            o.outDir = ToBytes(value);
        }
        // Found() reports only the last occurrence; the argument list has them all.
        for (const wxCmdLineArg& arg : p.GetArguments()) {
            // Every --type occurrence is taken in command-line order, and duplicates are kept. For
            // example, -t wav -t BMP yields two indices. The first unknown key stops the whole
            // parse with a usage error.
            if (arg.GetKind() != wxCMD_LINE_OPTION || arg.GetLongName() != "type")
                continue;
            std::string key = ToBytes(arg.GetStrVal());
            int t = TypeFromKey(key);
            if (t < 0) {
                Diag("unknown file type key '" + Escaped(key.c_str()) + "'");
                PrintTryHelp();
                return VESK_EXIT_USAGE;
            }
            o.types.push_back(t);
        }
    }
    // Reached for list, extract and test. ARCHIVE is mandatory, so only an explicitly empty
    // argument ends up here.
    if (o.archive.empty()) {
        Diag("no archive given");
        PrintTryHelp();
        return VESK_EXIT_USAGE;
    }
    return 0;
}

} // namespace vesk
