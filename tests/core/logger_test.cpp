// SPDX-License-Identifier: GPL-2.0-or-later
// The HTML log: its lines, escaping and closing.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/vskwriter.h"
#include "support/logger.h"
#include "testutil.h"

namespace {

// The exact text a fresh log starts with. Several tests compare whole file contents against it, so
// a change to the header the constructor writes must be made here too.
const std::string kHeader =
    "<html>\n<head>\n<title>RA3 Vesk Browser Log</title>\n</head>\n<body>\n";

TEST(Logger, TruncatesAnOldLogAndFlushesTheHeader)
{
    TempDir dir;
    std::string path = dir.file("log.html");
    // Writing old content first shows that the constructor truncates the file instead of appending
    // to it. The header is read back with no Write call, so the constructor must flush it itself.
    ASSERT_TRUE(WriteBytes(path, Bytes("old content that must go")));
    ZRLogger log(path.c_str());
    EXPECT_EQ(ReadText(path), kHeader);
}

TEST(Logger, EntriesInTheirForms)
{
    TempDir dir;
    std::string path = dir.file("log.html");
    {
        ZRLogger log(path.c_str());
        // Text streamed with operator<< is written as it is: it is not escaped and gets no line
        // break of its own. Write then appends its argument and one break and flushes, so both
        // pieces end up on the same line.
        log << "100% <b>&amp;</b>";
        EXPECT_EQ(log.Write("written"), 0);
        EXPECT_EQ(ReadText(path), kHeader + "100% <b>&amp;</b>written<br>\n");  // Write flushes

        log << "MapViewOfFile() failed! " << 5ul << "<br>\n";
        // Numbers streamed with operator<<, unlike strings, each end in a break: 5ul becomes
        // "5<br>\n" before the literal "<br>\n". The two extremes check that signed and unsigned
        // long values print in full.
        log << INT_MIN << static_cast<unsigned long>(UINT_MAX);
        EXPECT_EQ(log.WriteError("bad"), 0);
        std::string flushed = ReadText(path);
        EXPECT_NE(flushed.find("MapViewOfFile() failed! 5<br>\n<br>\n"), std::string::npos);
        EXPECT_NE(flushed.find("-2147483648<br>\n4294967295<br>\n"), std::string::npos);
        EXPECT_NE(flushed.find("<font color=\"red\"><b>ERROR</b>: bad</font><br>\n"), std::string::npos);

        EXPECT_EQ(log.WriteWarning("careful"), 0);
        EXPECT_EQ(log.WriteRaw("raw"), 0);
    }
    // The checks run after the block closes, because the closing body and html tags are written
    // only when the logger is destroyed. A warning carries the same ERROR label as an error, only
    // in orange.
    std::string all = ReadText(path);
    EXPECT_NE(all.find("<font color=\"orange\"><b>ERROR</b>: careful</font><br>\nraw</body>\n</html>\n"),
              std::string::npos)
        << all;
}

TEST(Logger, WithoutAStreamEverythingIsInert)
{
    TempDir dir;
    // A directory cannot be opened as a file, so the logger never gets a stream. Each write then
    // returns -1, and operator<< still returns the same object so chains keep working.
    ZRLogger log(dir.path().c_str());  // a folder cannot be opened as the log
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.Write("x"), -1);
    EXPECT_EQ(log.WriteError("x"), -1);
    EXPECT_EQ(log.WriteWarning("x"), -1);
    EXPECT_EQ(log.WriteRaw("x"), -1);
    EXPECT_EQ(log.Flush(), -1);
    EXPECT_EQ(&(log << "x" << 1 << 2ul), &log);
}

TEST(Logger, GetLoggerIsNeverNull)
{
    ZRLogger* saved = logger;
    // With the global cleared, GetLogger must still hand back an object whose writes fail with -1.
    // The global is put back afterwards so later tests keep their log.
    logger = nullptr;
    ASSERT_NE(GetLogger(), nullptr);
    EXPECT_EQ(GetLogger()->Write("nowhere"), -1);
    logger = saved;
}

TEST(Logger, HtmlEscapeCoversMarkupCharacters)
{
    // The single quote is left as it is. A null pointer gives an empty string, not a crash.
    EXPECT_EQ(HtmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c'");
    EXPECT_EQ(HtmlEscape(nullptr), "");
}

} // namespace
