// SPDX-License-Identifier: GPL-2.0-or-later
// The archive writer: change sets read back by the reader, hand-made before/after files, names, faults.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "archive/veskmanager.h"
#include "archive_fixtures.h"
#include "engine/archivewriter.h"
#include "testutil.h"

namespace {

// Parses whitespace-separated base-16 tokens into bytes, so "52 41" gives {0x52, 0x41}. A token
// that is not hex makes std::stoul throw, and a value over 0xFF is cut to its low byte by the
// cast.
std::vector<unsigned char> Hex(const std::string& text)
{
    std::vector<unsigned char> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok)
        out.push_back(static_cast<unsigned char>(std::stoul(tok, nullptr, 16)));
    return out;
}

// Concatenates the parts in the order given. The archive images below are built from these parts,
// so each image's size is the sum of its parts, and the offset comments rely on that.
std::vector<unsigned char> Join(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A run of n copies of one byte, used for skipped bytes and for zero-filled regions.
std::vector<unsigned char> Fill(unsigned char byte, size_t n)
{
    return std::vector<unsigned char>(n, byte);
}

// What the program's reader lists, and what its extraction writes for each row.
std::vector<std::pair<std::string, std::string>> ReadBack(const std::string& path, const std::string& scratch)
{
    std::vector<std::pair<std::string, std::string>> out;
    VeskManager m(nullptr);
    // The base name after the last '/'. With no slash, rfind gives npos and npos + 1 wraps to 0,
    // so the whole path is used.
    std::string name = path.substr(path.rfind('/') + 1);
    int opened = 0;
    CaptureOut([&] { opened = m.OpenCoreVesk(path.c_str(), name.c_str()); });
    EXPECT_EQ(opened, OPEN_OK) << path;
    // Every row is extracted to a scratch file, read and deleted at once, so the scratch folder
    // ends as it began. The FilesIn checks in later tests depend on that.
    for (int i = 0; i < m.RowCount(); ++i) {
        std::string file = scratch + "/row" + std::to_string(i);
        int r = 0;
        CaptureOut([&] { r = m.ExtractFile(i, file.c_str()); });
        std::vector<unsigned char> bytes = ReadAll(file);
        unlink(file.c_str());
        // A failed extraction shows as "<failed>" instead of content, so the comparison with an
        // expected listing fails on that row by name.
        out.push_back({m.GetFilename(i), r == 0 ? std::string(bytes.begin(), bytes.end()) : "<failed>"});
    }
    return out;
}

using Listing = std::vector<std::pair<std::string, std::string>>;

// Hand-made archive, every byte the reader skips set to its own value: header E1, section
// records E2 (directory), E3/E4 (data), E5/E6 (a kind the reader ignores), gaps in the
// data E7, directory header E8, per-entry words F1 F2, unread entry bytes E9/EA, tail E0.
std::vector<unsigned char> SigAndHeader(uint32_t table)
{
    // 8 signature bytes, 12 skipped bytes and a 4-byte little-endian table position make the
    // 24-byte header. Only the low byte of table is written, so it must be under 256, as 24 is
    // here.
    return Join({Hex("52 41 33 21 56 65 73 6B"), Fill(0xE1, 12), {uint8_t(table), 0, 0, 0}});
}

std::vector<unsigned char> Records(uint8_t headerPos, uint8_t bodyPos)
{
    // A record count of 3, then three 28-byte records, each an 8-byte start, 12 skipped bytes and
    // two 4-byte words: 4 + 3 × 28 = 88, which puts the data at 24 + 88 = 112. The directory
    // record's words are the header and body positions, and the data record's last word 0x70 = 112
    // is the data base.
    return Join({Hex("03 00 00 00"),
                 Hex("72 69 44 44 02 00 01 00"), Fill(0xE2, 12), {headerPos, 0, 0, 0}, {bodyPos, 0, 0, 0},
                 Hex("61 74 61 44 00 00 00 00"), Fill(0xE3, 12), Hex("E4 E4 E4 E4 70 00 00 00"),
                 Hex("4F 74 68 72 E5 E5 E5 E5"), Fill(0xE5, 12), Hex("E6 E6 E6 E6 E6 E6 E6 E6")});
}

std::vector<unsigned char> DirHeader(uint8_t count, std::vector<unsigned char> words)
{
    // 32 zero bytes, 48 skipped bytes, the entry count, one 4-byte word per entry and a closing
    // word. With two entries that is 32 + 48 + 4 + 8 + 4 = 96 bytes, so the entries start at 124 +
    // 96 = 220.
    return Join({Fill(0x00, 32), Fill(0xE8, 48), {count, 0, 0, 0}, words, Hex("07 00 00 00")});
}

// Each entry is 21 bytes: a size word, an offset word counted from the data base, five skipped
// bytes, a zero byte, the name length and the name with its terminating zero. A.TXT has size 4 at
// offset 0, and C.TXT has size 6 at offset 5, past the E7 gap byte.
const std::string kEntryA = "04 00 00 00 00 00 00 00 E9 E9 E9 E9 E9 00 05 41 2E 54 58 54 00";   // A.TXT
const std::string kEntryC = "06 00 00 00 05 00 00 00 EA EA EA EA EA 00 05 43 2E 54 58 54 00";   // C.TXT

// 0 header, 24 section table, 112 data (A.TXT at 0, C.TXT at 5), 124 directory header,
// 220 entries, 262 tail.
std::vector<unsigned char> HandMadeBefore()
{
    // The data runs from 112 to 124 as "AAAA", a gap byte, "CCCCCC" and a gap byte. The two
    // 21-byte entries end at 262, and the two tail bytes give the 264 checked below.
    return Join({SigAndHeader(24), Records(124, 220),
                 Hex("41 41 41 41 E7 43 43 43 43 43 43 E7"),
                 DirHeader(2, Hex("F1 F1 F1 F1 F2 F2 F2 F2")),
                 Hex(kEntryA), Hex(kEntryC), Hex("E0 E0")});
}

// One hand-made edit: a label for the trace, the edit applied to a freshly opened editor, and the
// exact bytes the saved file must then have.
struct HandMadeCase {
    const char* what;
    std::function<Status(ArchiveEditor&)> change;
    std::vector<unsigned char> after;
};

TEST(ArchiveWriterHandMade, ChangesMatchFilesWrittenByHand)
{
    // The expected images reuse the same helpers, so each shows just which bytes moved. For
    // example, shrinking C.TXT from 6 to 2 bytes moves the directory header from 124 to 120 and
    // the entries from 220 to 216, while every skipped E-byte keeps its value.
    const HandMadeCase cases[] = {
        {"replace C.TXT by 2 bytes: the data shrinks in place, everything after moves back 4",
         [](ArchiveEditor& e) { return e.Replace(e.Find("C.TXT"), Bytes("Zz")); },
         Join({SigAndHeader(24), Records(120, 216),
               Hex("41 41 41 41 E7 5A 7A E7"),
               DirHeader(2, Hex("F1 F1 F1 F1 F2 F2 F2 F2")),
               Hex(kEntryA), Hex("02 00 00 00 05 00 00 00 EA EA EA EA EA 00 05 43 2E 54 58 54 00"),
               Hex("E0 E0")})},
        {"add B.TXT stored: data after the last entry's, a zero word for it between A's and C's, "
         "its entry in sorted place",
         [](ArchiveEditor& e) { return e.Add("B.TXT", Bytes("bbb"), WriteMethod::Stored); },
         Join({SigAndHeader(24), Records(127, 227),
               Hex("41 41 41 41 E7 43 43 43 43 43 43 62 62 62 E7"),
               DirHeader(3, Hex("F1 F1 F1 F1 00 00 00 00 F2 F2 F2 F2")),
               Hex(kEntryA), Hex("03 00 00 00 0B 00 00 00 00 00 00 00 00 00 05 42 2E 54 58 54 00"), Hex(kEntryC),
               Hex("E0 E0")})},
        {"delete A.TXT: its data and its word go, the data base stays, C.TXT's offset follows",
         [](ArchiveEditor& e) { return e.Remove(e.Find("A.TXT")); },
         Join({SigAndHeader(24), Records(120, 212),
               Hex("E7 43 43 43 43 43 43 E7"),
               DirHeader(1, Hex("F2 F2 F2 F2")),
               Hex("06 00 00 00 01 00 00 00 EA EA EA EA EA 00 05 43 2E 54 58 54 00"),
               Hex("E0 E0")})},
    };
    // Guards the layout arithmetic of HandMadeBefore: 24 + 88 + 12 + 96 + 42 + 2 = 264.
    ASSERT_EQ(HandMadeBefore().size(), 264u);
    // Adding B.TXT puts 3 data bytes at offset 11 (C.TXT ends at 5 + 6), before the trailing gap
    // byte, and adds one word: header 124 + 3 = 127, body 220 + 3 + 4 = 227. Deleting A.TXT drops
    // 4 data bytes and one word (header 120, body 212), and C.TXT's offset goes from 5 to 1
    // because the leading gap byte stays.
    for (const HandMadeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder and a fresh copy of the before image, so no case sees
        // another's save.
        TempDir dir;
        std::string path = dir.file("HAND.VSK");
        ASSERT_TRUE(WriteBytes(path, HandMadeBefore()));
        ArchiveEditor e;
        ASSERT_TRUE(e.Open(path).Ok());
        ASSERT_TRUE(c.change(e).Ok());
        SaveOptions o;
        // With no backup, the only file written is the archive itself. The comparison covers the
        // whole file, so a skipped byte left out or changed would show.
        o.backup = false;
        Status st = e.Save(o);
        ASSERT_TRUE(st.Ok()) << st.Text();
        EXPECT_EQ(ReadAll(path), c.after);
    }
}

TEST(ArchiveWriterHandMade, ResultsReadBackWithTheReader)
{
    TempDir dir;
    std::string path = dir.file("HAND.VSK");
    ASSERT_TRUE(WriteBytes(path, HandMadeBefore()));
    // The before image must read back as described; otherwise the later listing proves nothing
    // about the writer.
    EXPECT_EQ(ReadBack(path, dir.path()), (Listing{{"A.TXT", "AAAA"}, {"C.TXT", "CCCCCC"}}));
    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    // Three kinds of edit go into one save: a zlib addition, a longer replacement that keeps the
    // way A.TXT was stored, and a rename. The reader lists the result in name order.
    ASSERT_TRUE(e.Add("B.TXT", Bytes("bbb"), WriteMethod::Zlib).Ok());
    ASSERT_TRUE(e.Replace(e.Find("A.TXT"), Bytes("a much longer A, compressed the way A was stored")).Ok());
    ASSERT_TRUE(e.Rename(e.Find("C.TXT"), "D.TXT").Ok());
    SaveOptions o;
    o.backup = false;
    ASSERT_TRUE(e.Save(o).Ok());
    EXPECT_EQ(ReadBack(path, dir.path()),
              (Listing{{"A.TXT", "a much longer A, compressed the way A was stored"}, {"B.TXT", "bbb"}, {"D.TXT", "CCCCCC"}}));
}

// An archive of the test writer: two directories of this file and one of another file.
VskWriter Sample()
{
    VskWriter w;
    // The first directory is in name order and mixes zlib, default and LZO codes. GAMMA.TXT's 3000
    // equal bytes give a compressor something to shrink.
    w.addDirectory(Directory({Entry("ALPHA.TXT", "alpha text", STORED_CODE_ZLIB), Entry("BETA.BIN", "beta bytes"),
                              Entry("GAMMA.TXT", std::string(3000, 'g'), STORED_CODE_LZO)}));
    // The second directory is not in name order (ZETA before ETA), which the ordering tests show
    // decides where additions go.
    w.addDirectory(Directory({Entry("ZETA.TXT", "zeta", STORED_CODE_ZLIB), Entry("ETA.TXT", "eta")}));
    return w;
}

TEST(ArchiveWriterRoundTrip, UnchangedOrSameBytesGiveTheSameFile)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    const std::vector<unsigned char> before = ReadAll(path);
    struct stat st0;
    stat(path.c_str(), &st0);

    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    // Each entry given back its own content, whatever its compression.
    for (int row = 0; row < e.RowCount(); ++row) {
        std::vector<unsigned char> content;
        ASSERT_TRUE(e.Content(row, content).Ok());
        ASSERT_TRUE(e.Replace(row, content).Ok());
    }
    // Giving back identical bytes must not count as a change, whatever the entry's compression, so
    // Changed stays false.
    EXPECT_FALSE(e.Changed());
    SaveReport rep;
    // A save with nothing changed writes nothing: the report has no written path, no .orig backup
    // appears, and the file keeps its inode and modification time.
    ASSERT_TRUE(e.Save(SaveOptions(), &rep).Ok());
    EXPECT_TRUE(rep.unchanged);
    EXPECT_TRUE(rep.writtenPath.empty());
    EXPECT_FALSE(FileExists(path + ".orig"));
    struct stat st1;
    stat(path.c_str(), &st1);
    // Comparing the nanosecond part catches a rewrite that happened within the same second.
    EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
    EXPECT_EQ(st1.st_ino, st0.st_ino);

    // An explicit outPath still writes even with nothing changed. The copy must equal the original
    // byte for byte, and the original stays untouched.
    SaveOptions copy;
    copy.outPath = dir.file("COPY.VSK");
    ASSERT_TRUE(e.Save(copy).Ok());
    EXPECT_EQ(ReadAll(copy.outPath), before);
    EXPECT_EQ(ReadAll(path), before);
}

