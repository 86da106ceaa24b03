// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_SUPPORT_MEMMAPPER_H
#define VEZ_SUPPORT_MEMMAPPER_H

// Read-only mapping of whole files. The decoder maps an archive once per run and reaches
// every entry by adding offsets to the view.
//
// The log lines keep the names of the Windows calls that the log's readers know; here
// they stand for: "CreateFileMapping" the size check and the mapping's own descriptor,
// "MapViewOfFile" mmap, "UnmapViewOfFile" munmap, "CloseHandle" closing that descriptor.
// The numbers in those lines are errno values.

#include <cstdint>
#include <string>

#include <wx/string.h>

struct ZRFILE {
    int fileHandle;     // the open file; -1 when the open failed
    int mappingHandle;  // the mapping's own descriptor; 0 while there is none
};

// Opens a file for reading. Where the file system tells letter case apart, a file whose
// name differs from the requested one only in ASCII letter case, in any path component,
// is found as well. mappingHandle is 0.
ZRFILE openCI(wxString name);
// The same for a name given as bytes (UTF-8 or whatever the file system holds).
ZRFILE openCI(const char* name);

// Opens the archive file at `name` for reading: exactly that name when `exactName`, else
// as openCI does. A folder or any other file that is not a regular file fails as a missing
// file does, since it holds no entries.
ZRFILE openArchiveFile(const char* name, bool exactName);

// Size of the open file in bytes: the low 32 bits.
uint32_t getFilesize(ZRFILE file);

// Maps the whole file read-only; null on failure, with a log line. The second argument is
// never written. Files of length 0 and of 4 GiB or more cannot be mapped. With
// `failureLine`, the log line of a failure is put there instead, for a caller that logs
// it where it belongs among its own lines.
void* memmap(ZRFILE& file, unsigned* unused, std::string* failureLine = nullptr);

// Releases a view of `length` bytes and the mapping's descriptor; always 0, failures are
// logged.
int unmemmap(void* view, unsigned length, ZRFILE file);

// Asks for `length` bytes of a view from `offset` on to be mapped in at once, before
// they are read from start to end: one call instead of a page fault for every few pages.
// Only a hint; nothing happens where the system cannot do it.
void memprefault(const void* view, uint64_t offset, uint64_t length);

// Lets go of the pages of a view that hold the `length` bytes from `offset`, once they
// have been read: a run through a whole archive then holds only the entries in
// progress, not every page it has passed. The file's data stays in the system's cache;
// reading the range again faults it back in. Only a hint.
void memrelease(const void* view, uint64_t offset, uint64_t length);

// Closes the file: 0, or -1 when the platform reports a failure.
int zrclose(ZRFILE file);

#endif
