// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the built vesk binary as a process on archives made by the core's writer.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <csignal>
#include <chrono>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "codec/bitmap.h"
#include "tests/core/archive_fixtures.h"
#include "tests/core/pngread.h"
#include "tests/core/testutil.h"

namespace {

// Holds the result of one vesk run. The status is the exit code, or -1 when the process did not
// exit normally; both output streams are captured whole.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps a string in single quotes for the shell, turning each embedded quote into '\'' (close,
// escaped quote, reopen). For example, it's becomes 'it'\''s'. This keeps spaces, tabs, newlines
// and wildcards in names and patterns from being read by the shell.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Copies a byte vector into a string so it can be compared with ReadText results and std::string
// contents.
std::string Str(const std::vector<unsigned char>& v)
{
    return std::string(v.begin(), v.end());
}

// A game bitmap: 4 bytes not examined, height, width, rows of RGB565 pixels padded to 4 bytes.
std::string GameBitmap()
{
    // The four leading bytes are never examined by the reader, so any value works here;
    // VeskWriteTest checks that they survive an update unchanged.
    std::string b = "hdr!";
    b += std::string("\x01\x00\x02\x00", 4);          // height 1, width 2
    b += std::string("\xff\xff\x00\xf8", 4);          // white, red
    return b;
}

// Each test gets a fresh TempDir, and vesk runs inside it by default, so relative archive and
// output names resolve there.
class VeskTest : public ::testing::Test {
protected:
    TempDir dir;

    // Runs vesk in `cwd` (the temporary folder by default) with standard input closed.
    Outcome vesk(const std::vector<std::string>& args, const std::string& cwd = "")
    {
        // The command changes into the folder first, so that relative arguments such as "out" or
        // "core.vsk" are taken from that folder and not from the test runner's folder.
        std::string cmd = "cd " + Quote(cwd.empty() ? dir.path() : cwd) + " && " + Quote(VESK_BINARY);
        for (const std::string& a : args)
            cmd += " " + Quote(a);
        // Standard input comes from /dev/null so that a command that reads input cannot hang the
        // test.
        cmd += " >" + Quote(dir.file(".out")) + " 2>" + Quote(dir.file(".err")) + " </dev/null";
        Outcome r;
        // std::system returns a raw wait status. A run killed by a signal is reported as -1, which
        // no test expects.
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadText(dir.file(".out"));
        r.err = ReadText(dir.file(".err"));
        // Both capture files are removed after reading, so the temporary folder has no .out or
        // .err between runs.
        std::remove(dir.file(".out").c_str());
        std::remove(dir.file(".err").c_str());
        return r;
    }

    // Writing is checked with EXPECT, not ASSERT, so a failed write is reported and the test goes
    // on with a path that may not exist. The optional layout receives the offsets and record
    // positions of what was written.
    std::string write(const VskWriter& w, const std::string& name, VskLayout* layout = nullptr)
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(w.writeFile(path, layout));
        return path;
    }

    // Four entries of four kinds and types; the file name is lower case on disk.
    std::string mixedArchive(VskLayout* layout = nullptr)
    {
        // Each entry's name and compression code sets the listed type and compression text. The
        // archive column shows CORE.VSK even though the file on disk is core.vsk.
        VskWriter w;
        VskDirectoryPlan d = Directory({Entry("MUSIC.WAV", "RIFFdata", STORED_CODE_NONE),
                                        Entry("PIC.BMP", GameBitmap(), STORED_CODE_ZLIB),
                                        Entry("README.TXT", std::string(300, 'r'), STORED_CODE_LZO),
                                        Entry("LINE.411", "speech", STORED_CODE_UNKNOWN),
                                        Entry("NOTES.DOC", "doc", STORED_CODE_NONE),
                                        Entry("noext", "", STORED_CODE_NONE)});
        // The disc number only appears in JSON output; the plain list has no column for it.
        d.discNumber = 3;
        w.addDirectory(d);
        return write(w, "core.vsk", layout);
    }
};

