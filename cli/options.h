// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CLI_OPTIONS_H
#define VEZ_CLI_OPTIONS_H

// What vesk's command line asks for, and the help that describes it.

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

namespace vesk {

struct Options {
    std::string command;
    std::string archive;
    std::vector<std::string> patterns;
    std::vector<int> types;
    bool haveOutDir = false;
    std::string outDir;
    bool json = false;
    bool noDecompress = false;
    bool noConvert = false;
    bool png = false;          // game bitmaps as PNG instead of BMP
    bool fullRange = false;    // colour channels stretched to the full 8 bits
    bool ignoreCase = false;   // patterns match names in any letter case
    bool quiet = false;
    bool verbose = false;
    std::string logFile;
    unsigned jobs = 0;   // 0: one per core

    // mount and umount.
    std::string mountDir;
    bool foreground = false;
    uint64_t cacheSize = 256ull << 20;   // bytes of decoded entries kept

    // The commands that write archives.
    std::vector<std::string> items;   // add, create: files; update: the folder; delete: patterns; rename: old, new
    bool haveOutPath = false;
    std::string outPath;     // -o: the result goes there, the archive stays as it is
    std::string entryName;   // add --as
    std::string method;      // --method: "" when not given
    bool raw = false;        // no picture conversion; mount: the stored bytes
    bool dryRun = false;
    bool noBackup = false;
    bool addMissing = false; // update --add
};

// Whether `command` writes archives.
bool IsWriteCommand(const std::string& command);

// The help, on standard output.
void PrintHelp();
// The hint that follows a usage error, on standard error.
void PrintTryHelp();

// Parses the arguments after the command word (o.command). Result: 0 parsed, -1 help
// asked for, VESK_EXIT_USAGE on a usage error (already reported).
int ParseCommand(int argc, char** argv, Options& o);

// Arguments are bytes; text that came from them turns back into the same bytes.
std::string ToBytes(const wxString& s);

} // namespace vesk

#endif
