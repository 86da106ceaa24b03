// Placeholder until the decoder lands: every operation reports a mapping failure.
#include "decode/decompressor.h"

CDecompressor::CDecompressor(VeskManager* o) : owner(o), convertBitmaps(false) {}

int CDecompressor::Extract(wxString, uint32_t, uint32_t, wxString, Filetype, const char*) { return DECODE_CANNOT_MAP; }
int CDecompressor::DecompressToFileLZO(wxString, uint32_t, uint32_t, wxString, Filetype, const char*) { return DECODE_CANNOT_MAP; }
int CDecompressor::DecompressToFileZLIB(wxString, uint32_t, uint32_t, wxString, Filetype, const char*) { return DECODE_CANNOT_MAP; }
uint32_t CDecompressor::getDataSectionOffset(const unsigned char*) { return 0; }
FILE* CDecompressor::fopenCI(wxString, const char*) { return nullptr; }
int CDecompressor::writeBitmap(const char*, unsigned short, unsigned short, const unsigned char*) { return DECODE_WRITE_FAILED; }
uint32_t CDecompressor::convert16to24(unsigned short) { return 0; }