TEST_F(VeskTest, ListPrintsTheWindowColumnsAndNothingElse)
{
    std::string path = mixedArchive();
    Outcome r = vesk({"list", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // Stored entries list the length of their content (8, 6, 3, 0). Compressed ones list the size
    // of the body the writer would store. README's body is built from a plan named "R", so the
    // expected size assumes the name does not enter the body. LINE.411 is listed as Wav audio, and
    // an unknown code reads "Unknown compression type".
    EXPECT_EQ(r.out,
              "MUSIC.WAV\t8\tWav audio\tCORE.VSK\tNone\n"
              "PIC.BMP\t" + std::to_string(VskWriter::entryBody(Entry("PIC.BMP", GameBitmap(), STORED_CODE_ZLIB)).size()) +
                  "\tBitmap\tCORE.VSK\tZLib\n"
                  "README.TXT\t" +
                  std::to_string(VskWriter::entryBody(Entry("R", std::string(300, 'r'), STORED_CODE_LZO)).size()) +
                  "\tText document\tCORE.VSK\tLZO\n"
                  "LINE.411\t6\tWav audio\tCORE.VSK\tUnknown compression type\n"
                  "NOTES.DOC\t3\tDocument\tCORE.VSK\tNone\n"
                  "noext\t0\tUnknown file type\tCORE.VSK\tNone\n");
    EXPECT_EQ(r.err, "");

    // The core's own diagnostic lines appear only with --verbose, and then on standard error.
    Outcome v = vesk({"list", "--verbose", path});
    EXPECT_EQ(v.out, r.out);
    // Only this fragment of the verbose output is looked for. Standard output must stay
    // byte-for-byte the same as without --verbose.
    EXPECT_NE(v.err.find("2 | 1 = 3"), std::string::npos) << v.err;
}

TEST_F(VeskTest, HostileNamesCannotBreakTextOrJson)
{
    VskWriter w;
    // The names carry a tab, a newline, an escape sequence, a quote, a backslash, valid UTF-8 and
    // invalid bytes. Code 7 is a compression code with no name of its own.
    VskDirectoryPlan d = Directory({Entry("A\tB\nC\x1b[2J.BMP", "x"),
                                    Entry("Q\"U\\OTE.TXT", "y", STORED_CODE_ZLIB),
                                    Entry("caf\xc3\xa9\xff\xe0\x80.WAV", "z", 7)},
                                   "DATA2.VSK");
    // JSON reports this as disc 5, so only the low byte survives: 0x105 & 0xff = 5.
    d.discNumber = 0x105;
    w.addDirectory(d);
    VskLayout layout;
    std::string path = write(w, "hostile.vsk", &layout);

    Outcome text = vesk({"list", path});
    EXPECT_EQ(text.status, 0);
    // In text, control bytes become the four characters \xNN, so a name cannot add columns or
    // rows. Quotes, backslashes and non-ASCII bytes pass through raw, and the unnamed code 7 reads
    // UNKNOWN!.
    EXPECT_EQ(text.out,
              "A\\x09B\\x0aC\\x1b[2J.BMP\t1\tBitmap\tDATA2.VSK\tNone\n"
              "Q\"U\\OTE.TXT\t" + std::to_string(layout.directories[0].entries[1].size) +
                  "\tText document\tDATA2.VSK\tZLib\n"
                  "caf\xc3\xa9\xff\xe0\x80.WAV\t1\tWav audio\tDATA2.VSK\tUNKNOWN!\n");

    Outcome json = vesk({"list", "--json", path});
    EXPECT_EQ(json.status, 0);
    const auto& e = layout.directories[0].entries;
    EXPECT_EQ(json.out,
              "[\n"
              "{\"name\":\"A\\tB\\nC\\u001b[2J.BMP\",\"size\":1,\"type\":\"BMP\",\"description\":\"Bitmap\","
              "\"archive\":\"DATA2.VSK\",\"compression\":\"None\",\"offset\":" + std::to_string(e[0].offset) +
                  ",\"disc\":5},\n"
                  "{\"name\":\"Q\\\"U\\\\OTE.TXT\",\"size\":" + std::to_string(e[1].size) +
                  ",\"type\":\"TXT\",\"description\":\"Text document\",\"archive\":\"DATA2.VSK\","
                  "\"compression\":\"ZLib\",\"offset\":" + std::to_string(e[1].offset) + ",\"disc\":5},\n"
                  "{\"name\":\"caf\xc3\xa9\\u00ff\\u00e0\\u0080.WAV\",\"size\":1,\"type\":\"WAV\","
                  "\"description\":\"Wav audio\",\"archive\":\"DATA2.VSK\",\"compression\":\"UNKNOWN!\","
                  "\"offset\":" + std::to_string(e[2].offset) + ",\"disc\":5}\n"
                  "]\n");

    VskWriter empty;
    empty.addDirectory(Directory({}));
    // A directory with no entries still makes a readable archive, and its JSON list is an empty
    // array on one line.
    Outcome none = vesk({"list", "--json", write(empty, "empty.vsk")});
    EXPECT_EQ(none.out, "[]\n");
}

TEST_F(VeskTest, ExtractSelectsByPatternAndType)
{
    std::string path = mixedArchive();
    // Each case lists the extra arguments and the exact set of names expected in the output
    // folder. Entries whose names match no pattern and whose type matches no --type are left out,
    // and patterns and types combine as a union.
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> files;
    } cases[] = {
        {{}, {"MUSIC.WAV", "PIC.BMP", "README.TXT", "LINE.411", "NOTES.DOC", "noext"}},
        {{"*.WAV"}, {"MUSIC.WAV"}},
        {{"*.wav"}, {}},   // case-sensitive
        {{"--type", "WAV"}, {"MUSIC.WAV", "LINE.411"}},
        {{"-t", "doc", "--type", "BMP"}, {"NOTES.DOC", "PIC.BMP"}},
        {{"--type", "???"}, {"noext"}},
        {{"--type", "TXT", "M*", "?OTES.*"}, {"README.TXT", "MUSIC.WAV", "NOTES.DOC"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The nested "deeper" folder does not exist beforehand, so every case also checks that -o
        // creates missing parent folders.
        std::string out = "out" + std::to_string(n++) + "/deeper";
        std::vector<std::string> args = {"extract", "-q", "-o", out, path};
        // Options go before the archive, patterns after it.
        for (size_t i = 0; i < c.args.size(); ++i) {
            // Every option in the cases takes one value, so the option and the next element are
            // moved together to just after "extract". Their relative order may flip, which the
            // command ignores.
            if (c.args[i][0] == '-')
                args.insert(args.begin() + 1, {c.args[i], c.args[i + 1]}), ++i;
            else
                args.push_back(c.args[i]);
        }
        Outcome r = vesk(args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(FilesIn(dir.file(out)), c.files);
    }
    EXPECT_EQ(ReadText(dir.file("out0/deeper/MUSIC.WAV")), "RIFFdata");
    EXPECT_EQ(ReadText(dir.file("out0/deeper/README.TXT")), std::string(300, 'r'));
    // No log.html appears unless --log is given; LogIsWrittenOnlyWhenAsked checks the positive
    // case.
    EXPECT_FALSE(FileExists(dir.file("log.html")));

    // Into the current folder without -o.
    Outcome here = vesk({"extract", "core.vsk", "NOTES.DOC"});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(ReadText(dir.file("NOTES.DOC")), "doc");
}

// PATTERNs are shell wildcards, letter case counted; -i (--ignore-case) ignores it as the
// window's masks do and keeps brackets and `\` working.
TEST_F(VeskTest, IgnoreCaseMatchesPatternsInAnyLetterCase)
{
    VskWriter w;
    // music.wav and MUSIC.WAV differ only in case, so a case-folding match must pick up both and
    // extraction must keep them as two files. Pic[1].BMP has literal brackets in its name.
    w.addDirectory(Directory({Entry("MUSIC.WAV", "1"), Entry("music.wav", "2"), Entry("Pic[1].BMP", GameBitmap()),
                              Entry("PIC2.BMP", GameBitmap()), Entry("README.TXT", "5")}));
    std::string path = write(w, "case.vsk");
    struct Case {
        std::vector<std::string> patterns;
        // An empty string means no option. The loop tests the first character to decide whether to
        // push it.
        const char* option;  // "" for none
        std::set<std::string> files;
    } cases[] = {
        {{"*.wav"}, "", {"music.wav"}},
        {{"*.wav"}, "-i", {"MUSIC.WAV", "music.wav"}},
        {{"readme.txt"}, "", {}},
        {{"readme.txt"}, "--ignore-case", {"README.TXT"}},
        {{"pic*", "*.txt"}, "-i", {"Pic[1].BMP", "PIC2.BMP", "README.TXT"}},
        {{"PIC[0-9].BMP"}, "", {"PIC2.BMP"}},
        {{"pic[0-9].bmp"}, "-i", {"PIC2.BMP"}},
        {{"Pic[1].BMP"}, "", {}},   // [1] is one character, 1
        {{"Pic\\[1\\].*"}, "", {"Pic[1].BMP"}},
        {{"[!m]*.WAV"}, "", {"MUSIC.WAV"}},
        {{"[!m]*.WAV"}, "-i", {}},
        {{"[[:upper:]]*"}, "", {"MUSIC.WAV", "Pic[1].BMP", "PIC2.BMP", "README.TXT"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string out = "out" + std::to_string(n++);
        std::vector<std::string> args = {"extract", "-q", "-o", out};
        if (*c.option)
            args.push_back(c.option);
        args.push_back(path);
        args.insert(args.end(), c.patterns.begin(), c.patterns.end());
        Outcome r = vesk(args);
        // Every case whose file set is empty has exactly one pattern, so the message expected
        // below can name patterns[0].
        SCOPED_TRACE(c.patterns[0] + " " + c.option);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FilesIn(dir.file(out)), c.files);
        // A pattern that selects nothing is named on standard error.
        EXPECT_EQ(r.err, c.files.empty() ? "vesk: no entry matches '" + c.patterns[0] + "'\n" : "");
    }
    // out1 is the "*.wav" -i case. Both files exist with their own contents, so the two names did
    // not overwrite each other on disk.
    EXPECT_EQ(ReadText(dir.file("out1/music.wav")), "2");
    EXPECT_EQ(ReadText(dir.file("out1/MUSIC.WAV")), "1");
}

TEST_F(VeskTest, SwitchesTurnDecompressionAndConversionOff)
{
    VskWriter w;
    // With 500 repeated bytes the zlib body is much smaller than the text, so the raw and
    // decompressed cases cannot be mistaken for each other.
    VskEntryPlan zipped = Entry("TEXT.TXT", std::string(500, 'z'), STORED_CODE_ZLIB);
    w.addDirectory(Directory({zipped, Entry("PIC.BMP", GameBitmap())}));
    std::string path = write(w, "sw.vsk");

    // The BMP of a 2 x 1 game bitmap: 54-byte header, one row of 6 pixel bytes and 2 zero bytes.
    std::string bmpPixels("\xf8\xfc\xf8\x00\x00\xf8\x00\x00", 8);
    struct Case {
        std::vector<std::string> switches;
        std::string text;
        bool converted;
    } cases[] = {
        {{}, std::string(500, 'z'), true},
        {{"--no-decompress"}, Str(VskWriter::entryBody(zipped)), true},
        {{"--no-convert"}, std::string(500, 'z'), false},
        {{"--no-convert", "--no-decompress"}, Str(VskWriter::entryBody(zipped)), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string out = dir.file("o" + std::to_string(n++));
        std::vector<std::string> args = {"extract", "-o", out, path};
        // Switches go right after the command word, before -o and the archive.
        args.insert(args.begin() + 1, c.switches.begin(), c.switches.end());
        Outcome r = vesk(args);
        SCOPED_TRACE(out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadText(out + "/TEXT.TXT"), c.text);
        std::string pic = ReadText(out + "/PIC.BMP");
        if (c.converted) {
            // 62 bytes = a 54-byte header + one 2-pixel row of 6 bytes padded to 8.
            ASSERT_EQ(pic.size(), 62u);
            EXPECT_EQ(pic.substr(0, 2), "BM");
            EXPECT_EQ(pic.substr(54), bmpPixels);
        } else {
            EXPECT_EQ(pic, GameBitmap());
        }
    }
}

TEST_F(VeskTest, FormatAndFullRangeShapeTheBitmapFiles)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("TEXT.TXT", "words"), Entry("PIC.BMP", GameBitmap(), STORED_CODE_ZLIB)}));
    std::string path = write(w, "pic.vsk");

    // The game bitmap is white, then red: as the fixed conversion gives them, and stretched.
    const std::vector<unsigned char> plain = {0xf8, 0xfc, 0xf8, 0xf8, 0x00, 0x00};
    // The test only compares these triples with what the BMP or PNG reader decodes, one white and
    // one red pixel per vector.
    const std::vector<unsigned char> full = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00};
    struct Case {
        std::vector<std::string> switches;
        const char* file;   // the picture's output name
        bool png;
        const std::vector<unsigned char>* rgb;
    } cases[] = {
        {{"--format", "bmp"}, "PIC.BMP", false, &plain},
        {{"--full-range"}, "PIC.BMP", false, &full},
        {{"--format", "png"}, "PIC.png", true, &plain},
        {{"--format", "PNG", "--full-range"}, "PIC.png", true, &full},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string out = dir.file("f" + std::to_string(n++));
        std::vector<std::string> args = {"extract", "-o", out, path};
        args.insert(args.begin() + 1, c.switches.begin(), c.switches.end());
        Outcome r = vesk(args);
        SCOPED_TRACE(c.file + std::string(c.rgb == &full ? " full" : ""));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FilesIn(out), (std::set<std::string>{"TEXT.TXT", c.file}));
        RgbPicture picture;
        std::vector<unsigned char> bytes = ReadAll(out + "/" + c.file);
        ASSERT_TRUE(c.png ? ReadPng(bytes, picture) : ReadBmp(bytes, picture));
        EXPECT_EQ(picture.width, 2u);
        EXPECT_EQ(picture.height, 1u);
        EXPECT_EQ(picture.rgb, *c.rgb);
    }
    // Without conversion there is no picture to name.
    std::string raw = dir.file("raw");
    // With --no-convert there is no picture, so --format does not rename the file and the raw game
    // bitmap is written under PIC.BMP.
    EXPECT_EQ(vesk({"extract", "--format", "png", "--no-convert", "-o", raw, path}).status, 0);
    EXPECT_EQ(ReadText(raw + "/PIC.BMP"), GameBitmap());
}