TEST(ArchiveWriterRoundTrip, AddRemoveRenameReadBackWithTheReader)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    // 200000 bytes of (i × 7919) mod 251; byte 1, for example, is 7919 − 31 × 251 = 138. The
    // varying values keep the content from being one long run.
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) % 251);
    struct Step {
        const char* what;
        std::function<Status(ArchiveEditor&)> change;
        Listing expected;
    };
    // Each step opens the file the previous step saved, so the listings accumulate: step two
    // expects the three additions of step one.
    const Step steps[] = {
        {"add one entry of each method; the first directory is sorted, so they go in sorted place",
         [&](ArchiveEditor& e) {
             Status a = e.Add("NEW.RAW", Bytes("stored"), WriteMethod::Stored);
             Status b = e.Add("NEW.ZLB", Bytes(big), WriteMethod::Zlib);
             Status c = e.Add("NEW.LZO", Bytes(big), WriteMethod::Lzo);
             // All three adds run. The result is the first failing status, or c's status when a
             // and b succeeded.
             return a.Ok() && b.Ok() ? c : !a.Ok() ? a : b;
         },
         {{"ALPHA.TXT", "alpha text"}, {"BETA.BIN", "beta bytes"}, {"GAMMA.TXT", std::string(3000, 'g')},
          {"NEW.LZO", big}, {"NEW.RAW", "stored"}, {"NEW.ZLB", big}, {"ZETA.TXT", "zeta"}, {"ETA.TXT", "eta"}}},
        {"remove entries of both directories",
         [](ArchiveEditor& e) {
             Status a = e.Remove(e.Find("BETA.BIN"));
             // The second removal runs only if the first succeeded, and its Find sees the editor
             // after the first removal.
             return a.Ok() ? e.Remove(e.Find("ZETA.TXT")) : a;
         },
         {{"ALPHA.TXT", "alpha text"}, {"GAMMA.TXT", std::string(3000, 'g')}, {"NEW.LZO", big},
          {"NEW.RAW", "stored"}, {"NEW.ZLB", big}, {"ETA.TXT", "eta"}}},
        {"rename to longer and shorter names",
         [](ArchiveEditor& e) {
             Status a = e.Rename(e.Find("ALPHA.TXT"), "A-MUCH-LONGER-NAME.TXT");
             return a.Ok() ? e.Rename(e.Find("ETA.TXT"), "E.T") : a;
         },
         {{"A-MUCH-LONGER-NAME.TXT", "alpha text"}, {"GAMMA.TXT", std::string(3000, 'g')}, {"NEW.LZO", big},
          {"NEW.RAW", "stored"}, {"NEW.ZLB", big}, {"E.T", "eta"}}},
        {"adding a name that exists replaces its content and keeps its method",
         [](ArchiveEditor& e) { return e.Add("GAMMA.TXT", Bytes("short now"), WriteMethod::Stored); },
         {{"A-MUCH-LONGER-NAME.TXT", "alpha text"}, {"GAMMA.TXT", "short now"}, {"NEW.LZO", big},
          {"NEW.RAW", "stored"}, {"NEW.ZLB", big}, {"E.T", "eta"}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ArchiveEditor e;
        ASSERT_TRUE(e.Open(path).Ok());
        Status changed = s.change(e);
        ASSERT_TRUE(changed.Ok()) << changed.Text();
        SaveReport rep;
        // Default options save in place, so writtenPath must name the archive itself.
        Status saved = e.Save(SaveOptions(), &rep);
        ASSERT_TRUE(saved.Ok()) << saved.Text();
        EXPECT_EQ(rep.writtenPath, path);
        EXPECT_EQ(ReadBack(path, dir.path()), s.expected);
    }
    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    // Re-adding GAMMA.TXT as Stored kept its LZO code, and NEW.ZLB kept its zlib code.
    EXPECT_EQ(e.Entry(e.Find("GAMMA.TXT"))->code, STORED_CODE_LZO);
    EXPECT_EQ(e.Entry(e.Find("NEW.ZLB"))->code, STORED_CODE_ZLIB);
    // The first save kept the original; later ones left it alone.
    VskWriter fresh = Sample();
    // Sample() builds the same bytes on every call, so fresh.build() is the archive as it was
    // before any step.
    EXPECT_EQ(ReadAll(path + ".orig"), fresh.build());
}

TEST(ArchiveWriterRoundTrip, AdditionsFollowTheOrderTheDirectoryIsIn)
{
    // Each case builds a one-directory archive with the listed names, each name's content being
    // the name itself. In byte order, "B2.TXT" (0x42) sorts before "a.txt" (0x61). Ignoring case,
    // "b.txt" comes before "B2.TXT" because '.' (0x2E) is below '2' (0x32). An empty directory
    // yields byte order, B2.TXT before b.txt, even though b.txt is added first.
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;   // after adding "b.txt" and "B2.TXT"
    } cases[] = {
        {{"A.TXT", "C.TXT", "a.txt"}, {"A.TXT", "B2.TXT", "C.TXT", "a.txt", "b.txt"}},   // byte order
        {{"a.txt", "C.TXT", "d.txt"}, {"a.txt", "b.txt", "B2.TXT", "C.TXT", "d.txt"}},   // letter case aside
        {{"C.TXT", "A.TXT"}, {"C.TXT", "A.TXT", "b.txt", "B2.TXT"}},                    // none: at the end
        {{}, {"B2.TXT", "b.txt"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.file("ORDER.VSK");
        std::vector<VskEntryPlan> plans;
        for (const std::string& n : c.names)
            plans.push_back(Entry(n, n));
        VskWriter w;
        w.addDirectory(Directory(plans));
        ASSERT_TRUE(w.writeFile(path));
        ArchiveEditor e;
        ASSERT_TRUE(e.Open(path).Ok());
        ASSERT_TRUE(e.Add("b.txt", Bytes("1")).Ok());
        ASSERT_TRUE(e.Add("B2.TXT", Bytes("2")).Ok());
        ASSERT_TRUE(e.Save(SaveOptions()).Ok());
        std::vector<std::string> names;
        for (const auto& row : ReadBack(path, dir.path()))
            names.push_back(row.first);
        EXPECT_EQ(names, c.expected);
    }
}

TEST(ArchiveWriterNames, HostileNamesAreRefusedWithTheirReason)
{
    struct Case {
        std::string name;
        const char* reason;   // "" when the name is fine
    } cases[] = {
        {"", "empty"},
        {std::string(39, 'n'), ""},
        {std::string(40, 'n'), "at most 39"},
        {std::string(255, 'n'), "at most 39"},
        {std::string(256, 'n'), "at most 39"},
        {"DIR/FILE.TXT", "separator"},
        {"DIR\\FILE.TXT", "separator"},
        {"..", "extraction would"},
        {".", "extraction would"},
        {"..TXT", ""},
        {std::string("A\x01.TXT"), "control"},
        {std::string("A\x7F.TXT"), "control"},
        {std::string("A\0B.TXT", 7), "zero byte"},
        {"\xC2\x85.TXT", "extraction would"},   // a C1 control character in UTF-8
        {"CAF\xC9.TXT", ""},                    // Latin-1, as the game's names are
    };
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    // Each name is tried three ways against a fresh editor: CheckEntryName alone, Add, and
    // renaming BETA.BIN. The limit is 39 characters, so 40, 255 and 256 all fail the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        Status checked = CheckEntryName(c.name);
        ArchiveEditor e;
        ASSERT_TRUE(e.Open(path).Ok());
        Status added = e.Add(c.name, Bytes("x"));
        Status renamed = e.Rename(e.Find("BETA.BIN"), c.name);
        // For an allowed name, only the check and Add are asserted; the rename's result is not
        // looked at.
        if (!*c.reason) {
            EXPECT_TRUE(checked.Ok()) << checked.Text();
            EXPECT_TRUE(added.Ok()) << added.Text();
            continue;
        }
        // A refused name must give BadName from all three calls, with the expected words in each
        // message. It must also leave the editor with no change.
        for (const Status& s : {checked, added, renamed}) {
            EXPECT_EQ(s.code, Code::BadName);
            EXPECT_NE(s.Text().find(c.reason), std::string::npos) << s.Text();
        }
        EXPECT_FALSE(e.Changed());
    }
}

TEST(ArchiveWriterNames, ClashesAreRefusedOrReplace)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    // Clashes ignore letter case: "alpha.txt" clashes with ALPHA.TXT, and "eta.txt" with ETA.TXT.
    EXPECT_EQ(e.Add("alpha.txt", Bytes("x")).code, Code::BadName);
    EXPECT_EQ(e.Rename(e.Find("BETA.BIN"), "ETA.TXT").code, Code::BadName);
    EXPECT_EQ(e.Rename(e.Find("BETA.BIN"), "eta.txt").code, Code::BadName);
    ASSERT_TRUE(e.Add("NEW.TXT", Bytes("1")).Ok());
    // A name added earlier in the same session already counts as taken for a rename.
    EXPECT_EQ(e.Rename(e.Find("BETA.BIN"), "NEW.TXT").code, Code::BadName);
    // Added twice: the second content wins, one entry.
    ASSERT_TRUE(e.Add("NEW.TXT", Bytes("2")).Ok());
    // A removed name is free again.
    ASSERT_TRUE(e.Remove(e.Find("ETA.TXT")).Ok());
    // Find answers -1 for a name with no row.
    EXPECT_EQ(e.Find("ETA.TXT"), -1);
    ASSERT_TRUE(e.Rename(e.Find("BETA.BIN"), "ETA.TXT").Ok());
    EXPECT_EQ(e.Remove(4).code, Code::NoSuchRow);
    EXPECT_EQ(e.Replace(99, Bytes("x")).code, Code::NoSuchRow);
    ASSERT_TRUE(e.Save(SaveOptions()).Ok());
    // BETA.BIN's content now sits under ETA.TXT in BETA's place. NEW.TXT holds the second content
    // "2", and the second directory keeps only ZETA.TXT.
    EXPECT_EQ(ReadBack(path, dir.path()),
              (Listing{{"ALPHA.TXT", "alpha text"}, {"ETA.TXT", "beta bytes"}, {"GAMMA.TXT", std::string(3000, 'g')},
                       {"NEW.TXT", "2"}, {"ZETA.TXT", "zeta"}}));
}

