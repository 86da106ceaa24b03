// SPDX-License-Identifier: GPL-2.0-or-later
// Opening archives: signatures, sections, directories and the rows they give.
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "archive/veskmanager.h"
#include "archive_fixtures.h"
#include "support/logger.h"
#include "testutil.h"

namespace {


// Runs OpenCoreVesk and drops its result code. It returns the text that CaptureOut collected
// during the open, and the tests search that text for the manager's messages, such as the "Added …
// to list" and "already in vesk" lines.
std::string Open(VeskManager& m, const std::string& path, const std::string& name)
{
    return CaptureOut([&] { m.OpenCoreVesk(path.c_str(), name.c_str()); });
}

class ReaderTest : public ::testing::Test {
protected:
    TempDir dir;
    // Writes the archive into the fixture's temporary folder and returns its full path. When a
    // layout is passed, it receives the byte positions the writer used, so tests can compare rows
    // with where the data really went. EXPECT_TRUE rather than ASSERT lets a failed write still
    // reach the test's own checks.
    std::string write(const VskWriter& w, const std::string& name, VskLayout* layout = nullptr)
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(w.writeFile(path, layout));
        return path;
    }
};

// Two directories are read into one flat table, in the order they were written. The first
// directory carries disc number 0x1207 and its rows must get cdNum 0x07, the low byte. The second
// is written as version 1 and its rows get cdNum 0. An unknown stored compression code 9 comes
// through unchanged as 9.
TEST_F(ReaderTest, ReadsRowsOfEveryDirectoryInOrder)
{
    VskWriter w;
    VskDirectoryPlan disc = Directory({Entry("SOUND.WAV", "riff", STORED_CODE_NONE),
                                       Entry("PIC.BMP", std::string(300, 'x'), STORED_CODE_ZLIB),
                                       Entry("MODEL.MOD", std::string(200, 'y'), STORED_CODE_LZO)});
    disc.discNumber = 0x1207;
    VskDirectoryPlan plain = Directory({Entry("readme.txt", "r", STORED_CODE_UNKNOWN),
                                        Entry("ODD.XYZ", "z", 9)});
    plain.version = 1;
    w.addDirectory(disc);
    w.addDirectory(plain);
    VskLayout layout;
    std::string path = write(w, "core.vsk", &layout);

    VeskManager m(nullptr);
    std::string out = Open(m, path, "CORE.VSK");
    ASSERT_NE(m.fileTable, nullptr);
    ASSERT_EQ(m.fileCount, 5);
    // The data offset 24 printed here is the same base that every row's dataOffset is compared
    // with below, taken from layout.dataBase.
    EXPECT_NE(out.find("Added CORE.VSK to list with cdrum 0 and data offset 24!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR! UNKNOWN FILE COMPRESSION TYPE: \t\n"), std::string::npos) << out;

    struct Expect {
        const char* name;
        int compression;
        Filetype type;
        uint8_t cdNum;
    } expected[] = {
        {"SOUND.WAV", COMPRESSION_NONE, FILETYPE_WAV, 0x07},
        {"PIC.BMP", COMPRESSION_ZLIB, FILETYPE_BMP, 0x07},
        {"MODEL.MOD", COMPRESSION_LZO, FILETYPE_MOD, 0x07},
        {"readme.txt", COMPRESSION_UNKNOWN, FILETYPE_UNKNOWN, 0},
        {"ODD.XYZ", 9, FILETYPE_UNKNOWN, 0},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const FileList* r = m.fileTable[i];
        // Rows 0 to 2 come from the first directory's entries 0 to 2. Rows 3 and 4 come from the
        // second directory's entries 0 and 1, so i - 3 picks the entry.
        const VskEntryLayout& el = layout.directories[i < 3 ? 0 : 1].entries[i < 3 ? i : i - 3];
        EXPECT_STREQ(r->filename, expected[i].name);
        EXPECT_STREQ(r->veskname, "CORE.VSK");
        EXPECT_EQ(r->compression, expected[i].compression);
        EXPECT_EQ(r->type, expected[i].type);
        EXPECT_EQ(r->cdNum, expected[i].cdNum);
        EXPECT_EQ(r->size, el.size);
        EXPECT_EQ(r->offset, el.offset);
        EXPECT_EQ(r->index, i);
        EXPECT_EQ(r->dataOffset, layout.dataBase);
    }
    EXPECT_STREQ(m.GetFilename(4), "ODD.XYZ");
    EXPECT_EQ(m.GetCompressionType(1), COMPRESSION_ZLIB);
    // The working folder is the opened path with the archive name cut off, keeping the trailing
    // slash.
    EXPECT_STREQ(m.workingDir, (dir.path() + "/").c_str());
}