// A bitmap that cannot be converted fails, and its bytes are kept under the entry's own
// name whatever the picture format: never as a file named like a picture it is not.
TEST_F(VeskTest, UnconvertibleBitmapKeepsItsBytesUnderItsOwnName)
{
    VskWriter w;
    // "BM" is far too short to hold the height, width and pixels, so conversion must fail. PIC.BMP
    // in the same run still converts.
    w.addDirectory(Directory({Entry("BAD.BMP", "BM"), Entry("PIC.BMP", GameBitmap(), STORED_CODE_ZLIB)}));
    std::string path = write(w, "bad.vsk");
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        std::string out = dir.file(std::string("u-") + format);
        Outcome r = vesk({"extract", "--format", format, "-o", out, path});
        // The one failed entry makes the exit status 1, while the other entries are still written.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(FilesIn(out), (std::set<std::string>{"BAD.BMP", format[0] == 'p' ? "PIC.png" : "PIC.BMP"}));
        EXPECT_EQ(ReadText(out + "/BAD.BMP"), "BM");
        EXPECT_NE(r.err.find("BAD.BMP: the picture cannot be converted"), std::string::npos) << r.err;
    }
}

TEST_F(VeskTest, MissingArchiveFileIsReportedAndTheRestIsWritten)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("FIRST.TXT", "one")}));
    VskDirectoryPlan other = Directory({Entry("GONE.WAV", "lost"), Entry("GONE2.WAV", "lost")}, "OTHER.VSK");
    // The directory's data is not written into main.vsk, and no OTHER.VSK exists, so each of its
    // two entries must fail to open on its own.
    other.dataHere = false;
    w.addDirectory(other);
    w.addDirectory(Directory({Entry("LAST.TXT", "three")}));
    std::string path = write(w, "main.vsk");

    Outcome r = vesk({"extract", "-o", "out", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("GONE.WAV: the archive file OTHER.VSK cannot be opened"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("GONE2.WAV: the archive file OTHER.VSK cannot be opened"), std::string::npos) << r.err;
    // LAST.TXT comes from the directory after the failing one, so one failure does not stop the
    // later directories.
    EXPECT_EQ(FilesIn(dir.file("out")), (std::set<std::string>{"FIRST.TXT", "LAST.TXT"}));
    EXPECT_EQ(ReadText(dir.file("out/LAST.TXT")), "three");
}

// Extracting into the archive's own folder never touches the archive, stored or compressed;
// an archive whose name is too long for the rows' field still gives up every entry.
TEST_F(VeskTest, ArchivesSurviveExtractionIntoTheirFolder)
{
    // Runs once with the archive's copy of itself stored and once compressed. Both must be refused
    // before the archive file is opened for writing.
    for (uint32_t code : {STORED_CODE_NONE, STORED_CODE_ZLIB}) {
        SCOPED_TRACE(code);
        VskWriter w;
        w.addDirectory(Directory({Entry("SELF.VSK", std::string(5000, 's'), code), Entry("OK.TXT", "ok")}));
        std::string path = write(w, "SELF.VSK");
        std::string before = ReadText(path);
        Outcome r = vesk({"extract", "-o", ".", "SELF.VSK"});
        // Status 1 comes from the refused SELF.VSK. OK.TXT is still extracted next to the archive.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("SELF.VSK: the output would replace the archive it is read from"), std::string::npos)
            << r.err;
        EXPECT_EQ(ReadText(path), before);
        EXPECT_EQ(ReadText(dir.file("OK.TXT")), "ok");
    }
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "alpha", STORED_CODE_LZO), Entry("B.TXT", "beta")}));
    // Only this long archive name is tested; the entries must still extract with their contents,
    // one of them LZO.
    std::string path = write(w, "environment_textures_v2.vsk");
    Outcome r = vesk({"extract", "-o", "out", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir.file("out/A.TXT")), "alpha");
    EXPECT_EQ(ReadText(dir.file("out/B.TXT")), "beta");
}

