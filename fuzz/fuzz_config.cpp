// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes as a viewer configuration file. The parser must read exactly what the scanf
// pattern it stands in for reads, so each input also goes through fscanf and the two
// tables are compared slot by slot; and the file path must agree with the buffer path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/viewerconfig.h"
#include "fuzz_util.h"

namespace {

// The table fscanf fills, reading the data as a text-mode read on Windows would see it.
void referenceTable(const uint8_t* data, size_t size, ViewerTable& table)
{
    ClearViewerTable(table);
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            continue;
        text.push_back(static_cast<char>(data[i]));
    }
    if (text.empty())
        return;
    FILE* f = fmemopen(&text[0], text.size(), "r");
    if (!f)
        std::abort();
    for (int i = 0; i < VIEWER_SLOTS; ++i) {
        if (std::feof(f))
            break;
        char key[VIEWER_KEY_LEN + 1] = {};
        char command[VIEWER_COMMAND_LEN + 1] = {};
        // The result is not examined, as the loop it stands in for does not.
        (void)std::fscanf(f, "%3s %256[^\n]", key, command);
        std::memcpy(table.slots[i].ext, key, VIEWER_KEY_LEN);
        std::memcpy(table.slots[i].command, command, sizeof command);
    }
    std::fclose(f);
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_config: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ViewerTable parsed;
    ParseViewerText(reinterpret_cast<const char*>(data), size, parsed);

    ViewerTable expected;
    referenceTable(data, size, expected);
    for (int i = 0; i < VIEWER_SLOTS; ++i) {
        check(std::memcmp(parsed.slots[i].ext, expected.slots[i].ext, VIEWER_KEY_LEN) == 0, "key differs from fscanf");
        check(std::memcmp(parsed.slots[i].command, expected.slots[i].command, VIEWER_COMMAND_LEN + 1) == 0,
              "command differs from fscanf");
        check(std::memchr(parsed.slots[i].command, '\0', VIEWER_COMMAND_LEN + 1) != nullptr, "command unterminated");
    }

    std::string path = FuzzDir() + "/vezarazoz.cfg";
    if (WriteInput(path, data, size)) {
        ViewerTable fromFile;
        check(LoadViewerConfig(path.c_str(), fromFile) == 0, "existing file not read");
        check(std::memcmp(&fromFile, &parsed, sizeof parsed) == 0, "file and buffer disagree");
    }

    // Every key a type can have, and the keys the data itself holds.
    const char keys[][VIEWER_KEY_LEN] = {{'B', 'M', 'P'}, {'W', 'A', 'V'}, {'?', '?', '?'}, {0, 0, 0}};
    for (const auto& key : keys) {
        const char* command = FindViewerCommand(parsed, key);
        check(!command || std::strlen(command) <= VIEWER_COMMAND_LEN, "command too long");
    }
    for (const ViewerSlot& slot : parsed.slots) {
        const char* command = FindViewerCommand(parsed, slot.ext);
        check(!command || command[0], "empty command chosen");
    }
    return 0;
}