// Only the first 8 bytes are replaced. The file opens when bytes 0 to 3 read "RA3!" or bytes 4 to
// 7 read "Vesk". The match is case-sensitive, so "ra3!vesk" fails.
TEST_F(ReaderTest, SignatureNeedsEitherWord)
{
    struct Case {
        const char* head;
        int result;
    } cases[] = {
        {"RA3!xxxx", 0},
        {"xxxxVesk", 0},
        {"RA3!Vesk", 0},
        {"ra3!vesk", OPEN_BAD_SIGNATURE},
        {"PK\x03\x04zzzz", OPEN_BAD_SIGNATURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        VskWriter w;
        std::vector<unsigned char> bytes = w.build();
        std::memcpy(bytes.data(), c.head, 8);
        std::string path = dir.file("sig.vsk");
        ASSERT_TRUE(WriteBytes(path, bytes));
        VeskManager m(nullptr);
        int result = 0;
        CaptureOut([&] { result = m.OpenCoreVesk(path.c_str(), "SIG.VSK"); });
        EXPECT_EQ(result, c.result);
        // A refused signature must leave no open file and no table behind.
        if (c.result != 0) {
            EXPECT_EQ(m.file, nullptr);
            EXPECT_EQ(m.fileTable, nullptr);
        }
    }
}

TEST_F(ReaderTest, MissingFileAndFolderCannotBeOpened)
{
    VeskManager m(nullptr);
    EXPECT_EQ(m.OpenCoreVesk(dir.file("nothing.vsk").c_str(), "NOTHING.VSK"), OPEN_CANNOT_OPEN);
    // A folder path fails the same way as a missing file.
    EXPECT_EQ(m.OpenCoreVesk(dir.path().c_str(), ""), OPEN_CANNOT_OPEN);
    EXPECT_EQ(m.file, nullptr);
}

// A section of another type, 0x12345678, is skipped. With 0, 1 or 2 data sections and no
// directory, the open still succeeds. The table exists but is empty, so index 0 is already out of
// range.
TEST_F(ReaderTest, NoDirectoriesGiveAnEmptyTable)
{
    for (int dataSections : {0, 1, 2}) {
        SCOPED_TRACE(dataSections);
        VskWriter w;
        w.setDataSections(dataSections);
        w.addOtherSection(0x12345678);
        std::string path = write(w, "empty.vsk");
        VeskManager m(nullptr);
        int result = -99;
        CaptureOut([&] { result = m.OpenCoreVesk(path.c_str(), "EMPTY.VSK"); });
        EXPECT_EQ(result, 0);
        EXPECT_NE(m.fileTable, nullptr);
        EXPECT_EQ(m.fileCount, 0);
        EXPECT_EQ(m.GetFilename(0), nullptr);
    }
}

TEST_F(ReaderTest, SectionCountZeroGivesAnEmptyTable)
{
    VskWriter w;
    w.setDataSections(0);
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    std::string path = dir.file("zero.vsk");
    ASSERT_TRUE(WriteBytes(path, bytes));
    VeskManager m(nullptr);
    EXPECT_EQ(m.OpenCoreVesk(path.c_str(), "ZERO.VSK"), 0);
    EXPECT_NE(m.fileTable, nullptr);
    EXPECT_EQ(m.fileCount, 0);
}

// The second directory names COMMON.VSK and holds no data here. Its rows keep that name, but since
// COMMON.VSK was never opened it has no entry in the archive list, so its rows' dataOffset stays
// 0.
TEST_F(ReaderTest, DirectoryNamingAnotherArchiveAndEmptyName)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "a")}));
    VskDirectoryPlan other = Directory({Entry("B.TXT", "b")}, "COMMON.VSK");
    other.dataHere = false;
    w.addDirectory(other);
    std::string path = write(w, "averyveryverylongname.vsk");
    VeskManager m(nullptr);
    Open(m, path, "AVERYVERYVERYLONGNAME.VSK");
    ASSERT_EQ(m.fileCount, 2);
    EXPECT_STREQ(m.GetVeskname(0), "AVERYVERYVERYLO");  // cut to 15 characters
    EXPECT_STREQ(m.GetVeskname(1), "COMMON.VSK");
    EXPECT_EQ(m.fileTable[1]->dataOffset, 0u);  // never opened, so not in the archive list
}