TEST(ArchiveWriterOtherFiles, EntriesOfAnotherArchiveFileAreKeptAndRefused)
{
    TempDir dir;
    VskWriter other;
    other.addDirectory(Directory({Entry("FAR.TXT", "far away")}));
    ASSERT_TRUE(other.writeFile(dir.file("OTHER.VSK")));
    VskWriter w = Sample();
    // A third directory whose entries have no data in this file but name OTHER.VSK. The reader's
    // listing expects FAR.TXT's content, so OTHER.VSK is written first.
    VskDirectoryPlan d = Directory({Entry("FAR.TXT", "far away")}, "OTHER.VSK");
    d.dataHere = false;
    w.addDirectory(d);
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(w.writeFile(path));

    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    int far = e.Find("FAR.TXT");
    ASSERT_GE(far, 0);
    EXPECT_FALSE(e.Entry(far)->here);
    // Every edit that touches the entry is refused with OtherArchive, including Add under its
    // name, and the message names the file holding the data.
    for (const Status& s : {e.Replace(far, Bytes("near")), e.Remove(far), e.Rename(far, "NEAR.TXT"),
                            e.Add("FAR.TXT", Bytes("near"))}) {
        EXPECT_EQ(s.code, Code::OtherArchive);
        EXPECT_NE(s.Text().find("OTHER.VSK"), std::string::npos) << s.Text();
    }
    EXPECT_FALSE(e.Changed());
    // Unrelated edits still save. The result has 5 sample entries + AAA.TXT + FAR.TXT = 7 rows,
    // with FAR.TXT last because its directory is last.
    ASSERT_TRUE(e.Add("AAA.TXT", Bytes("first")).Ok());
    ASSERT_TRUE(e.Save(SaveOptions()).Ok());
    Listing back = ReadBack(path, dir.path());
    ASSERT_EQ(back.size(), 7u);
    EXPECT_EQ(back.back(), (std::pair<std::string, std::string>{"FAR.TXT", "far away"}));
}

