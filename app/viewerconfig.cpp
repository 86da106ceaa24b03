// SPDX-License-Identifier: GPL-2.0-or-later
// The viewer table: reading "vezarazoz.cfg", choosing a viewer command by key, and the
// editor setting.
#include "app/viewerconfig.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

#ifdef _WIN32
const char* const kDefaultLines[] = {
    "BMP \"c:\\Program Files\\Accessories\\Mspaint.exe\"\n",
    "WAV \"C:\\Program Files\\Windows Media Player\\wmplayer.exe\"\n",
    "HTM \"c:\\Program Files\\Internet Explorer\\iexplore.exe\"\n",
    "TXT \"c:\\windows\\notepad.exe\"\n",
    nullptr,
};
#else
// The desktop's own opener picks the program the user has chosen for each kind of file.
const char* const kDefaultLines[] = {
    "BMP xdg-open\n",
    "WAV xdg-open\n",
    "HTM xdg-open\n",
    "TXT xdg-open\n",
    nullptr,
};
#endif

const char kFallbackKey[VIEWER_KEY_LEN] = {'T', 'X', 'T'};

// White space as scanf sees it in the C locale, whatever locale the toolkit has set.
bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A character source with stdio's rules: one character of push-back, and an end flag
// that only a read reaching the end sets. A CR LF pair reads as one LF.
template <typename Raw>
class Source {
public:
    explicit Source(Raw raw) : raw(raw) {}

    int get()
    {
        if (pushed != EOF) {
            int c = pushed;
            pushed = EOF;
            return c;
        }
        int c = next();
        if (c == '\r') {
            int after = next();
            if (after == '\n')
                return '\n';
            held = after;
        }
        return c;
    }

    void unget(int c) { pushed = c; }
    bool atEnd() const { return ended && pushed == EOF && held == EOF; }

private:
    int next()
    {
        if (held != EOF) {
            int c = held;
            held = EOF;
            return c;
        }
        if (ended)
            return EOF;
        int c = raw();
        if (c == EOF)
            ended = true;
        return c;
    }

    Raw raw;
    int pushed = EOF;  // given back by the parser
    int held = EOF;    // read ahead after a CR
    bool ended = false;
};

// One record of "%3s %256[^\n]". A read that finds no key fills nothing; one that stops
// after the key leaves the command empty.
template <typename Raw>
void readRecord(Source<Raw>& in, ViewerSlot& slot)
{
    int c;
    do
        c = in.get();
    while (c != EOF && isBlank(c));
    if (c == EOF)
        return;
    int n = 0;
    slot.ext[n++] = static_cast<char>(c);
    while (n < VIEWER_KEY_LEN) {
        c = in.get();
        if (c == EOF)
            break;
        if (isBlank(c)) {
            in.unget(c);
            break;
        }
        slot.ext[n++] = static_cast<char>(c);
    }

    do
        c = in.get();
    while (c != EOF && isBlank(c));
    if (c == EOF)
        return;
    // Never a line end here: the blanks just skipped include them.
    n = 0;
    slot.command[n++] = static_cast<char>(c);
    while (n < VIEWER_COMMAND_LEN) {
        c = in.get();
        if (c == EOF)
            break;
        if (c == '\n') {
            in.unget(c);
            break;
        }
        slot.command[n++] = static_cast<char>(c);
    }
    slot.command[n] = '\0';
}

template <typename Raw>
void parse(Raw raw, ViewerTable& table)
{
    ClearViewerTable(table);
    Source<Raw> in(raw);
    for (int i = 0; i < VIEWER_SLOTS; ++i) {
        if (in.atEnd())
            break;
        readRecord(in, table.slots[i]);
    }
}

struct BufferReader {
    const unsigned char* p;
    const unsigned char* end;
    int operator()() { return p < end ? *p++ : EOF; }
};

struct FileReader {
    FILE* f;
    int operator()() { return std::fgetc(f); }
};

} // namespace

void ClearViewerTable(ViewerTable& table)
{
    std::memset(&table, 0, sizeof table);
}

void ParseViewerText(const char* data, size_t length, ViewerTable& table)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    parse(BufferReader{p, p ? p + length : p}, table);
}

const char* const* DefaultViewerLines()
{
    return kDefaultLines;
}

int LoadViewerConfig(const char* fileName, ViewerTable& table)
{
    ClearViewerTable(table);
    FILE* f = std::fopen(fileName, "r");
    if (!f) {
        // Created only when absent: a file that exists but cannot be read is the user's
        // and is not replaced by the defaults.
        FILE* out = std::fopen(fileName, "wx");
        if (!out)
            return -1;
        for (const char* const* line = kDefaultLines; *line; ++line)
            std::fputs(*line, out);
        std::fclose(out);
        f = std::fopen(fileName, "r");
        if (!f)
            return -1;
    }
    parse(FileReader{f}, table);
    std::fclose(f);
    return 0;
}

const char* FindViewerCommand(const ViewerTable& table, const char key[VIEWER_KEY_LEN])
{
    const char* command = nullptr;
    for (const ViewerSlot& slot : table.slots) {
        if (std::memcmp(slot.ext, key, VIEWER_KEY_LEN) == 0) {
            command = slot.command;
            break;
        }
    }
    if (!command || !command[0]) {
        command = nullptr;
        for (const ViewerSlot& slot : table.slots) {
            if (std::memcmp(slot.ext, kFallbackKey, VIEWER_KEY_LEN) == 0) {
                command = slot.command;
                break;
            }
        }
    }
    return command && command[0] ? command : nullptr;
}

std::string FindEditorCommand(const ViewerTable& table)
{
    const char kWord[] = "editor";
    for (const ViewerSlot& slot : table.slots) {
        bool word = true;
        for (int i = 0; i < VIEWER_KEY_LEN; ++i)
            word = word && std::tolower(static_cast<unsigned char>(slot.ext[i])) == kWord[i];
        const char* rest = slot.command;
        for (int i = VIEWER_KEY_LEN; word && kWord[i]; ++i, ++rest)
            word = std::tolower(static_cast<unsigned char>(*rest)) == kWord[i];
        // "editors ..." or "editorial" is some other word.
        if (!word || (*rest != ' ' && *rest != '\t'))
            continue;
        std::string command(rest);
        // Blanks around it would end up in the program's name or its last argument.
        size_t first = command.find_first_not_of(" \t");
        if (first == std::string::npos)
            return std::string();
        return command.substr(first, command.find_last_not_of(" \t") + 1 - first);
    }
    return std::string();
}