TEST_F(ReaderTest, LongNameIsCutAndNextEntryFollowsTheStoredLength)
{
    // A 45-character name starting "LONG". The reader keeps only its first 39 characters. The next
    // record must still start 61 bytes on, as the writer laid it out for the full stored name, so
    // reading goes by the stored length and not by what was kept.
    std::string longName(45, 'N');
    longName.replace(0, 4, "LONG");
    VskWriter w;
    w.addDirectory(Directory({Entry(longName, "1"), Entry("NEXT.WAV", "2")}));
    VskLayout layout;
    std::string path = write(w, "long.vsk", &layout);
    VeskManager m(nullptr);
    Open(m, path, "LONG.VSK");
    ASSERT_EQ(m.fileCount, 2);
    EXPECT_EQ(std::string(m.GetFilename(0)), longName.substr(0, 39));
    EXPECT_STREQ(m.GetFilename(1), "NEXT.WAV");
    EXPECT_EQ(layout.directories[0].entries[1].recordPos - layout.directories[0].entries[0].recordPos, 61u);
}

// The list holds five archive names: ONE.VSK plus B, C, D and E. Opening ONE.VSK a second time
// only reports that it is already listed. The sixth name, F.VSK, is refused, so looking up its
// data offset gives 0 while ONE.VSK still gives 24.
TEST_F(ReaderTest, ArchiveListCollectsUpToFiveNames)
{
    VeskManager m(nullptr);
    VskWriter w;
    w.addDirectory(Directory({Entry("X.TXT", "x")}));
    std::string path = write(w, "one.vsk");
    Open(m, path, "ONE.VSK");
    EXPECT_NE(Open(m, path, "ONE.VSK").find("ONE.VSK already in vesk!\n"), std::string::npos);
    for (const char* name : {"B.VSK", "C.VSK", "D.VSK", "E.VSK"})
        EXPECT_NE(Open(m, path, name).find(std::string("Added ") + name), std::string::npos);
    EXPECT_NE(Open(m, path, "F.VSK").find("Unable to add F.VSK to vesk list!\n"), std::string::npos);
    EXPECT_EQ(m.getDataOffsetFromVesk("F.VSK"), 0u);
    EXPECT_EQ(m.getDataOffsetFromVesk("ONE.VSK"), 24u);
}

// The second data record names the same archive again. It is reported as "already in vesk", and
// the offset from the first record, 24, stays.
TEST_F(ReaderTest, SecondDataRecordIsReportedAndIgnored)
{
    VskWriter w;
    w.setDataSections(2);
    w.addDirectory(Directory({Entry("X.TXT", "x")}));
    std::string path = write(w, "two.vsk");
    VeskManager m(nullptr);
    std::string out = Open(m, path, "TWO.VSK");
    EXPECT_NE(out.find("TWO.VSK already in vesk!\n"), std::string::npos);
    EXPECT_EQ(m.getDataOffsetFromVesk("TWO.VSK"), 24u);
}

TEST_F(ReaderTest, AccessorsAnswerDefaultsOutsideTheTable)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("X.TXT", "x")}));
    std::string path = write(w, "acc.vsk");
    VeskManager m(nullptr);
    Open(m, path, "ACC.VSK");
    // With a single row, 1 is one past the end, and -1 and 1000 are out of range as well. Every
    // accessor must answer its default for each of them.
    for (int index : {-1, 1, 1000}) {
        EXPECT_EQ(m.GetFilename(index), nullptr);
        EXPECT_EQ(m.GetVeskname(index), nullptr);
        EXPECT_EQ(m.GetFileSize(index), 0u);
        EXPECT_EQ(m.GetFileType(index), FILETYPE_UNKNOWN);
        EXPECT_EQ(m.GetCompressionType(index), COMPRESSION_UNKNOWN);
    }
}

