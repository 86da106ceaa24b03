// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_VIEWERCONFIG_H
#define VEZ_APP_VIEWERCONFIG_H

// The viewer table and its configuration file "vezarazoz.cfg". Built from the standard
// library alone, so the fuzzer compiles this file on its own.

#include <cstddef>
#include <string>

const int VIEWER_SLOTS = 20;
const int VIEWER_KEY_LEN = 3;
const int VIEWER_COMMAND_LEN = 256;

// One slot: a key of one to three characters (three without a terminator, shorter ones
// padded with zero bytes) and the rest of the key's line as the viewer command.
struct ViewerSlot {
    char ext[VIEWER_KEY_LEN];
    char command[VIEWER_COMMAND_LEN + 1];
};

struct ViewerTable {
    ViewerSlot slots[VIEWER_SLOTS];
};

// Every slot empty: no key, no command.
void ClearViewerTable(ViewerTable& table);

// Reads records into the table from slot 0 on, each as the scanf pattern
// "%3s %256[^\n]" would: blanks and line ends before the key are skipped, the key is at
// most three non-blank characters, blanks and line ends after it are skipped, and the
// command runs to the line end, at most 256 characters; whatever a record leaves is read
// by the next one. At most 20 records; the end of the data is tested before each one.
// A CR right before an LF counts as the line end, as a text-mode read on Windows sees it,
// so a file written there reads the same here.
void ParseViewerText(const char* data, size_t length, ViewerTable& table);

// Fills the table from the named file, first creating it with the default lines when it
// does not exist. 0 after reading; -1 when the file can neither be read nor created.
int LoadViewerConfig(const char* fileName, ViewerTable& table);

// The default lines, in order, each ending in a line feed; a null pointer ends the list.
const char* const* DefaultViewerLines();

// The command for a three-character key: the first slot with that key, or, when there is
// none or its command is empty, the first slot keyed "TXT". Null when neither gives one.
const char* FindViewerCommand(const ViewerTable& table, const char key[VIEWER_KEY_LEN]);

// The editor setting: a line "editor COMMAND" (the word in any letter case), naming the
// program that "Edit in external program" starts. The records read it as the key "edi"
// and the command "tor COMMAND", which no type's key matches, so the viewers are not
// disturbed. The COMMAND of the first such line, without the blanks around it; "" when
// there is none.
std::string FindEditorCommand(const ViewerTable& table);

#endif
