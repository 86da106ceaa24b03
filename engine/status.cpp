// SPDX-License-Identifier: GPL-2.0-or-later
// Texts of the engine's status codes.
#include "engine/status.h"

const char* CodeText(Code code)
{
    // Every enumerator has a case; a value outside them, such as one cast from an integer, falls
    // through to the text after the switch.
    switch (code) {
    // Empty, so Status::Text of an Ok status without detail is an empty string.
    case Code::Ok: return "";
    case Code::NoArchive: return "no archive is open";
    case Code::NoSuchRow: return "no such row";
    case Code::ArchiveMissing: return "the archive file cannot be opened";
    case Code::CannotMap: return "the archive file cannot be mapped";
    case Code::LzoInit: return "the LZO library failed to start";
    case Code::Damaged: return "the entry is damaged";
    case Code::BadPicture: return "the picture cannot be converted";
    case Code::OutsideArchive: return "the entry lies outside its archive file";
    case Code::ArchiveChanged: return "the archive changed while it was being read";
    case Code::WriteFailed: return "the output file cannot be written";
    case Code::ReplacesArchive: return "the output would replace the archive it is read from";
    // Same text as WriteFailed, so only the code or the detail tells a too-long path apart.
    case Code::PathTooLong: return "the output file cannot be written";
    case Code::CannotOpen: return "the archive cannot be opened";
    // Matches the `why` text that ReadArchiveLayout gives for a wrong signature.
    case Code::NotAnArchive: return "not a Vesk archive (wrong signature)";
    case Code::ArchiveDamaged: return "the archive is damaged (its section table or a directory lies outside the file)";
    case Code::BadName: return "the name cannot be an entry's name";
    case Code::OtherArchive: return "the entry's data lies in another archive file";
    // 4 GiB is the reach of the format's 32-bit positions.
    case Code::ArchiveTooLarge: return "the archive would be larger than the format's 4 GiB";
    case Code::ReadBackFailed: return "the written archive did not read back as it should";
    }
    return "extraction failed";
}