// Each failing open must leave the earlier archive fully usable. OpenStatus carries the failure
// code and, for the two cannot-open cases, the errno: ENOENT for the missing file and EISDIR for
// the folder.
TEST_F(ReaderTest, FailedOpenKeepsTheOpenArchive)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("KEPT.TXT", "kept"), Entry("ALSO.BMP", "b")}));
    std::string good = write(w, "good.vsk");
    std::string foreign = dir.file("foreign.vsk");
    ASSERT_TRUE(WriteBytes(foreign, Bytes("PK\x03\x04 a zip file, no archive")));
    VskWriter cut;
    cut.addDirectory(Directory({Entry("X.TXT", "x")}));
    std::vector<unsigned char> bytes = cut.build();
    // The section-table offset is pointed 1000 bytes past the end of the file, which has to be
    // reported as damaged, not as a missing signature.
    StoreU32(bytes.data() + SECTION_TABLE_OFFSET_POS, uint32_t(bytes.size()) + 1000);
    std::string damaged = dir.file("damaged.vsk");
    ASSERT_TRUE(WriteBytes(damaged, bytes));
    std::string sub = dir.file("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);

    struct Case {
        std::string path;
        int result;
        Code code;
        int error;
    } cases[] = {
        {dir.file("gone.vsk"), OPEN_CANNOT_OPEN, Code::CannotOpen, ENOENT},
        {sub, OPEN_CANNOT_OPEN, Code::CannotOpen, EISDIR},
        {foreign, OPEN_BAD_SIGNATURE, Code::NotAnArchive, 0},
        {damaged, OPEN_DAMAGED, Code::ArchiveDamaged, 0},
    };
    VeskManager m(nullptr);
    Open(m, good, "GOOD.VSK");
    ASSERT_EQ(m.fileCount, 2);
    FileList** table = m.fileTable;
    std::string folder = m.workingDir;
    std::string opened = m.openedPath;
    int replaced = 0;
    // The hook counts every time the table is about to be replaced. No failed open may call it.
    m.beforeTableReplaced = [&] { ++replaced; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The name passed is the last path component, for example "gone.vsk".
        std::string name = c.path.substr(c.path.rfind('/') + 1);
        int result = 0;
        std::string out = CaptureOut([&] { result = m.OpenCoreVesk(c.path.c_str(), name.c_str()); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m.OpenStatus().code, c.code);
        EXPECT_EQ(m.OpenStatus().error, c.error);
        // The open archive reads on as before: same rows, folder, file and guard.
        EXPECT_EQ(m.fileTable, table);
        EXPECT_EQ(m.fileCount, 2);
        EXPECT_STREQ(m.GetFilename(0), "KEPT.TXT");
        EXPECT_STREQ(m.GetVeskname(1), "GOOD.VSK");
        EXPECT_EQ(m.workingDir, folder);
        EXPECT_EQ(m.openedPath, opened);
        EXPECT_NE(m.file, nullptr);
        EXPECT_TRUE(m.guard.Protects(good.c_str()));
        EXPECT_TRUE(m.StandsForOpenedArchive("GOOD.VSK"));
    }
    EXPECT_EQ(replaced, 0);

    // A good archive then takes its place, and only then is the hook called.
    VskWriter one;
    one.addDirectory(Directory({Entry("ONLY.DOC", "d")}));
    std::string other = write(one, "other.vsk");
    // Only a successful open swaps in the new table, moves the guard to the new file and calls the
    // hook, exactly once.
    EXPECT_EQ(m.OpenCoreVesk(other.c_str(), "OTHER.VSK"), OPEN_OK);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(m.fileCount, 1);
    EXPECT_STREQ(m.GetFilename(0), "ONLY.DOC");
    EXPECT_EQ(m.GetFilename(1), nullptr);
    EXPECT_FALSE(m.guard.Protects(good.c_str()));
    EXPECT_TRUE(m.guard.Protects(other.c_str()));
    EXPECT_TRUE(m.OpenStatus().Ok());
}

// The folder is taken only when the full path ends with the name, compared without regard to
// letter case. For example, "C:\Games\CORE.VSK" with "core.vsk" gives "C:\Games\". A name that
// does not match the end, is empty, or is longer than the path leaves workingDir untouched.
TEST(ComputePath, FolderFromTheEndOfTheFullPath)
{
    struct Case {
        const char* full;
        const char* name;
        const char* expected;  // null: no folder found, workingDir unchanged
    } cases[] = {
        {"/games/data/core.vsk", "CORE.VSK", "/games/data/"},
        {"C:\\Games\\CORE.VSK", "core.vsk", "C:\\Games\\"},
        {"CORE.VSK", "CORE.VSK", ""},
        {"/games/data/core.vsk", "OTHER.VSK", nullptr},
        {"/games/data/core.vsk", "", nullptr},
        {"E.VSK", "LONGER.VSK", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        VeskManager m(nullptr);
        std::strcpy(m.workingDir, "previous/");
        m.computePath(m.workingDir, WORKING_DIR_LEN, c.name, c.full);
        EXPECT_STREQ(m.workingDir, c.expected ? c.expected : "previous/");
    }
}

TEST(ComputePath, CutsToTheGivenLength)
{
    VeskManager m(nullptr);
    char dst[8];
    // The folder "/abcdefghij/" does not fit in 8 bytes. Seven characters and the terminator
    // remain: "/abcdef".
    m.computePath(dst, sizeof dst, "A.VSK", "/abcdefghij/a.vsk");
    EXPECT_STREQ(dst, "/abcdef");
}

// Each case overwrites one 32-bit field of a good archive. The open must answer OPEN_DAMAGED with
// nothing left open, rather than trusting a count or an offset that points far past the file.
TEST_F(ReaderTest, DamagedTablesAreRefusedWithoutHugeAllocations)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "aaaa"), Entry("B.TXT", "bbbb")}));
    VskLayout layout;
    const std::vector<unsigned char> good = w.build(&layout);
    const VskDirectoryLayout& d = layout.directories[0];

    struct Damage {
        const char* what;
        uint32_t pos;
        uint32_t value;
    } damages[] = {
        {"section_count_huge", layout.sectionTablePos, 0x7fffffff},
        {"section_count_negative", layout.sectionTablePos, 0x80000000},
        {"table_offset_past_end", SECTION_TABLE_OFFSET_POS, 0xfffffff0},
        {"header_offset_past_end", d.recordPos + SECTION_HEADER_OFFSET_POS, 0xffffff00},
        {"body_offset_past_end", d.recordPos + SECTION_BODY_OFFSET_POS, 0xffffff00},
        {"entry_count_huge", d.headerPos + DDIR_COUNT_POS, 0x10000000},
    };
    // Each case starts again from an unmodified copy of the good bytes, so only one field is wrong
    // at a time.
    for (const Damage& dmg : damages) {
        SCOPED_TRACE(dmg.what);
        std::vector<unsigned char> bytes = good;
        StoreU32(bytes.data() + dmg.pos, dmg.value);
        std::string path = dir.file(std::string(dmg.what) + ".vsk");
        ASSERT_TRUE(WriteBytes(path, bytes));
        VeskManager m(nullptr);
        int result = 0;
        CaptureOut([&] { result = m.OpenCoreVesk(path.c_str(), "D.VSK"); });
        // A negative section count reads as no sections, which is a valid empty archive.
        if (std::strcmp(dmg.what, "section_count_negative") == 0) {
            EXPECT_EQ(result, 0);
            continue;
        }
        EXPECT_EQ(result, OPEN_DAMAGED);
        EXPECT_EQ(m.fileTable, nullptr);
        EXPECT_EQ(m.file, nullptr);
    }
}

