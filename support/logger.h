// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_SUPPORT_LOGGER_H
#define VEZ_SUPPORT_LOGGER_H

#include <cstdio>
#include <string>

// The process-wide HTML diagnostic log. Text is written byte for byte and never used
// as a format; callers that insert text from an archive or the file system escape it
// first (HtmlEscape) so that a crafted archive cannot put markup into the page.
class ZRLogger {
public:
    explicit ZRLogger(const char* fileName);
    ~ZRLogger();

    int Write(const char* text);
    int WriteError(const char* text);
    int WriteWarning(const char* text);
    int WriteRaw(const char* text);
    int Flush();

    ZRLogger& operator<<(const char* text);
    ZRLogger& operator<<(const std::string& text) { return *this << text.c_str(); }
    ZRLogger& operator<<(int value);
    ZRLogger& operator<<(unsigned long value);

    bool IsOpen() const { return stream != nullptr; }

private:
    FILE* openLog(const char* fileName);
    int closeLog(FILE* s);

    FILE* stream;
};

// The global log, null until a front end creates it at start-up.
extern ZRLogger* logger;

// Never null: before a front end has created the log (or in a tool that keeps none)
// an inert logger that writes nothing answers instead.
ZRLogger* GetLogger();

// &, <, > and " replaced by their entities.
std::string HtmlEscape(const char* text);

#endif