// Two entries over the same bytes, one inside another's: what is unchanged keeps them.
TEST(ArchiveWriterOverlap, SharedDataStaysForTheEntriesThatUseIt)
{
    // 0 header; 24 data base and "SHAREDDATA"; 34 directory header; 118 entries; 182 table.
    std::vector<unsigned char> bytes = Join({
        Hex("52 41 33 21 56 65 73 6B"), Fill(0, 12), Hex("B6 00 00 00"),
        Bytes("SHAREDDATA"),
        Fill(0, 80), Hex("03 00 00 00"),
        Hex("0A 00 00 00 00 00 00 00 00 00 00 00 00 00 06 4F 4E 45 2E 54 58 00"),   // ONE.TX: all ten
        Hex("0A 00 00 00 00 00 00 00 00 00 00 00 00 00 06 54 57 4F 2E 54 58 00"),   // TWO.TX: the same ten
        Hex("04 00 00 00 06 00 00 00 00 00 00 00 00 00 04 44 2E 54 58 00"),         // D.TX: "DATA"
        Hex("02 00 00 00"),
        Hex("72 69 44 44 00 00 00 00"), Fill(0, 12), Hex("22 00 00 00 76 00 00 00"),
        Hex("61 74 61 44 00 00 00 00"), Fill(0, 12), Hex("00 00 00 00 18 00 00 00"),
    });
    // 24 header + 10 data + 84 directory header + 64 entries (22 + 22 + 20) = 182, where the table
    // starts (0xB6 in the header). The table adds 4 + 2 × 28 = 60 bytes, hence 242. ONE.TX and
    // TWO.TX are both size 10 at offset 0, and D.TX is size 4 at offset 6, the last four bytes of
    // "SHAREDDATA".
    ASSERT_EQ(bytes.size(), 182u + 4 + 56);
    struct Case {
        const char* what;
        std::function<Status(ArchiveEditor&)> change;
        Listing expected;
    } cases[] = {
        {"replace one of two entries that share their bytes",
         [](ArchiveEditor& e) { return e.Replace(e.Find("ONE.TX"), Bytes("new one")); },
         {{"ONE.TX", "new one"}, {"TWO.TX", "SHAREDDATA"}, {"D.TX", "DATA"}}},
        {"remove one of them", [](ArchiveEditor& e) { return e.Remove(e.Find("TWO.TX")); },
         {{"ONE.TX", "SHAREDDATA"}, {"D.TX", "DATA"}}},
        {"remove the entry inside the others", [](ArchiveEditor& e) { return e.Remove(e.Find("D.TX")); },
         {{"ONE.TX", "SHAREDDATA"}, {"TWO.TX", "SHAREDDATA"}}},
        {"replace the entry inside the others", [](ArchiveEditor& e) { return e.Replace(e.Find("D.TX"), Bytes("xy")); },
         {{"ONE.TX", "SHAREDDATA"}, {"TWO.TX", "SHAREDDATA"}, {"D.TX", "xy"}}},
    };
    // Each case writes a fresh file, confirms all three entries read their shared bytes, then
    // makes one edit. The entries left unedited must still read the same bytes after the save.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir.file("SHARE.VSK");
        ASSERT_TRUE(WriteBytes(path, bytes));
        ASSERT_EQ(ReadBack(path, dir.path()),
                  (Listing{{"ONE.TX", "SHAREDDATA"}, {"TWO.TX", "SHAREDDATA"}, {"D.TX", "DATA"}}));
        ArchiveEditor e;
        ASSERT_TRUE(e.Open(path).Ok());
        ASSERT_TRUE(c.change(e).Ok());
        Status st = e.Save(SaveOptions());
        ASSERT_TRUE(st.Ok()) << st.Text();
        EXPECT_EQ(ReadBack(path, dir.path()), c.expected);
    }
}

