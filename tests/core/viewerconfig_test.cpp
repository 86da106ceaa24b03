// SPDX-License-Identifier: GPL-2.0-or-later
// The viewer table: reading "vezarazoz.cfg" record by record, and choosing a command.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/viewerconfig.h"
#include "tests/support/vskwriter.h"
#include "testutil.h"

namespace {

using Slots = std::vector<std::pair<std::string, std::string>>;

// The filled slots from slot 0 on; every slot after them must be empty.
Slots filled(const ViewerTable& t)
{
    Slots out;
    for (const ViewerSlot& s : t.slots) {
        // Each key is a fixed VIEWER_KEY_LEN bytes padded with zero bytes, and the padding is
        // trimmed, so "BM" shows as "BM"; for a key of only zero bytes, find_last_not_of gives
        // npos, npos + 1 wraps to 0, and the whole key is erased.
        std::string key(s.ext, VIEWER_KEY_LEN);
        key.erase(key.find_last_not_of('\0') + 1);
        out.emplace_back(key, s.command);
    }
    // Only trailing empty slots are dropped, so an empty slot between filled ones would still show
    // and fail the comparison.
    while (!out.empty() && out.back().first.empty() && out.back().second.empty())
        out.pop_back();
    return out;
}

ViewerTable parsed(const std::string& text)
{
    ViewerTable t;
    // The result of ParseViewerText is not checked; the table is compared by its contents alone.
    ParseViewerText(text.data(), text.size(), t);
    return t;
}

const char* find(const ViewerTable& t, const char* key)
{
    char k[VIEWER_KEY_LEN] = {};
    // The query is padded with zero bytes or cut to VIEWER_KEY_LEN bytes, so it has the same fixed
    // width as the stored keys.
    std::memcpy(k, key, std::min<size_t>(std::strlen(key), VIEWER_KEY_LEN));
    return FindViewerCommand(t, k);
}

} // namespace

TEST(ViewerConfig, MissingFileIsCreatedWithTheDefaultsAndRead)
{
    TempDir dir;
    std::string path = dir.file("vezarazoz.cfg");
    ViewerTable t;
    // With no file at the path, the loader writes the default lines and then reads them back,
    // returning 0.
    ASSERT_EQ(LoadViewerConfig(path.c_str(), t), 0);
    EXPECT_EQ(ReadText(path), "BMP xdg-open\nWAV xdg-open\nHTM xdg-open\nTXT xdg-open\n");
    EXPECT_EQ(filled(t),
              (Slots{{"BMP", "xdg-open"}, {"WAV", "xdg-open"}, {"HTM", "xdg-open"}, {"TXT", "xdg-open"}}));
    std::string lines;
    // DefaultViewerLines ends with a null pointer, and the joined lines must equal the written
    // file, so the defaults and the file cannot drift apart.
    for (const char* const* l = DefaultViewerLines(); *l; ++l)
        lines += *l;
    EXPECT_EQ(lines, ReadText(path));

    // An existing file is read as it is, never rewritten.
    WriteBytes(path, Bytes("TXT mine\n"));
    // The same table is loaded again, and only "mine" remains in it, so a load replaces the
    // earlier slots rather than adding to them.
    ASSERT_EQ(LoadViewerConfig(path.c_str(), t), 0);
    EXPECT_EQ(filled(t), (Slots{{"TXT", "mine"}}));
    EXPECT_EQ(ReadText(path), "TXT mine\n");
}

TEST(ViewerConfig, UnreadableOrUncreatableFileLeavesTheTableEmpty)
{
    TempDir dir;
    ViewerTable t;
    // The table is filled first, so the check below shows that a failed load also empties it; a
    // missing folder means the file cannot be created.
    ParseViewerText("TXT x\n", 6, t);
    EXPECT_EQ(LoadViewerConfig(dir.file("no/such/folder/vezarazoz.cfg").c_str(), t), -1);
    EXPECT_TRUE(filled(t).empty());

    // Root is not bound by mode bits, so the write-only file below would be read.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    // A file that exists but cannot be read is the user's: it is not replaced.
    std::string path = dir.file("vezarazoz.cfg");
    WriteBytes(path, Bytes("TXT mine\n"));
    // Mode 0200 makes the file exist but be unreadable, so the loader must return -1 and not write
    // defaults over it; 0600 lets the test read it back.
    chmod(path.c_str(), 0200);
    EXPECT_EQ(LoadViewerConfig(path.c_str(), t), -1);
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadText(path), "TXT mine\n");
}

