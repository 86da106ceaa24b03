// SPDX-License-Identifier: GPL-2.0-or-later
// The HTML log of what a run did.
#include "support/logger.h"

ZRLogger* logger = nullptr;

namespace {
const char kHeader[] = "<html>\n<head>\n<title>RA3 Vesk Browser Log</title>\n</head>\n";
const char kBodyStart[] = "<body>\n";
const char kFooter[] = "</body>\n</html>\n";
const char kLineEnd[] = "<br>\n";
} // namespace

// The stream is opened in the initializer before the header is written; with a null name it stays
// null, and every write below then returns -1 and writes nothing.
ZRLogger::ZRLogger(const char* fileName)
    : stream(openLog(fileName))
{
    WriteRaw(kHeader);
    WriteRaw(kBodyStart);
    Flush();
}

// The footer closes the page opened by the constructor; with no stream both steps do nothing.
ZRLogger::~ZRLogger()
{
    WriteRaw(kFooter);
    closeLog(stream);
}

FILE* ZRLogger::openLog(const char* fileName)
{
    if (!fileName)
        return nullptr;
    // Mode "w" empties any log already at this path.
    return std::fopen(fileName, "w");
}

int ZRLogger::closeLog(FILE* s)
{
    if (!s)
        return -1;
    std::fclose(s);
    return 0;
}

int ZRLogger::WriteRaw(const char* text)
{
    if (!stream)
        return -1;
    if (text)
        std::fputs(text, stream);
    return 0;
}

int ZRLogger::Flush()
{
    if (!stream)
        return -1;
    std::fflush(stream);
    return 0;
}

int ZRLogger::Write(const char* text)
{
    if (!stream)
        return -1;
    // One piece per line: stdio writes each piece whole, so lines logged from the
    // gallery's workers and the window at once never interleave.
    std::string line = text ? text : "";
    line += kLineEnd;
    WriteRaw(line.c_str());
    Flush();
    return 0;
}

int ZRLogger::WriteError(const char* text)
{
    if (!stream)
        return -1;
    std::string line = "<font color=\"red\"><b>ERROR</b>: ";
    line += text ? text : "";
    line += "</font><br>\n";
    WriteRaw(line.c_str());
    Flush();
    return 0;
}

int ZRLogger::WriteWarning(const char* text)
{
    if (!stream)
        return -1;
    std::string line = "<font color=\"orange\"><b>ERROR</b>: ";
    line += text ? text : "";
    line += "</font><br>\n";
    WriteRaw(line.c_str());
    return 0;
}

// No line end is added, so text chains onto the current line until a number is inserted, which
// goes through Write and ends the line.
ZRLogger& ZRLogger::operator<<(const char* text)
{
    WriteRaw(text);
    return *this;
}

ZRLogger& ZRLogger::operator<<(int value)
{
    // Sixteen bytes hold any 32-bit int: "-2147483648" is eleven characters plus the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    Write(buf);
    return *this;
}

ZRLogger& ZRLogger::operator<<(unsigned long value)
{
    // Sizes in this program are 32-bit counts; the entry shows the low 32 bits.
    char buf[16];
    // For example, 4294967301 (2^32 + 5) is logged as 5.
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(value));
    Write(buf);
    return *this;
}

ZRLogger* GetLogger()
{
    if (logger)
        return logger;
    // A logger with no file: every write returns -1, and its destructor at exit has nothing to
    // close.
    static ZRLogger inert(nullptr);
    return &inert;
}

std::string HtmlEscape(const char* text)
{
    std::string out;
    if (!text)
        return out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Every other character, the single quote included, is copied unchanged.
        default: out += *p;
        }
    }
    return out;
}