TEST(ArchiveWriterRoundTrip, AnArchiveAddedToItselfIsJustBytes)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    std::vector<unsigned char> self = ReadAll(path);
    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    // The loader runs at save time and reads the archive file itself. The listing expects the
    // bytes from before the save, so the content is taken before the file is replaced.
    ASSERT_TRUE(e.Add("CORE.VSK", EntryContent::Loader([&](std::vector<unsigned char>& out) {
                          out = ReadAll(path);
                          return Status();
                      })).Ok());
    ASSERT_TRUE(e.Save(SaveOptions()).Ok());
    Listing back = ReadBack(path, dir.path());
    // 5 + 1 = 6 rows. CORE.VSK sorts between BETA.BIN and GAMMA.TXT, so it is row 2.
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[2], (std::pair<std::string, std::string>{"CORE.VSK", std::string(self.begin(), self.end())}));
}

TEST(ArchiveWriterCreate, NewArchivesListTheirEntriesSorted)
{
    TempDir dir;
    std::string path = dir.file("NEW.VSK");
    std::vector<NewArchiveEntry> entries;
    entries.push_back({"ZED.TXT", Bytes("zed"), WriteMethod::Lzo});
    entries.push_back({"ANT.BIN", Bytes(std::string(5000, 'a')), WriteMethod::Zlib});
    entries.push_back({"EMPTY.TXT", Bytes(""), WriteMethod::Stored});
    entries.push_back({"EMPTY.ZLB", Bytes(""), WriteMethod::Zlib});
    entries.push_back({"EMPTY.LZO", Bytes(""), WriteMethod::Lzo});
    SaveReport rep;
    // Five entries are given out of order, including an empty one for each method. The listing
    // comes back in name order, the report has one change per entry, and no temp file or backup
    // remains.
    Status st = CreateArchive(path, entries, SaveOptions(), &rep);
    ASSERT_TRUE(st.Ok()) << st.Text();
    EXPECT_EQ(ReadBack(path, dir.path()), (Listing{{"ANT.BIN", std::string(5000, 'a')}, {"EMPTY.LZO", ""},
                                                  {"EMPTY.TXT", ""}, {"EMPTY.ZLB", ""}, {"ZED.TXT", "zed"}}));
    EXPECT_EQ(rep.changes.size(), 5u);
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"NEW.VSK"}));

    std::vector<NewArchiveEntry> twice;
    twice.push_back({"A.TXT", Bytes("1")});
    twice.push_back({"a.txt", Bytes("2")});
    // Names differing only in letter case clash here too. Neither refused creation leaves a file
    // behind.
    EXPECT_EQ(CreateArchive(dir.file("TWICE.VSK"), twice, SaveOptions()).code, Code::BadName);
    std::vector<NewArchiveEntry> bad;
    bad.push_back({"../ESCAPE.TXT", Bytes("1")});
    EXPECT_EQ(CreateArchive(dir.file("BAD.VSK"), bad, SaveOptions()).code, Code::BadName);
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"NEW.VSK"}));
}