TEST(ViewerConfig, RecordsAreReadAsTheScanfPatternReadsThem)
{
    std::string records;
    Slots twenty;
    // Twenty-five records K10 to K34 are written with commands "view 0" to "view 24", and only the
    // first twenty are expected in the table.
    for (int i = 0; i < 25; ++i) {
        std::string key = "K" + std::to_string(10 + i);
        records += key + " view " + std::to_string(i) + "\n";
        if (i < 20)
            twenty.emplace_back(key, "view " + std::to_string(i));
    }
    // In the long-line case, "TXT " and 300 c's give a command of 256 c's; the 44 c's left over
    // are read as a new record, key "ccc" and command of 44 - 3 = 41 c's.
    const std::string c256(256, 'c');
    struct Case {
        const char* name;
        std::string text;
        Slots want;
    } cases[] = {
        {"empty file", "", {}},
        {"twenty-five records fill twenty slots", records, twenty},
        {"blank lines and blanks around keys are skipped",
         "\n\n   BMP   eog  --fullscreen  \n\n\t\nTXT gedit\n\n\n",
         {{"BMP", "eog  --fullscreen  "}, {"TXT", "gedit"}}},
        {"a four-letter key gives its fourth letter to the command", "JPEG x\n", {{"JPE", "G x"}}},
        {"a key alone takes the next line as its command", "TXT\nnext line\nWAV w\n",
         {{"TXT", "next line"}, {"WAV", "w"}}},
        {"a key alone at the end has no command", "WAV w\nBMP", {{"WAV", "w"}, {"BMP", ""}}},
        {"short keys are kept short", "BM x\nA y\n", {{"BM", "x"}, {"A", "y"}}},
        {"quotes, backslashes and blanks belong to the command",
         "HTM \"c:\\Program Files\\Internet Explorer\\iexplore.exe\" -k\n",
         {{"HTM", "\"c:\\Program Files\\Internet Explorer\\iexplore.exe\" -k"}}},
        {"a long line is cut and its rest read as the next record",
         "TXT " + c256 + std::string(44, 'c') + "\nWAV w\n",
         {{"TXT", c256}, {"ccc", std::string(41, 'c')}, {"WAV", "w"}}},
        {"a long rest of a line starts with blanks", "TXT " + c256 + "  KEY cmd\n", {{"TXT", c256}, {"KEY", "cmd"}}},
        {"CR LF ends a line as LF does", "BMP \"c:\\a b\\p.exe\"\r\nTXT n\r\n\r\n",
         {{"BMP", "\"c:\\a b\\p.exe\""}, {"TXT", "n"}}},
        {"a lone CR is part of the command", "TXT a\rb\n", {{"TXT", "a\rb"}}},
        {"the last line needs no line end", "TXT no end", {{"TXT", "no end"}}},
    };
    // Each case is parsed into a fresh table, so no case sees another's slots.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filled(parsed(c.text)), c.want);
    }

    // The same from a file, through the loader.
    TempDir dir;
    std::string path = dir.file("vezarazoz.cfg");
    // The loader reading the same records from a file must give the same twenty slots as parsing
    // the text.
    WriteBytes(path, Bytes(records));
    ViewerTable t;
    ASSERT_EQ(LoadViewerConfig(path.c_str(), t), 0);
    EXPECT_EQ(filled(t), twenty);
}

TEST(ViewerConfig, CommandIsChosenByExactKeyWithTXTAsFallback)
{
    struct Case {
        const char* name;
        const char* text;
        const char* key;
        const char* want;  // null: no viewer
    } cases[] = {
        {"own key", "TXT text\nBMP paint\n", "BMP", "paint"},
        {"lower-case keys never match", "bmp paint\nTXT text\n", "BMP", "text"},
        {"short key never matches", "BM paint\nTXT text\n", "BMP", "text"},
        {"the first of two equal keys wins", "WAV first\nWAV second\nTXT text\n", "WAV", "first"},
        {"unknown type goes to TXT", "BMP paint\nTXT text\n", "???", "text"},
        {"a key without command goes to TXT", "TXT text\nBMP\n", "BMP", "text"},
        {"the first TXT slot counts", "TXT one\nTXT two\n", "WAV", "one"},
        {"neither key nor TXT", "BMP paint\nWAV play\n", "HTM", nullptr},
        {"TXT without a command", "WAV play\nTXT", "HTM", nullptr},
        {"empty table", "", "TXT", nullptr},
        {"the key of a four-letter line", "JPEG x\n", "JPE", "G x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerTable t = parsed(c.text);
        // The result points into t, which is still alive here; null means no viewer, and EXPECT_EQ
        // prints what came back when it is not null.
        const char* got = find(t, c.key);
        if (c.want)
            EXPECT_STREQ(got, c.want);
        else
            EXPECT_EQ(got, nullptr) << got;
    }
    // Empty slots never answer a key of zero bytes, which a type without a key gives.
    ViewerTable t = parsed("WAV play\n");
    EXPECT_EQ(find(t, ""), nullptr);
}

TEST(ViewerConfig, EditorLineNamesTheEditorAndNoViewer)
{
    struct Case {
        const char* name;
        const char* text;
        const char* editor;  // "" for none
    } cases[] = {
        {"after the viewers", "BMP xdg-open\nTXT xdg-open\neditor gimp --new-instance\n", "gimp --new-instance"},
        {"any letter case, blanks around it", "EDITOR\t  my editor  \t\nTXT x\n", "my editor"},
        {"the first of two", "editor one\neditor two\n", "one"},
        {"a CR LF line", "editor kate\r\nTXT x\r\n", "kate"},
        {"no line", "BMP paint\nTXT text\n", ""},
        {"the word alone", "editor\n", ""},
        {"the word and blanks", "editor   \nTXT text\n", ""},
        {"a longer word", "editors gimp\n", ""},
        {"a shorter word", "edit gimp\n", ""},
        {"the word inside a command", "TXT editor gimp\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerTable t = parsed(c.text);
        // The editor's word matches in any letter case only when a blank and a command follow it,
        // and the blanks around the command are trimmed.
        EXPECT_EQ(FindEditorCommand(t), c.editor);
    }
    // Its record takes a slot that no type's key reaches: the viewers stay as they were.
    ViewerTable t = parsed("editor gimp\nBMP paint\nTXT text\n");
    // Both a key's own command and the TXT fallback still answer as they would without the editor
    // line.
    EXPECT_STREQ(find(t, "BMP"), "paint");
    EXPECT_STREQ(find(t, "???"), "text");
}