TEST_F(VeskTest, UsageErrorsAndUnopenableArchivesExitWithTwo)
{
    std::string good = mixedArchive();
    // The file starts with a ZIP signature followed by text, so it opens but is not a Vesk
    // archive.
    ASSERT_TRUE(WriteBytes(dir.file("foreign.vsk"), Bytes("PK\x03\x04 this is no archive at all")));
    mkdir(dir.file("folder.vsk").c_str(), 0755);
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"list", "foreign.vsk"}, "foreign.vsk: not a Vesk archive"},
        {{"test", "nothere.vsk"}, "nothere.vsk: cannot open: No such file or directory"},
        {{"extract", "folder.vsk"}, "folder.vsk: cannot open: it is a folder"},
        {{}, "no command given"},
        {{"unpack", good}, "unknown command 'unpack'"},
        {{"list"}, ""},
        {{"list", good, "extra"}, ""},
        {{"list", "--bogus", good}, ""},
        {{"extract", "--type", "XYZ", good}, "unknown file type key 'XYZ'"},
        {{"extract", "--format", "gif", good}, "--format wants bmp or png, not 'gif'"},
        {{"list", "--full-range", good}, ""},
    };
    for (const Case& c : cases) {
        Outcome r = vesk(c.args);
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }

    Outcome help = vesk({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"vesk list [--json] ARCHIVE", "--no-decompress", "--no-convert", "--format FORMAT",
                             "--full-range", "--type KEY",
                             "--log FILE", "--verbose", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // Help after a command prints the same text as the global --help.
    EXPECT_EQ(vesk({"extract", "--help"}).out, help.out);
    EXPECT_EQ(vesk({"--version"}).out, "vesk 0.2.0\n");
}

TEST_F(VeskTest, NamesCannotLeaveTheOutputFolder)
{
    VskWriter w;
    // Names with parent parts, a leading slash, backslash separators, and bare . and .. must all
    // stay inside the output folder.
    w.addDirectory(Directory({Entry("../ESCAPE.TXT", "a"), Entry("..", "b"), Entry("/ABS.TXT", "c"),
                              Entry("SUB\\..\\..\\WIN.TXT", "d"), Entry(".", "e")}));
    std::string path = write(w, "evil.vsk");
    mkdir(dir.file("in").c_str(), 0755);
    // The parent of the working folder is listed before the run, so any file written outside "in"
    // shows up as a difference.
    std::set<std::string> before = FilesIn(dir.path());

    Outcome r = vesk({"extract", "-o", "out", "../evil.vsk"}, dir.file("in"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesIn(dir.path()), before);
    std::set<std::string> written = FilesIn(dir.file("in/out"));
    // All five entries are written, none dropped. Slashes and backslashes become underscores, as
    // the two names read back show.
    EXPECT_EQ(written.size(), 5u);
    for (const std::string& name : written)
        EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(ReadText(dir.file("in/out/.._ESCAPE.TXT")), "a");
    EXPECT_EQ(ReadText(dir.file("in/out/SUB_.._.._WIN.TXT")), "d");
}

TEST_F(VeskTest, ArchiveInAFolderLongerThanTheWorkingFolderField)
{
    std::string deep = dir.path();
    for (int i = 0; i < 6; ++i) {
        deep += "/a-rather-long-folder-name-" + std::to_string(i);
        mkdir(deep.c_str(), 0755);
    }
    // The deep path is longer than 128 characters, so a shorter fixed buffer for the archive's
    // folder would cut it.
    ASSERT_GT(deep.size(), 128u);
    VskWriter main;
    // The main archive's row names OTHER.VSK, while the file is written as other.vsk, so the run
    // finds the data file despite the case difference.
    VskDirectoryPlan other = Directory({Entry("FAR.TXT", "far away", STORED_CODE_ZLIB)}, "OTHER.VSK");
    other.dataHere = false;
    main.addDirectory(Directory({Entry("NEAR.TXT", "near")}));
    main.addDirectory(other);
    ASSERT_TRUE(main.writeFile(deep + "/main.vsk"));
    VskWriter data;
    // other.vsk holds the same single entry with the same compression as the OTHER.VSK row in
    // main.vsk.
    data.addDirectory(Directory({Entry("FAR.TXT", "far away", STORED_CODE_ZLIB)}));
    ASSERT_TRUE(data.writeFile(deep + "/other.vsk"));

    Outcome r = vesk({"extract", "-o", "out", deep + "/main.vsk"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir.file("out/NEAR.TXT")), "near");
    EXPECT_EQ(ReadText(dir.file("out/FAR.TXT")), "far away");
}

TEST_F(VeskTest, TestFindsDamagedOutsideAndMissingEntries)
{
    VskWriter w;
    VskDirectoryPlan d = Directory({Entry("GOOD.TXT", std::string(400, 'g'), STORED_CODE_ZLIB),
                                    Entry("BROKEN.TXT", std::string(400, 'b'), STORED_CODE_ZLIB),
                                    Entry("PLAIN.WAV", "stored"), Entry("FAR.WAV", "stored"),
                                    Entry("SQUEEZED.MOD", std::string(400, 'l'), STORED_CODE_LZO)});
    w.addDirectory(d);
    VskDirectoryPlan other = Directory({Entry("GONE.WAV", "lost")}, "OTHER.VSK");
    other.dataHere = false;
    w.addDirectory(other);
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    const auto& e = layout.directories[0].entries;
    // Break BROKEN.TXT's zlib check value, and point FAR.WAV beyond the end of the file.
    uint32_t compressed = LoadU32(&bytes[e[1].dataPos + 4]);
    bytes[e[1].dataPos + 8 + compressed - 1] ^= 0x5a;
    // 0x7ffffff0 is far past the end of this small file, which gives the "outside" state.
    StoreU32(&bytes[e[3].recordPos + ENTRY_OFFSET_POS], 0x7ffffff0);
    ASSERT_TRUE(WriteBytes(dir.file("t.vsk"), bytes));

    Outcome r = vesk({"test", "t.vsk"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Only the failing entries are printed, in table order. The summary counts GOOD, PLAIN and
    // SQUEEZED as 3 ok, the "outside" entry as damaged (2 damaged), and the entry of the absent
    // file as 1 missing.
    EXPECT_EQ(r.out,
              "BROKEN.TXT\tdamaged\tzlib: incorrect data check after 400 of 400 bytes\n"
              "FAR.WAV\toutside\tthe entry lies outside its archive file\n"
              "GONE.WAV\tmissing\tthe archive file OTHER.VSK cannot be opened\n"
              "3 ok, 2 damaged, 1 missing\n");

    VskWriter clean;
    clean.addDirectory(Directory({Entry("A.TXT", "a", STORED_CODE_LZO), Entry("B.BMP", GameBitmap())}));
    // -q removes the per-entry lines but not the summary; with nothing wrong, the exit status is
    // 0.
    Outcome ok = vesk({"test", "-q", write(clean, "clean.vsk")});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "2 ok, 0 damaged, 0 missing\n");
}

TEST_F(VeskTest, LogIsWrittenOnlyWhenAsked)
{
    std::string path = mixedArchive();
    // The log goes to the named file, relative to the working folder, and records each extracted
    // entry as an HTML line.
    Outcome r = vesk({"extract", "--log", "run.html", "-o", "out", path, "MUSIC.WAV"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = ReadText(dir.file("run.html"));
    EXPECT_NE(log.find("Extracting MUSIC.WAV<br>"), std::string::npos) << log;
    EXPECT_FALSE(FileExists(dir.file("log.html")));
}

TEST_F(VeskTest, EveryThreadCountWritesTheSameFilesAndReportsInTableOrder)
{
    VskWriter w;
    std::vector<VskEntryPlan> entries;
    // Sizes grow by 37 bytes per entry (200, 237, 274, and so on), and the compression cycles
    // stored, zlib, LZO by i % 3.
    for (int i = 0; i < 40; ++i)
        entries.push_back(Entry("F" + std::to_string(i) + ".TXT", std::string(200 + i * 37, char('a' + i % 26)),
                                i % 3 == 0 ? STORED_CODE_NONE : i % 3 == 1 ? STORED_CODE_ZLIB : STORED_CODE_LZO));
    VskDirectoryPlan gone = Directory({Entry("GONE1.WAV", "x"), Entry("GONE2.WAV", "y")}, "OTHER.VSK");
    gone.dataHere = false;
    w.addDirectory(Directory(entries));
    w.addDirectory(gone);
    std::string path = write(w, "many.vsk");
    std::string first;
    // Runs once with one worker and once with three. The failure messages and the test report must
    // come out in table order in both runs.
    for (const char* jobs : {"1", "3"}) {
        std::string out = std::string("out") + jobs;
        Outcome r = vesk({"extract", "-j", jobs, "-o", out, path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        size_t one = r.err.find("GONE1.WAV"), two = r.err.find("GONE2.WAV");
        EXPECT_TRUE(one != std::string::npos && two != std::string::npos && one < two) << r.err;
        EXPECT_EQ(FilesIn(dir.file(out)).size(), 40u);
        // i = 0, 13, 26 and 39 give i % 3 = 0, 1, 2, 0, so each compression method is read back at
        // least once.
        for (int i = 0; i < 40; i += 13)
            EXPECT_EQ(ReadText(dir.file(out + "/F" + std::to_string(i) + ".TXT")), Str(entries[i].content));
        Outcome t = vesk({"test", "-j", jobs, path});
        EXPECT_EQ(t.status, 1);
        // The first test report is kept, and the three-worker report must match it exactly.
        if (first.empty())
            first = t.out;
        EXPECT_EQ(t.out, first);
    }
    EXPECT_EQ(first, "GONE1.WAV\tmissing\tthe archive file OTHER.VSK cannot be opened\n"
                     "GONE2.WAV\tmissing\tthe archive file OTHER.VSK cannot be opened\n"
                     "40 ok, 0 damaged, 2 missing\n");
    // A job count of zero, below zero, or not a number is a usage error with status 2.
    for (const char* bad : {"0", "-2", "many"})
        EXPECT_EQ(vesk({"extract", "-j", bad, path}).status, 2) << bad;
}

TEST_F(VeskTest, WriteErrorFailsItsEntryAndTheRestIsWritten)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "a"), Entry("B.TXT", "bbb", STORED_CODE_ZLIB), Entry("C.TXT", "c")}));
    std::string path = write(w, "w.vsk");
    mkdir(dir.file("out").c_str(), 0755);
    // A folder with the entry's name makes opening B.TXT for writing fail, while A.TXT and C.TXT
    // have clear paths.
    mkdir(dir.file("out/B.TXT").c_str(), 0755);   // a folder in the way
    Outcome r = vesk({"extract", "-o", "out", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("B.TXT: the output file cannot be written"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(dir.file("out/A.TXT")), "a");
    EXPECT_EQ(ReadText(dir.file("out/C.TXT")), "c");
}

// A FIFO among the outputs holds vesk (on one thread) at that entry until the signal
// comes, so the stop happens mid-run every time.
TEST_F(VeskTest, InterruptStopsAfterTheFilesInProgress)
{
    VskWriter w;
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back(Entry("E" + std::to_string(i) + ".TXT", std::string(3000, char('0' + i)),
                                i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE));
    w.addDirectory(Directory(entries));
    std::string path = write(w, "big.vsk");
    struct Case {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        std::string out = dir.file("out" + std::to_string(c.signal));
        mkdir(out.c_str(), 0755);
        // Opening a FIFO for writing blocks until a reader opens it, so with one job vesk stalls
        // at E3.TXT after E0 to E2 are written.
        ASSERT_EQ(mkfifo((out + "/E3.TXT").c_str(), 0644), 0);
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execl(VESK_BINARY, "vesk", "extract", "-q", "-j", "1", "-o", out.c_str(), path.c_str(), (char*)nullptr);
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // Waits up to 5 s (500 × 10 ms) for E2.TXT, then 100 ms more, so that vesk is likely
        // blocked on the FIFO when the signal arrives.
        for (int i = 0; i < 500 && !FileExists(out + "/E2.TXT"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, c.signal);
        int status = 0;
        pid_t done = 0;
        // Polls for up to 300 rounds. Each round that finds vesk still running drains the FIFO, so
        // a blocked write can finish and vesk can notice the signal.
        for (int i = 0; i < 300 && done == 0; ++i) {
            done = waitpid(pid, &status, WNOHANG);
            if (done == 0) {
                // Caught before it reached the FIFO: let that one entry through.
                int fifo = open((out + "/E3.TXT").c_str(), O_RDONLY | O_NONBLOCK);
                char sink[4096];
                if (fifo >= 0) {
                    for (int k = 0; k < 50 && read(fifo, sink, sizeof sink) != 0; ++k)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    close(fifo);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // vesk still running after all the polling is killed and reaped, so it does not outlive
        // the test.
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "vesk did not stop";
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        // The entries before the FIFO are whole; none after it was started.
        std::set<std::string> files = FilesIn(out);
        // E3.TXT is in the set because the test created the FIFO itself. E4 to E7 must be absent,
        // proving that no entry after the interrupted one was started.
        EXPECT_EQ(files, (std::set<std::string>{"E0.TXT", "E1.TXT", "E2.TXT", "E3.TXT"}));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReadText(out + "/E" + std::to_string(i) + ".TXT"), Str(entries[i].content));
    }
}


// The archive the writing commands change: pictures stored and compressed (one of odd
// width, so with row padding), text in LZO, a stored file.
class VeskWriteTest : public VeskTest {
protected:
    // Path of mod.vsk, written fresh for each test by SetUp. The before field keeps its bytes, so
    // tests can restore the archive or prove it untouched.
    std::string archive;
    std::vector<unsigned char> before;

    void SetUp() override
    {
        VskWriter w;
        w.addDirectory(Directory({Entry("A.TXT", "alpha", STORED_CODE_NONE),
                                  Entry("PIC.BMP", Str(Picture(3, 2, 0)), STORED_CODE_ZLIB),
                                  Entry("FLAT.BMP", Str(Picture(4, 1, 7)), STORED_CODE_NONE),
                                  Entry("README.TXT", std::string(300, 'r'), STORED_CODE_LZO)}));
        archive = write(w, "mod.vsk");
        before = ReadAll(archive);
    }

    // The pixel values come from row, column and seed, so different seeds and sizes give different
    // pictures. The first four bytes are then set to "hdr!", the bytes the reader never examines.
    static std::vector<unsigned char> Picture(unsigned width, unsigned height, unsigned seed)
    {
        std::vector<unsigned char> b = MakeGameBitmap(uint16_t(width), uint16_t(height), [=](unsigned r, unsigned x) {
            return uint16_t((r * 0x0841 + x * 0x1863 + seed * 0x2108) & 0xFFFF);
        });
        b[0] = 'h', b[1] = 'd', b[2] = 'r', b[3] = '!';
        return b;
    }

    // The picture file extraction makes of a game bitmap.
    static std::string PictureFile(const std::vector<unsigned char>& game, bool png, bool fullRange)
    {
        std::string file;
        PictureOptions o;
        o.format = png ? PictureFormat::Png : PictureFormat::Bmp;
        o.fullRange = fullRange;
        // Width is read from offset 6 and height from offset 4, with pixels from 8, as the game
        // bitmap layout puts them. The sink appends each chunk and returns true to go on, so the
        // result is the whole file extraction would write.
        ConvertGameBitmap(LoadU16(game.data() + 6), LoadU16(game.data() + 4), game.data() + 8,
                          [&](const unsigned char* d, size_t n) {
                              file.append(reinterpret_cast<const char*>(d), n);
                              return true;
                          },
                          o);
        return file;
    }

    // Every file of a folder, by name.
    std::map<std::string, std::string> Folder(const std::string& path)
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : FilesIn(path))
            files[name] = ReadText(path + "/" + name);
        return files;
    }

    void ExpectTestPasses(const std::string& path, int entries)
    {
        Outcome t = vesk({"test", path});
        EXPECT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(t.out, std::to_string(entries) + " ok, 0 damaged, 0 missing\n");
    }

    std::string Names(const std::string& path)
    {
        std::string names;
        // Keeps the first column (name) and the last column (compression) of each list row, joined
        // as "NAME Compression". This makes order and compression easy to compare.
        for (const std::string& line : Lines(vesk({"list", path}).out))
            names += line.substr(0, line.find('\t')) + " " + line.substr(line.rfind('\t') + 1) + "\n";
        return names;
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        // Splits on newlines; text after the last newline is dropped, so output must end with one.
        for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(text.substr(at, nl - at));
        return lines;
    }
};

TEST_F(VeskWriteTest, UpdateFromAnUntouchedFolderTouchesNothing)
{
    const std::vector<std::vector<std::string>> extractions = {
        {}, {"--format", "png"}, {"--full-range"}, {"--format", "png", "--full-range"}, {"--no-convert"},
        {"--no-decompress"}};
    struct stat st;
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    // An mtime in the past, so that any rewrite shows.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    // For each extraction option set, the same options are given to update, so update must
    // reproduce the stored bytes from the extracted files and find no difference.
    for (size_t i = 0; i < extractions.size(); ++i) {
        std::string out = dir.file("x" + std::to_string(i));
        std::vector<std::string> args = {"extract", "-q", "-o", out};
        args.insert(args.end(), extractions[i].begin(), extractions[i].end());
        args.push_back(archive);
        ASSERT_EQ(vesk(args).status, 0);
        args = {"update"};
        args.insert(args.end(), extractions[i].begin(), extractions[i].end());
        args.insert(args.end(), {archive, out});
        Outcome r = vesk(args);
        // The args hold "update", the options, the archive and the folder; more than 3 elements
        // means options are present, and args[1] names the first one.
        SCOPED_TRACE(args.size() > 3 ? args[1] : "default");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0 entries changed\n");
        EXPECT_EQ(ReadAll(archive), before);
        ASSERT_EQ(stat(archive.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1000000000);
        EXPECT_FALSE(FileExists(archive + ".orig"));
    }
}

TEST_F(VeskWriteTest, AChangedPictureComesBackAndNothingElseMoves)
{
    for (bool png : {false, true}) {
        for (bool fullRange : {false, true}) {
            SCOPED_TRACE(std::string(png ? "png" : "bmp") + (fullRange ? " full range" : ""));
            // Each of the four combinations starts from the original bytes and no backup, so
            // results do not carry over between iterations.
            ASSERT_TRUE(WriteBytes(archive, before));
            std::remove((archive + ".orig").c_str());
            std::vector<std::string> opts;
            if (png)
                opts.insert(opts.end(), {"--format", "png"});
            if (fullRange)
                opts.push_back("--full-range");
            const std::string first = dir.file(std::string("first") + (png ? "p" : "b") + (fullRange ? "f" : ""));
            std::vector<std::string> args = {"extract", "-q", "-o", first};
            args.insert(args.end(), opts.begin(), opts.end());
            args.push_back(archive);
            ASSERT_EQ(vesk(args).status, 0);

            // PIC.BMP gets new pixels and a new size.
            const std::string picName = png ? "PIC.png" : "PIC.BMP";
            // The new picture is 5 × 3 with another seed, so its size and pixels differ from the
            // original 3 × 2.
            const std::string newPicture = PictureFile(Picture(5, 3, 9), png, fullRange);
            ASSERT_TRUE(WriteBytes(first + "/" + picName, Bytes(newPicture)));
            args = {"update"};
            args.insert(args.end(), opts.begin(), opts.end());
            args.insert(args.end(), {archive, first});
            Outcome r = vesk(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "replaced\tPIC.BMP\n1 entry changed\n");
            // The first in-place update keeps the previous archive bytes as ARCHIVE.orig.
            EXPECT_EQ(ReadAll(archive + ".orig"), before);
            ExpectTestPasses(archive, 4);
            // The replaced entry keeps its position and its ZLib compression, and the other
            // entries are unchanged.
            EXPECT_EQ(Names(archive), "A.TXT None\nPIC.BMP ZLib\nFLAT.BMP None\nREADME.TXT LZO\n");

            const std::string again = first + "-again";
            args = {"extract", "-q", "-o", again};
            args.insert(args.end(), opts.begin(), opts.end());
            args.push_back(archive);
            ASSERT_EQ(vesk(args).status, 0);
            // Extracting the updated archive gives exactly the edited folder, including the new
            // picture file.
            EXPECT_EQ(Folder(again), Folder(first));
            // The raw entry keeps the bytes the reader never looks at.
            ASSERT_EQ(vesk({"extract", "-q", "--no-convert", "-o", again + "-raw", archive, "PIC.BMP"}).status, 0);
            // The first eight raw bytes are the four unexamined bytes, then height 3 and width 5
            // as 16-bit little-endian values.
            EXPECT_EQ(ReadText(again + "-raw/PIC.BMP").substr(0, 8), std::string("hdr!\x03\x00\x05\x00", 8));
            // And once more: nothing left to change.
            args = {"update"};
            args.insert(args.end(), opts.begin(), opts.end());
            args.insert(args.end(), {archive, again});
            // Updating again from the folder just extracted changes nothing.
            EXPECT_EQ(vesk(args).out, "0 entries changed\n");
        }
    }
}

TEST_F(VeskWriteTest, AddDeleteAndRenameReadBack)
{
    ASSERT_TRUE(WriteBytes(dir.file("NEW.TXT"), Bytes(std::string(500, 'n'))));
    ASSERT_TRUE(WriteBytes(dir.file("A.TXT"), Bytes("changed alpha")));
    ASSERT_TRUE(WriteBytes(dir.file("shot.bmp"), Bytes(PictureFile(Picture(2, 2, 3), false, false))));
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string names;
    } cases[] = {
        {{"add", "mod.vsk", "NEW.TXT"}, "added\tNEW.TXT\n1 entry changed\n",
         "A.TXT None\nPIC.BMP ZLib\nFLAT.BMP None\nREADME.TXT LZO\nNEW.TXT ZLib\n"},
        {{"add", "--method", "lzo", "mod.vsk", "NEW.TXT"}, "added\tNEW.TXT\n1 entry changed\n",
         "A.TXT None\nPIC.BMP ZLib\nFLAT.BMP None\nREADME.TXT LZO\nNEW.TXT LZO\n"},
        {{"add", "--method", "stored", "mod.vsk", "NEW.TXT", "A.TXT"}, "replaced\tA.TXT\nadded\tNEW.TXT\n2 entries changed\n",
         "A.TXT None\nPIC.BMP ZLib\nFLAT.BMP None\nREADME.TXT LZO\nNEW.TXT None\n"},
        {{"add", "--as", "SHOT.BMP", "mod.vsk", "shot.bmp"}, "added\tSHOT.BMP\n1 entry changed\n",
         "A.TXT None\nPIC.BMP ZLib\nFLAT.BMP None\nREADME.TXT LZO\nSHOT.BMP ZLib\n"},
        {{"delete", "mod.vsk", "*.BMP"}, "deleted\tPIC.BMP\ndeleted\tFLAT.BMP\n2 entries changed\n",
         "A.TXT None\nREADME.TXT LZO\n"},
        {{"delete", "-i", "mod.vsk", "readme.txt"}, "deleted\tREADME.TXT\n1 entry changed\n",
         "A.TXT None\nPIC.BMP ZLib\nFLAT.BMP None\n"},
        {{"rename", "mod.vsk", "PIC.BMP", "LOGO.BMP"}, "renamed\tPIC.BMP\tLOGO.BMP\n1 entry changed\n",
         "A.TXT None\nLOGO.BMP ZLib\nFLAT.BMP None\nREADME.TXT LZO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 1]);
        // Each case starts from the original archive bytes.
        ASSERT_TRUE(WriteBytes(archive, before));
        Outcome r = vesk(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(Names(archive), c.names);
        // The expected entry count is the number of lines in the expected names.
        ExpectTestPasses(archive, int(Lines(c.names).size()));
    }
    // The added picture went in as a game bitmap and extracts to the same pixels.
    ASSERT_TRUE(WriteBytes(archive, before));
    ASSERT_EQ(vesk({"add", "--as", "SHOT.BMP", "mod.vsk", "shot.bmp"}).status, 0);
    ASSERT_EQ(vesk({"extract", "-q", "-o", "shots", "mod.vsk", "SHOT.BMP"}).status, 0);
    // The BMP added under --as extracts to a file byte-identical to the one that went in.
    EXPECT_EQ(ReadText(dir.file("shots/SHOT.BMP")), ReadText(dir.file("shot.bmp")));
    ASSERT_EQ(vesk({"extract", "-q", "--no-convert", "-o", "raw", "mod.vsk", "SHOT.BMP"}).status, 0);
    // Only the bytes after the first four are compared, since those four are not examined by the
    // reader and need not match Picture's "hdr!".
    EXPECT_EQ(ReadText(dir.file("raw/SHOT.BMP")).substr(4), Str(Picture(2, 2, 3)).substr(4));
}

TEST_F(VeskWriteTest, DryRunAndOutputLeaveTheArchiveAlone)
{
    ASSERT_TRUE(WriteBytes(dir.file("NEW.TXT"), Bytes("new")));
    ASSERT_EQ(vesk({"extract", "-q", "-o", "x", archive}).status, 0);
    // Changing one extracted file makes update's change count 1, the same as the other three
    // commands.
    ASSERT_TRUE(WriteBytes(dir.file("x/A.TXT"), Bytes("other")));
    const std::vector<std::vector<std::string>> commands = {
        {"add", "mod.vsk", "NEW.TXT"}, {"delete", "mod.vsk", "A.TXT"}, {"rename", "mod.vsk", "A.TXT", "B.TXT"},
        {"update", "mod.vsk", "x"}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> dry = command;
        dry.insert(dry.begin() + 1, "--dry-run");
        Outcome r = vesk(dry);
        EXPECT_EQ(r.status, 0) << r.err;
        // --dry-run reports the change count it would make and leaves the archive as it was.
        EXPECT_NE(r.out.find("1 entry would change (dry run: nothing written)\n"), std::string::npos) << r.out;
        std::vector<std::string> out = command;
        // With -o the changed archive goes to out.vsk, and the source archive is neither rewritten
        // nor backed up.
        out.insert(out.begin() + 1, {"-o", "out.vsk"});
        r = vesk(out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("1 entry changed\n"), std::string::npos) << r.out;
        EXPECT_EQ(ReadAll(archive), before);
        EXPECT_FALSE(FileExists(archive + ".orig"));
        // Entry counts of the written archive: 4 + 1 for add, 4 - 1 for delete, and 4 for rename
        // and update.
        ExpectTestPasses(dir.file("out.vsk"), command[0] == "add" ? 5 : command[0] == "delete" ? 3 : 4);
        std::remove(dir.file("out.vsk").c_str());
    }
}

TEST_F(VeskWriteTest, RefusedInputsWriteNothing)
{
    ASSERT_TRUE(WriteBytes(dir.file("NOTE.TXT"), Bytes("note")));
    ASSERT_TRUE(WriteBytes(dir.file("BAD.BMP"), Bytes(PictureFile(Picture(2, 2, 1), false, false).substr(0, 40))));
    std::string bigBmp = PictureFile(Picture(2, 2, 1), false, false);
    // In a BMP header, offset 18 holds the 32-bit little-endian width, so 0x70, 0x11, 0x01 set it
    // to 0x011170 = 70000.
    bigBmp[18] = 0x70, bigBmp[19] = 0x11, bigBmp[20] = 0x01;   // 70000 pixels wide
    ASSERT_TRUE(WriteBytes(dir.file("HUGE.BMP"), Bytes(bigBmp)));
    mkdir(dir.file("x").c_str(), 0755);
    // This is a cut-short picture in a folder that update reads. Its name matches a real entry, so
    // update must reject it instead of skipping it.
    ASSERT_TRUE(WriteBytes(dir.file("x/PIC.BMP"), Bytes(PictureFile(Picture(3, 2, 0), false, false).substr(0, 60))));
    ASSERT_EQ(vesk({"extract", "-q", "--no-decompress", "-o", "nd", "mod.vsk"}).status, 0);
    // Files from --no-decompress hold README's stored LZO body. Editing that body and updating
    // with the same switch is refused.
    ASSERT_TRUE(WriteBytes(dir.file("nd/README.TXT"), Bytes("stored bytes changed")));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"add", "mod.vsk", "missing.txt"}, 1, "missing.txt: cannot open"},
        {{"add", "mod.vsk", "BAD.BMP"}, 1, "BAD.BMP: the BMP is cut short"},
        {{"add", "mod.vsk", "HUGE.BMP"}, 1, "70000x2"},
        {{"add", "mod.vsk", "mod.vsk"}, 1, "is the archive itself"},
        {{"add", "mod.vsk", "x"}, 1, "x: is a folder"},
        {{"add", "--as", std::string(40, 'L'), "mod.vsk", "NOTE.TXT"}, 1, "NOTE.TXT"},
        {{"add", "--as", "a/b", "mod.vsk", "NOTE.TXT"}, 1, "NOTE.TXT"},
        {{"add", "--as", "a\\b", "mod.vsk", "NOTE.TXT"}, 1, "NOTE.TXT"},
        {{"add", "--as", "..", "mod.vsk", "NOTE.TXT"}, 1, "NOTE.TXT"},
        {{"add", "--as", "BELL\x07.TXT", "mod.vsk", "NOTE.TXT"}, 1, "NOTE.TXT"},
        {{"add", "--as", std::string(256, 'L'), "mod.vsk", "NOTE.TXT"}, 1, "NOTE.TXT"},
        {{"add", "--as", "", "mod.vsk", "NOTE.TXT"}, 2, "--as wants a name"},
        {{"rename", "mod.vsk", "A.TXT", "x/y"}, 1, "A.TXT"},
        {{"add", "--as", "X", "mod.vsk", "NOTE.TXT", "BAD.BMP"}, 2, "--as names the entry of a single file"},
        {{"add", "--method", "bzip2", "mod.vsk", "NOTE.TXT"}, 2, "--method wants stored, zlib or lzo"},
        {{"delete", "mod.vsk", "A.TXT", "NOPE*"}, 1, "no entry matches 'NOPE*'"},
        {{"rename", "mod.vsk", "*.TXT", "X.TXT"}, 1, "2 entries match '*.TXT'"},
        {{"rename", "mod.vsk", "A.TXT", "README.TXT"}, 1, "exists already"},
        {{"rename", "mod.vsk", "A.TXT"}, 2, "rename wants"},
        {{"update", "mod.vsk", "nowhere"}, 2, "nowhere: cannot open the folder"},
        {{"update", "mod.vsk", "x"}, 1, "x/PIC.BMP: the BMP is cut short"},
        {{"update", "--no-decompress", "mod.vsk", "nd"}, 1, "nd/README.TXT: its entry is compressed"},
        {{"update", "gone.vsk", "x"}, 2, "gone.vsk: cannot open"},
        {{"create", "mod.vsk", "NOTE.TXT"}, 1, "exists already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 1]);
        Outcome r = vesk(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(archive), before);
        EXPECT_FALSE(FileExists(archive + ".orig"));
    }
}

TEST_F(VeskWriteTest, UpdateListsFilesWithNoEntryAndAddsThemOnAsk)
{
    ASSERT_EQ(vesk({"extract", "-q", "-o", "x", archive}).status, 0);
    ASSERT_TRUE(WriteBytes(dir.file("x/EXTRA.TXT"), Bytes("extra")));
    Outcome r = vesk({"update", archive, "x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 entries changed\n");
    // Without --add, a file with no matching entry is reported on standard error and left out, and
    // the status stays 0.
    EXPECT_NE(r.err.find("EXTRA.TXT: no entry of that name; left out"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(archive), before);
    r = vesk({"update", "--add", archive, "x"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "added\tEXTRA.TXT\n1 entry changed\n");
    ExpectTestPasses(archive, 5);
}

TEST_F(VeskWriteTest, CreateMakesAnArchiveThatExtractsToItsFiles)
{
    mkdir(dir.file("src").c_str(), 0755);
    mkdir(dir.file("src/sub").c_str(), 0755);
    ASSERT_TRUE(WriteBytes(dir.file("src/B.TXT"), Bytes(std::string(1000, 'b'))));
    ASSERT_TRUE(WriteBytes(dir.file("src/sub/A.WAV"), Bytes("RIFF....")));
    ASSERT_TRUE(WriteBytes(dir.file("src/EMPTY.DAT"), Bytes("")));
    ASSERT_TRUE(WriteBytes(dir.file("C.BMP"), Bytes(PictureFile(Picture(3, 3, 5), false, false))));
    // The folder is read recursively, so sub/A.WAV becomes A.WAV.
    Outcome r = vesk({"create", "new.vsk", "src", "C.BMP"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Entries are added in name order, whatever the order of the inputs.
    EXPECT_EQ(r.out, "added\tA.WAV\nadded\tB.TXT\nadded\tC.BMP\nadded\tEMPTY.DAT\n4 entries changed\n");
    // Every entry uses zlib by default, including the empty one.
    EXPECT_EQ(Names(dir.file("new.vsk")), "A.WAV ZLib\nB.TXT ZLib\nC.BMP ZLib\nEMPTY.DAT ZLib\n");
    ExpectTestPasses(dir.file("new.vsk"), 4);
    ASSERT_EQ(vesk({"extract", "-q", "-o", "out", "new.vsk"}).status, 0);
    EXPECT_EQ(ReadText(dir.file("out/B.TXT")), std::string(1000, 'b'));
    EXPECT_EQ(ReadText(dir.file("out/A.WAV")), "RIFF....");
    EXPECT_EQ(ReadText(dir.file("out/C.BMP")), ReadText(dir.file("C.BMP")));

    // -o names the archive, and every argument is an input; one name from two files is refused.
    r = vesk({"create", "--method", "stored", "-o", "two.vsk", "src/B.TXT", "C.BMP"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(dir.file("two.vsk")), "B.TXT None\nC.BMP None\n");
    ASSERT_TRUE(WriteBytes(dir.file("B.TXT"), Bytes("other b")));
    // src/B.TXT and the top-level B.TXT would both become entry B.TXT, so the run is refused and
    // no archive file is left behind.
    r = vesk({"create", "dup.vsk", "src", "B.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the name B.TXT is taken by"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir.file("dup.vsk")));
}

TEST_F(VeskWriteTest, HelpDescribesTheWritingCommands)
{
    Outcome help = vesk({"--help"});
    for (const char* word : {"vesk add [-o OUT]", "vesk update [-o OUT]", "vesk delete [-o OUT]", "vesk rename [-o OUT]",
                             "vesk create [--method METHOD]", "--dry-run", "--no-backup", "ARCHIVE.orig"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // Help after a writing command prints the same text as the global --help.
    EXPECT_EQ(vesk({"update", "--help"}).out, help.out);
}

TEST_F(VeskWriteTest, JsonReportsEachChange)
{
    ASSERT_TRUE(WriteBytes(dir.file("A.TXT"), Bytes("changed")));
    // The file is given by an absolute path, but the entry is named by the file name alone.
    // --no-backup means no ARCHIVE.orig is written.
    Outcome r = vesk({"add", "--json", "--no-backup", archive, dir.file("A.TXT")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The size 7 is the length of "changed", the new content of the replaced entry.
    EXPECT_NE(r.out.find("\"changed\":1,\"changes\":[\n{\"change\":\"replaced\",\"name\":\"A.TXT\",\"size\":7,"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"dryRun\":false"), std::string::npos);
    EXPECT_FALSE(FileExists(archive + ".orig"));
}

} // namespace
