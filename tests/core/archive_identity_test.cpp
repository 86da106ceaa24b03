// SPDX-License-Identifier: GPL-2.0-or-later
// Which file on disk a row is read from, and which files an extraction may never write:
// the archive files the open table reads are never replaced by an output, and the rows of
// the opened archive are read from exactly the file that was opened.
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "archive/extraction.h"
#include "format/safename.h"
#include "archive/veskmanager.h"
#include "archive_fixtures.h"
#include "decode/decompressor.h"
#include "log_capture.h"
#include "testutil.h"

namespace {

const char kReplaceReason[] = "the output would replace the archive it is read from";

class ArchiveIdentityTest : public ::testing::Test {
protected:
    // Writes one archive of the given directories under `name` in `folder`.
    std::string write(const std::string& folder, const std::string& name, std::vector<VskDirectoryPlan> dirs)
    {
        VskWriter w;
        for (const VskDirectoryPlan& d : dirs)
            w.addDirectory(d);
        std::string path = folder + "/" + name;
        EXPECT_TRUE(w.writeFile(path));
        return path;
    }

    int open(VeskManager& m, const std::string& path, const std::string& fileName)
    {
        int result = -99;
        CaptureOut([&] { result = m.OpenCoreVesk(path.c_str(), fileName.c_str()); });
        return result;
    }

    int extract(VeskManager& m, int index, const char* path = nullptr)
    {
        int result = -99;
        CaptureOut([&] { result = m.ExtractFile(index, path); });
        return result;
    }