TEST(ArchiveWriterSave, DryRunAndOutPathLeaveTheArchiveAlone)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    const std::vector<unsigned char> before = ReadAll(path);
    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    ASSERT_TRUE(e.Add("NEW.TXT", Bytes("new")).Ok());
    ASSERT_TRUE(e.Remove(e.Find("BETA.BIN")).Ok());
    SaveOptions dry;
    dry.dryRun = true;
    SaveReport rep;
    // A dry run reports the pending changes but writes nothing. The removal is listed before the
    // addition, and contentBytes is the 3 bytes of "new".
    ASSERT_TRUE(e.Save(dry, &rep).Ok());
    ASSERT_EQ(rep.changes.size(), 2u);
    EXPECT_EQ(rep.changes[0].kind, SaveChange::Removed);
    EXPECT_EQ(rep.changes[1].kind, SaveChange::Added);
    EXPECT_EQ(rep.changes[1].contentBytes, 3u);
    EXPECT_TRUE(rep.writtenPath.empty());
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"CORE.VSK"}));

    SaveOptions out;
    out.outPath = dir.file("OUT.VSK");
    // The same pending edits go to OUT.VSK while the original stays as it was; the copy lists 5 −
    // 1 + 1 = 5 rows.
    ASSERT_TRUE(e.Save(out, &rep).Ok());
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"CORE.VSK", "OUT.VSK"}));
    EXPECT_EQ(ReadBack(out.outPath, dir.path()).size(), 5u);
}

TEST(ArchiveWriterSave, WhatCannotBeOpenedIsRefusedWithItsReason)
{
    TempDir dir;
    std::vector<unsigned char> good = Sample().build();
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;   // empty: no file at all
        Code code;
    } cases[] = {
        {"no file", {}, Code::CannotOpen},
        {"no signature", Bytes("PK\x03\x04 not an archive at all, not even close"), Code::NotAnArchive},
        {"cut short", std::vector<unsigned char>(good.begin(), good.end() - 10), Code::ArchiveDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("X.VSK");
        // Removed first, so the "no file" case really has no file whatever the previous case
        // wrote.
        unlink(path.c_str());
        if (!c.bytes.empty()) {
            ASSERT_TRUE(WriteBytes(path, c.bytes));
        }
        ArchiveEditor e;
        Status st = e.Open(path);
        EXPECT_EQ(st.code, c.code) << st.Text();
        // A failed Open leaves the editor with no rows, and every later edit or save is refused
        // with NoArchive.
        EXPECT_EQ(e.RowCount(), 0);
        EXPECT_EQ(e.Add("A.TXT", Bytes("a")).code, Code::NoArchive);
        EXPECT_EQ(e.Save(SaveOptions()).code, Code::NoArchive);
    }
}

// An archive just under 4 GiB, sparse: its table and empty directory at the very end.
TEST(ArchiveWriterSave, PassingThe32BitPositionsIsRefusedBeforeWriting)
{
    TempDir dir;
    std::string path = dir.file("HUGE.VSK");
    // The table sits 512 bytes below 2^32 (0x100000000 − 0xFFFFFE00 = 0x200). The tail below is 4
    // + 28 + 28 + 4 + 80 + 4 = 148 bytes, leaving 364 bytes of 32-bit room, so a 400-byte stored
    // addition cannot fit.
    const uint32_t table = 0xFFFFFE00u;
    // The table position in the header is the same 0xFFFFFE00, written little-endian.
    std::vector<unsigned char> head = Join({Hex("52 41 33 21 56 65 73 6B"), Fill(0, 12), Hex("00 FE FF FF")});
    std::vector<unsigned char> tail = Join({
        Hex("02 00 00 00"),
        Hex("72 69 44 44 00 00 00 00"), Fill(0, 12), Hex("40 FE FF FF 94 FE FF FF"),   // header at +64, body at +148
        Hex("61 74 61 44 00 00 00 00"), Fill(0, 12), Hex("00 00 00 00 18 00 00 00"),   // data base 24
        Fill(0, 4), Fill(0, 80), Hex("00 00 00 00"),
    });
    // Writing only at the two ends leaves the gap unwritten, so the file is sparse and takes
    // little real space.
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(table)), ssize_t(tail.size()));
    close(fd);
    ArchiveEditor e;
    Status opened = e.Open(path);
    ASSERT_TRUE(opened.Ok()) << opened.Text();
    ASSERT_TRUE(e.Add("BIG.BIN", Bytes(std::string(400, 'x')), WriteMethod::Stored).Ok());
    // Both the dry run and the real save must refuse with ArchiveTooLarge, and afterwards the
    // folder holds only the archive.
    for (bool dry : {true, false}) {
        SaveOptions o;
        o.dryRun = dry;
        EXPECT_EQ(e.Save(o).code, Code::ArchiveTooLarge);
    }
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"HUGE.VSK"}));
}