TEST_F(ReaderTest, EveryTruncationOpensOrFailsCleanly)
{
    VskWriter w;
    w.setDataSections(2);
    w.addDirectory(Directory({Entry("A.WAV", "aaaa"), Entry("B.BMP", std::string(100, 'b'), STORED_CODE_ZLIB)}));
    VskDirectoryPlan other = Directory({Entry("C.TXT", "c")}, "OTHER.VSK");
    other.version = 3;
    w.addDirectory(other);
    const std::vector<unsigned char> full = w.build();
    std::string path = dir.file("cut.vsk");
    // Every prefix is tried, from 0 bytes to the whole file. Only the full length must open with
    // all 3 rows. Any shorter one may fail with a negative code or open with fewer rows, but it
    // must never return a positive result or more than 3 rows.
    for (size_t len = 0; len <= full.size(); ++len) {
        SCOPED_TRACE(len);
        ASSERT_TRUE(WriteBytes(path, std::vector<unsigned char>(full.begin(), full.begin() + len)));
        VeskManager m(nullptr);
        int result = 0;
        CaptureOut([&] { result = m.OpenCoreVesk(path.c_str(), "CUT.VSK"); });
        if (len == full.size()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(m.fileCount, 3);
        } else {
            EXPECT_LE(result, 0);
            if (result == 0) {
                EXPECT_LE(m.fileCount, 3);
            }
        }
    }
}

// The log is redirected to a file for this open and the previous logger is put back afterwards, so
// later tests log as before. The archive and path names contain markup, which must appear in the
// log escaped, never raw.
TEST_F(ReaderTest, LogEscapesTextFromOutside)
{
    std::string logPath = dir.file("log.html");
    ZRLogger* saved = logger;
    logger = new ZRLogger(logPath.c_str());
    VeskManager m(nullptr);
    std::string full = dir.file("<script>x.vsk");
    m.OpenCoreVesk(full.c_str(), "<SCRIPT>X.VSK");
    delete logger;
    logger = saved;
    std::string log = ReadText(logPath);
    EXPECT_EQ(log.find("<script>"), std::string::npos) << log;
    EXPECT_NE(log.find("&lt;SCRIPT&gt;X.VSK"), std::string::npos) << log;
    EXPECT_NE(log.find("workingDir =  "), std::string::npos);
}

} // namespace