    TempDir dir;
    LogCapture log{dir.file("log.html")};
};

// The output's name, or a link the output goes through, is one of the table's archive
// files: nothing is written, the archive keeps every byte, and the result says why.
TEST_F(ArchiveIdentityTest, ExtractionNeverReplacesAnArchiveOfTheTable)
{
    enum class Route { NameInCurrentFolder, NameInChosenFolder, SymlinkAsPath, HardLinkAsPath, DecoderCall };
    struct Case {
        const char* what;
        const char* archive;
        const char* entry;
        uint32_t code;
        Route route;
    } cases[] = {
        {"stored entry named like its archive", "SELF.VSK", "SELF.VSK", STORED_CODE_NONE, Route::NameInCurrentFolder},
        {"zlib entry named like its archive", "SELF.VSK", "SELF.VSK", STORED_CODE_ZLIB, Route::NameInCurrentFolder},
        {"LZO entry named like its archive", "SELF.VSK", "SELF.VSK", STORED_CODE_LZO, Route::NameInChosenFolder},
        {"game bitmap named like its archive", "PIC.BMP", "PIC.BMP", STORED_CODE_NONE, Route::NameInChosenFolder},
        {"scratch path that is a link to the archive", "SELF.VSK", "A.TXT", STORED_CODE_NONE, Route::SymlinkAsPath},
        {"scratch path that is a hard link of the archive", "SELF.VSK", "A.TXT", STORED_CODE_ZLIB, Route::HardLinkAsPath},
        {"the manager's decoder given the archive as output", "SELF.VSK", "A.TXT", STORED_CODE_LZO, Route::DecoderCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        std::vector<unsigned char> content = MakeGameBitmap(2, 2, [](unsigned, unsigned) { return 0x1234; });
        VskEntryPlan e;
        e.name = c.entry;
        e.content = content;
        e.storedCode = c.code;
        std::string archive = write(game.path(), c.archive, {Directory({e})});
        const std::vector<unsigned char> before = ReadAll(archive);

        VeskManager m(nullptr);
        ASSERT_EQ(open(m, archive, c.archive), 0);
        int result;
        if (c.route == Route::NameInCurrentFolder) {
            ScopedCwd cwd(game.path());
            result = extract(m, 0);
        } else if (c.route == Route::NameInChosenFolder) {
            m.SetExtractToPath(wxString::FromUTF8(game.path().c_str()));
            result = extract(m, 0);
        } else if (c.route == Route::DecoderCall) {
            CaptureOut([&] {
                result = m.decompressor->DecompressToFileLZO(ArchiveFileName(m.GetVeskname(0)), m.fileTable[0]->offset,
                                                             m.fileTable[0]->size, wxString::FromUTF8(archive.c_str()),
                                                             FILETYPE_UNKNOWN, m.workingDir);
            });
        } else {
            std::string link = game.file("scratch.tmp");
            if (c.route == Route::SymlinkAsPath)
                ASSERT_EQ(symlink(archive.c_str(), link.c_str()), 0);
            else
                ASSERT_EQ(::link(archive.c_str(), link.c_str()), 0);
            result = extract(m, 0, link.c_str());
        }
        EXPECT_EQ(result, DECODE_WRITE_FAILED);
        EXPECT_EQ(ReadAll(archive), before);
        EXPECT_NE(log.text().find(kReplaceReason), std::string::npos);
        if (c.route != Route::DecoderCall) {
            EXPECT_EQ(m.LastExtractReason(), kReplaceReason);
        }
    }
}

// An entry named like another archive file that the table reads from, extracted into the
// game folder: that archive file stays as it is, whatever the letter case of its name.
TEST_F(ArchiveIdentityTest, AnotherArchiveFileOfTheTableIsProtectedToo)
{
    write(dir.path(), "sound.vsk", {Directory({Entry("HIT.WAV", "hit")})});
    const std::vector<unsigned char> before = ReadAll(dir.file("sound.vsk"));
    VskDirectoryPlan shared = Directory({Entry("HIT.WAV", "hit")}, "SOUND.VSK");
    shared.dataHere = false;
    std::string game = write(dir.path(), "GAME.VSK", {Directory({Entry("sound.vsk", "not an archive")}), shared});

    VeskManager m(nullptr);
    ASSERT_EQ(open(m, game, "GAME.VSK"), 0);
    m.SetExtractToPath(wxString::FromUTF8(dir.path().c_str()));
    EXPECT_EQ(extract(m, 0), DECODE_WRITE_FAILED);
    EXPECT_EQ(ReadAll(dir.file("sound.vsk")), before);
    // The row whose data lies there still reads from it.
    TempDir out;
    m.SetExtractToPath(wxString::FromUTF8(out.path().c_str()));
    EXPECT_EQ(extract(m, 1), 0);
    EXPECT_EQ(ReadAll(out.file("HIT.WAV")), Bytes("hit"));
}

// Rows of the opened archive come from exactly the file that was opened, however long its
// name, whatever its letter case or characters, and whatever name the caller passed.
TEST_F(ArchiveIdentityTest, RowsOfTheOpenedArchiveReadThatFile)
{
    struct Case {
        const char* what;
        const char* onDisk;
        const char* passedName;   // as the window passes it: upper-cased
        const char* sibling;      // another file in the folder that must not be read, or null
    } cases[] = {
        {"name longer than 15 characters", "environment_textures_v2.vsk", "ENVIRONMENT_TEXTURES_V2.VSK", nullptr},
        {"lower case beside a mixed-case sibling", "core.vsk", "CORE.VSK", "Core.vsk"},
        {"mixed case beside a lower-case sibling", "Core.vsk", "CORE.VSK", "core.vsk"},
        {"non-ASCII letters", "caf\xC3\xA9.vsk", "CAF\xC3\x89.VSK", nullptr},
        {"a passed name that does not end the path", "data.vsk", "OTHER.VSK", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        if (c.sibling)
            write(game.path(), c.sibling, {Directory({Entry("A.TXT", "sibling", STORED_CODE_ZLIB)})});
        std::string path = write(game.path(), c.onDisk, {Directory({Entry("A.TXT", "opened", STORED_CODE_ZLIB)})});

        VeskManager m(nullptr);
        ASSERT_EQ(open(m, path, c.passedName), 0);
        EXPECT_EQ(std::string(m.workingDir), game.path() + "/");
        TempDir out;
        m.SetExtractToPath(wxString::FromUTF8(out.path().c_str()));
        ASSERT_EQ(extract(m, 0), 0);
        EXPECT_EQ(ReadAll(out.file("A.TXT")), Bytes("opened"));
        // The manager's decoder finds the same file.
        std::string again = out.file("again.txt");
        CaptureOut([&] {
            EXPECT_EQ(m.decompressor->DecompressToFileZLIB(ArchiveFileName(m.GetVeskname(0)), m.fileTable[0]->offset,
                                                           m.fileTable[0]->size, wxString::FromUTF8(again.c_str()),
                                                           FILETYPE_UNKNOWN, m.workingDir),
                      DECODE_OK);
        });
        EXPECT_EQ(ReadAll(again), Bytes("opened"));
    }
}

// The folder comes from the opened file itself, never from the archive opened before.
TEST_F(ArchiveIdentityTest, WorkingDirFollowsEachOpenedFile)
{
    TempDir first, second;
    std::string a = write(first.path(), "A.VSK", {Directory({Entry("A.TXT", "a")})});
    std::string b = write(second.path(), "B.VSK", {Directory({Entry("B.TXT", "b")})});
    VeskManager m(nullptr);
    ASSERT_EQ(open(m, a, "A.VSK"), 0);
    EXPECT_EQ(std::string(m.workingDir), first.path() + "/");
    ASSERT_EQ(open(m, b, "NOT-B.VSK"), 0);
    EXPECT_EQ(std::string(m.workingDir), second.path() + "/");
    // A relative path gives the same absolute folder.
    ScopedCwd cwd(second.path());
    ASSERT_EQ(open(m, "B.VSK", "B.VSK"), 0);
    EXPECT_EQ(std::string(m.workingDir), second.path() + "/");
    TempDir out;
    m.SetExtractToPath(wxString::FromUTF8(out.path().c_str()));
    EXPECT_EQ(extract(m, 0), 0);
}

// A folder standing where an archive file should be is a missing archive file: the
// "Unable to open" question, not a mapping failure.
TEST_F(ArchiveIdentityTest, FolderInPlaceOfAnArchiveFileIsMissing)
{
    VskDirectoryPlan shared = Directory({Entry("HIT.WAV", "hit")}, "SOUND.VSK");
    shared.dataHere = false;
    std::string game = write(dir.path(), "GAME.VSK", {Directory({Entry("A.TXT", "a")}), shared});
    ASSERT_EQ(mkdir(dir.file("SOUND.VSK").c_str(), 0755), 0);

    VeskManager m(nullptr);
    ASSERT_EQ(open(m, game, "GAME.VSK"), 0);
    TempDir out;
    m.SetExtractToPath(wxString::FromUTF8(out.path().c_str()));
    EXPECT_EQ(extract(m, 1), EXTRACT_MISSING_ARCHIVE);
    EXPECT_FALSE(FileExists(out.file("HIT.WAV")));
    CaptureOut([&] {
        EXPECT_EQ(m.decompressor->Extract("SOUND.VSK", 0, 3, wxString::FromUTF8(out.file("HIT.WAV").c_str()),
                                          FILETYPE_UNKNOWN, m.workingDir),
                  DECODE_MISSING_ARCHIVE);
    });
    EXPECT_FALSE(FileExists(out.file("HIT.WAV")));
}

} // namespace
