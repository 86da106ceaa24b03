// SPDX-License-Identifier: GPL-2.0-or-later
// The text fields and JSON strings of vesk's listings.
#include "cli/textout.h"

#include <cstdint>

namespace {

const char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, const char* prefix, unsigned char c)
{
    out += prefix;
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Length of the well-formed UTF-8 sequence starting at p (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0 when p does not start one.
size_t utf8SequenceLength(const unsigned char* p)
{
    unsigned char c = p[0];
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(p[1]) || !cont(p[2]))
            return 0;
        if (c == 0xE0 && p[1] < 0xA0)
            return 0;
        if (c == 0xED && p[1] >= 0xA0)
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(p[1]) || !cont(p[2]) || !cont(p[3]))
            return 0;
        if (c == 0xF0 && p[1] < 0x90)
            return 0;
        if (c == 0xF4 && p[1] >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

void AppendTextField(std::string& out, const char* s)
{
    if (!s)
        return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p < 0x20 || *p == 0x7f)
            appendHexByte(out, "\\x", *p);
        else
            out += static_cast<char>(*p);
    }
}

void AppendJsonString(std::string& out, const char* s)
{
    out += '"';
    // The terminator stops every sequence check early, so reading p[1..3] stays inside the string.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : "");
    while (*p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++p;
        } else if (c < 0x20 || c == 0x7f) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: appendHexByte(out, "\\u00", c); break;
            }
            ++p;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++p;
        } else if (size_t n = utf8SequenceLength(p)) {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            appendHexByte(out, "\\u00", c);
            ++p;
        }
    }
    out += '"';
}

void AppendUnsigned(std::string& out, unsigned long long v)
{
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        out += buf[--n];
}
