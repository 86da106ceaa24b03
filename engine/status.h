// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_STATUS_H
#define VEZ_ENGINE_STATUS_H

#include <string>

// How one piece of engine work ended: a code, the system's errno where it gave one, and
// a short detail more precise than the code's own text. Front ends turn it into their
// own results and messages; the engine never reports failures any other way.
enum class Code {
    Ok,
    NoArchive,        // no archive is open
    NoSuchRow,        // the index is outside the table
    ArchiveMissing,   // the archive file that holds the entry cannot be opened
    CannotMap,        // ... or cannot be mapped
    LzoInit,          // the LZO library failed to start
    Damaged,          // the stream in the entry cannot be decoded
    BadPicture,       // a game bitmap's header asks for more than the entry holds
    OutsideArchive,   // the entry does not lie inside its archive file
    ArchiveChanged,   // the archive file was shortened while it was being read
    WriteFailed,      // the output cannot be created or written
    ReplacesArchive,  // the output would replace an archive file being read
    PathTooLong,      // the output path is longer than the platform allows
    CannotOpen,       // the archive asked for cannot be opened
    NotAnArchive,     // ... has neither signature word
    ArchiveDamaged,   // ... has a section table or directory outside the file
    BadName,          // a name an entry cannot have
    OtherArchive,     // the entry's data lies in another archive file
    ArchiveTooLarge,  // the result would pass the format's 32-bit positions
    ReadBackFailed,   // the written archive does not read back as it should
};

// The code's own short text, for messages and the log.
const char* CodeText(Code code);

struct Status {
    Code code = Code::Ok;
    int error = 0;        // errno, 0 when the system gave none
    std::string detail;   // "" when the code's text says it all

    Status() = default;
    Status(Code c, int err = 0, std::string what = std::string()) : code(c), error(err), detail(std::move(what)) {}

    bool Ok() const { return code == Code::Ok; }
    // The detail, or the code's own text when there is none.
    std::string Text() const { return detail.empty() ? CodeText(code) : detail; }
};

#endif
