// SPDX-License-Identifier: GPL-2.0-or-later
// File types by name, key and list text.
#include <cstring>

#include <gtest/gtest.h>

#include "format/filetypes.h"
#include "archive/veskmanager.h"

namespace {

TEST(FileTypes, NameGivesTypeByTheTextAfterTheFirstDot)
{
    VeskManager m(nullptr);
    struct Case {
        const char* name;
        Filetype type;
    } cases[] = {
        {"SOUND.WAV", FILETYPE_WAV},
        {"LINE.411", FILETYPE_WAV},
        {"LINE.OO1", FILETYPE_WAV},
        {"LINE.001", FILETYPE_UNKNOWN},
        {"PAGE.HTML", FILETYPE_HTM},
        {"PAGE.HT", FILETYPE_UNKNOWN},
        {"readme.txt", FILETYPE_UNKNOWN},
        {"README.TXT", FILETYPE_TXT},
        {"ARCHIVE.ZIP.BMP", FILETYPE_ZIP},
        {"A.B.BMP", FILETYPE_UNKNOWN},
        {"NODOT", FILETYPE_UNKNOWN},
        {"ENDS.", FILETYPE_UNKNOWN},
        {"TUNE.MP3", FILETYPE_MP3},
        {"X.ACT", FILETYPE_ACT},
        {"X.ZIP", FILETYPE_ZIP},
        {"X.SHP", FILETYPE_SHP},
        {"X.DLL", FILETYPE_DLL},
    };
    // Matching is case-sensitive and uses the text after the first dot: "readme.txt" and "A.B.BMP"
    // are unknown, "ARCHIVE.ZIP.BMP" is ZIP, "411" and "OO1" are WAV but "001" is not, and "HTML"
    // is HTM but "HT" is not.
    for (const Case& c : cases)
        EXPECT_EQ(m.determineFileType(c.name), c.type) << c.name;
    // A null extension gives the unknown type.
    EXPECT_EQ(m.ExtToFiletype(nullptr), FILETYPE_UNKNOWN);
}

TEST(FileTypes, EveryKeyMapsBackToItsType)
{
    VeskManager m(nullptr);
    // Every type but the unknown one must map to a key that maps back to the same type.
    for (int t = 0; t < FILETYPE_COUNT; ++t) {
        if (t == FILETYPE_UNKNOWN)
            continue;
        // Zeroed, so a three-character key stays terminated.
        char key[4] = {};
        m.FiletypeToExt(Filetype(t), key);
        EXPECT_EQ(m.ExtToFiletype(key), t) << key;
    }
}

TEST(FileTypes, KeyIsWrittenWithoutTerminatorOnlyForKnownValues)
{
    VeskManager m(nullptr);
    // Filled with 'z' so the test can see how many bytes a call writes.
    char out[5] = "zzzz";
    m.FiletypeToExt(FILETYPE_UNKNOWN, out);
    EXPECT_STREQ(out, "???z");
    std::strcpy(out, "zzzz");
    // Values out of range write nothing at all.
    m.FiletypeToExt(Filetype(27), out);
    m.FiletypeToExt(Filetype(-1), out);
    EXPECT_STREQ(out, "zzzz");
    m.FiletypeToExt(FILETYPE_BMP, nullptr);  // must not crash
}

TEST(FileTypes, ListTexts)
{
    EXPECT_STREQ(FiletypeDescription(FILETYPE_ACT), "ACT file?");
    EXPECT_STREQ(FiletypeDescription(FILETYPE_UNKNOWN), "Unknown file type");
    EXPECT_STREQ(FiletypeDescription(FILETYPE_ZIP), "ZIP archive");
    EXPECT_STREQ(FiletypeDescription(27), "???");
    EXPECT_STREQ(FiletypeDescription(-5), "???");
    EXPECT_STREQ(CompressionText(COMPRESSION_NONE), "None");
    EXPECT_STREQ(CompressionText(COMPRESSION_LZO), "LZO");
    EXPECT_STREQ(CompressionText(COMPRESSION_ZLIB), "ZLib");
    EXPECT_STREQ(CompressionText(COMPRESSION_UNKNOWN), "Unknown compression type");
    EXPECT_STREQ(CompressionText(9), "UNKNOWN!");
}

} // namespace