TEST(ArchiveWriterSave, AnArchiveChangedSinceItWasOpenedIsNotOverwritten)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    ASSERT_TRUE(e.Add("NEW.TXT", Bytes("new")).Ok());
    // Another writer replaces the file after Open. Save must refuse with ArchiveChanged and leave
    // that writer's bytes in place.
    VskWriter w;
    w.addDirectory(Directory({Entry("OTHER.TXT", "someone else's")}));
    ASSERT_TRUE(w.writeFile(path));
    EXPECT_EQ(e.Save(SaveOptions()).code, Code::ArchiveChanged);
    EXPECT_EQ(ReadAll(path), w.build());
}

// --- Faults: the original stays as it was. ---

VskWriter Bigger()
{
    VskWriter w;
    std::vector<VskEntryPlan> entries;
    // The fixed seed 7 makes every call build the same 200 entries, so Bigger().build() equals a
    // file written from an earlier call.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        // Sizes are 20000 + 37i bytes, up to 20000 + 37 × 199 = 27363, with byte values 0–15 only.
        // Every third entry (i % 3 == 0) is zlib, the rest use code none.
        std::string content(20000 + i * 37, '\0');
        for (char& c : content)
            c = char(rng() % 16);
        char name[16];
        // The names run F000.BIN to F199.BIN, so F010.BIN exists for AddAndSave.
        std::snprintf(name, sizeof name, "F%03d.BIN", i);
        entries.push_back(Entry(name, content, i % 3 == 0 ? STORED_CODE_ZLIB : STORED_CODE_NONE));
    }
    w.addDirectory(Directory(entries));
    return w;
}

Status AddAndSave(const std::string& path, const SaveOptions& options = SaveOptions())
{
    ArchiveEditor e;
    Status st = e.Open(path);
    if (!st.Ok())
        return st;
    // 3,000,000 bytes of (i × 131) mod 253 added with LZO, plus F010.BIN cut to "small". This
    // gives a save that both adds and shrinks data and takes measurable time.
    std::string content(3000000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char((i * 131) % 253);
    // The results of Add and Replace are not checked. Only an Open failure or Save's status is
    // returned.
    e.Add("ADDED.BIN", Bytes(content), WriteMethod::Lzo);
    e.Replace(e.Find("F010.BIN"), Bytes("small"));
    return e.Save(options);
}

TEST(ArchiveWriterFaults, AFailedReadBackLeavesTheOriginal)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Bigger().writeFile(path));
    const std::vector<unsigned char> before = ReadAll(path);
    struct Case {
        const char* what;
        bool compareAll;   // a byte inside an unchanged entry shows only when every byte is compared
        std::function<void(int fd, off_t size)> damage;
    } cases[] = {
        {"the first byte of the first entry", false, [](int fd, off_t) { pwrite(fd, "\xFF", 1, 24); }},
        {"a byte inside an entry", true, [](int fd, off_t) { pwrite(fd, "\xFF", 1, 30000); }},
        {"the directory cut off", false, [](int fd, off_t size) { ftruncate(fd, size - 100); }},
        {"the middle of the file", true, [](int fd, off_t size) { pwrite(fd, "\0\0\0\0", 4, size / 2); }},
        {"the replaced entry's new content", false,
         [](int fd, off_t size) {
             std::vector<char> all(size_t(size), 0);
             pread(fd, all.data(), all.size(), 0);
             std::string text(all.begin(), all.end());
             // The first occurrence of "small" in the temp file is taken to be the replaced
             // entry's stored bytes.
             size_t at = text.find("small");
             ASSERT_NE(at, std::string::npos);
             pwrite(fd, "S", 1, off_t(at));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveOptions o;
        o.compareAll = c.compareAll;
        // The hook gets the temp file after it is written and before it is read back, so damage
        // lands there and never on the original.
        o.beforeReadBack = [&](const std::string& temp) {
            int fd = open(temp.c_str(), O_RDWR);
            struct stat st;
            fstat(fd, &st);
            c.damage(fd, st.st_size);
            close(fd);
        };
        Status st = AddAndSave(path, o);
        // Every kind of damage must be caught at read-back with a message saying the archive is
        // unchanged. The original must stay byte-identical, and the temp file must be gone.
        EXPECT_EQ(st.code, Code::ReadBackFailed) << st.Text();
        EXPECT_NE(st.Text().find("unchanged"), std::string::npos);
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"CORE.VSK"}));
    }
}

TEST(ArchiveWriterFaults, AContentThatCannotBeLoadedStopsTheSave)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    const std::vector<unsigned char> before = ReadAll(path);
    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    ASSERT_TRUE(e.Add("GOOD.TXT", Bytes("fine")).Ok());
    ASSERT_TRUE(e.Add("BAD.TXT", EntryContent::Loader([](std::vector<unsigned char>&) {
                          return Status(Code::CannotOpen, ENOENT, "cannot read bad.txt");
                      })).Ok());
    Status st = e.Save(SaveOptions());
    EXPECT_EQ(st.code, Code::CannotOpen);
    EXPECT_EQ(st.Text(), "cannot read bad.txt");
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"CORE.VSK"}));
}

TEST(ArchiveWriterFaults, KilledSavesLeaveTheOriginalOrTheNewArchive)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Bigger().writeFile(path));
    const std::vector<unsigned char> before = ReadAll(path);
    // The archive a finished save makes, to tell it from a damaged one.
    std::string donePath = dir.file("DONE.VSK");
    SaveOptions to;
    to.outPath = donePath;
    auto t0 = std::chrono::steady_clock::now();
    // A save to another path is run once, unkilled. Its duration, times 5/4, bounds the kill
    // delays, and its output is the only new archive accepted below.
    ASSERT_TRUE(AddAndSave(path, to).Ok());
    // Kills spread over the whole save and a little past it.
    const long span = long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()) * 5 / 4;
    const std::vector<unsigned char> after = ReadAll(donePath);
    unlink(donePath.c_str());

    std::mt19937 rng(11);
    int old = 0, saved = 0;
    // Each of 40 children saves in place with no backup and is killed after a random delay in [0,
    // span]. The file must then equal either the untouched original or the finished new archive,
    // never anything in between.
    for (int attempt = 0; attempt < 40; ++attempt) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SaveOptions o;
            o.backup = false;
            _exit(AddAndSave(path, o).Ok() ? 0 : 1);
        }
        usleep(useconds_t(rng() % uint32_t(span + 1)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::vector<unsigned char> now = ReadAll(path);
        if (now == before) {
            ++old;
        } else {
            ASSERT_EQ(now, after) << "attempt " << attempt;
            ++saved;
            // A finished save is undone by writing the original back, so every attempt starts from
            // the same file.
            ASSERT_TRUE(WriteBytes(path, before));
        }
        std::vector<std::string> removed, kept;
        // Leftovers removes what killed saves left behind. Every removed name must be recognised
        // as a temp file of this archive, and none may be kept.
        Leftovers(path, removed, &kept);
        EXPECT_TRUE(kept.empty());
        for (const std::string& r : removed)
            EXPECT_TRUE(IsTemporaryFileOf(path, r.substr(r.rfind('/') + 1)));
        ASSERT_EQ(FilesIn(dir.path()), (std::set<std::string>{"CORE.VSK"})) << "attempt " << attempt;
    }
    // Both outcomes should have been seen for the test to mean anything.
    RecordProperty("untouched", old);
    RecordProperty("saved", saved);
    // Only the untouched outcome is required. A run in which no kill lands late enough to see
    // "saved" still passes, with both counts recorded as test properties.
    EXPECT_GT(old, 0);
}

TEST(ArchiveWriterFaults, LeftoversOfKilledRunsAreRecognisedAndRemoved)
{
    TempDir dir;
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    // A process id that is gone, one still running (ours is skipped as our own save).
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    pid_t alive = fork();
    // Stays in pause() until it is killed at the end of the test, keeping its id in use.
    if (alive == 0) {
        pause();
        _exit(0);
    }
    // Temp names are "." + archive name + ".vez-tmp-" + pid + "-" + suffix. The name with "x" for
    // the pid and the OTHER.VSK name do not match this archive.
    std::string dead = ".CORE.VSK.vez-tmp-" + std::to_string(gone) + "-abcdef";
    std::string running = ".CORE.VSK.vez-tmp-" + std::to_string(alive) + "-ghijkl";
    for (const std::string& n : {dead, running, std::string(".CORE.VSK.vez-tmp-x-abcdef"), std::string(".OTHER.VSK.vez-tmp-1-abcdef")})
        ASSERT_TRUE(WriteBytes(dir.file(n), Bytes("junk")));
    EXPECT_TRUE(IsTemporaryFileOf(path, dead));
    EXPECT_FALSE(IsTemporaryFileOf(path, ".CORE.VSK.vez-tmp-x-abcdef"));
    EXPECT_FALSE(IsTemporaryFileOf(path, ".OTHER.VSK.vez-tmp-1-abcdef"));
    ArchiveEditor e;
    ASSERT_TRUE(e.Open(path).Ok());
    ASSERT_TRUE(e.Add("NEW.TXT", Bytes("new")).Ok());
    SaveReport rep;
    ASSERT_TRUE(e.Save(SaveOptions(), &rep).Ok());
    // Only the dead process's file is reported and removed, and the running one's file is kept.
    // The default backup adds CORE.VSK.orig.
    EXPECT_EQ(rep.leftovers, std::vector<std::string>{dir.file(dead)});
    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"CORE.VSK", "CORE.VSK.orig", running,
                                                          ".CORE.VSK.vez-tmp-x-abcdef", ".OTHER.VSK.vez-tmp-1-abcdef"}));
}

// A small file system of its own, mounted over a fresh folder; needs the right to mount.
class Mounted {
public:
    // Mounts a tmpfs with the given options, such as "size=8m", over at. ok records success, and
    // error keeps errno for the skip message.
    Mounted(const std::string& at, const std::string& options) : at(at)
    {
        ok = mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        error = errno;
    }
    ~Mounted()
    {
        // MNT_DETACH unmounts even if something under the mount is still open.
        if (ok)
            umount2(at.c_str(), MNT_DETACH);
    }
    // MS_REMOUNT with MS_RDONLY makes the mount read-only; with 0 it becomes writable again.
    bool Remount(unsigned long flags) { return mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | flags, nullptr) == 0; }
    bool ok;
    int error;

private:
    std::string at;
};

TEST(ArchiveWriterFaults, AFullDiskLeavesTheOriginal)
{
    TempDir dir;
    const std::vector<unsigned char> before = Bigger().build();
    // Room for the archive and half of it again: the new one cannot be written whole.
    Mounted fs(dir.path(), "size=" + std::to_string(before.size() * 3 / 2));
    if (!fs.ok)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(fs.error) << "); needs root";
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(WriteBytes(path, before));
    // The save must fail with WriteFailed carrying ENOSPC, keep the original intact and remove its
    // temp file.
    Status st = AddAndSave(path);
    EXPECT_EQ(st.code, Code::WriteFailed);
    EXPECT_EQ(st.error, ENOSPC) << st.Text();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"CORE.VSK"}));
}

TEST(ArchiveWriterFaults, AReadOnlyFolderLeavesTheOriginal)
{
    TempDir dir;
    Mounted fs(dir.path(), "size=8m");
    if (!fs.ok)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(fs.error) << "); needs root";
    std::string path = dir.file("CORE.VSK");
    ASSERT_TRUE(Sample().writeFile(path));
    const std::vector<unsigned char> before = ReadAll(path);
    // The folder becomes read-only only after the archive is written, so creating the temp file
    // fails with EROFS.
    ASSERT_TRUE(fs.Remount(MS_RDONLY));
    Status st = AddAndSave(path);
    EXPECT_EQ(st.code, Code::WriteFailed);
    EXPECT_EQ(st.error, EROFS) << st.Text();
    EXPECT_EQ(ReadAll(path), before);
    // Made writable again before the mount and the TempDir are torn down.
    fs.Remount(0);
}

} // namespace
