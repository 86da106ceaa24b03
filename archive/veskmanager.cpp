// SPDX-License-Identifier: GPL-2.0-or-later
// The archive manager: opening an archive and reading its sections and directories into the file table.
#include "archive/veskmanager.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <new>
#include <utility>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "format/directoryreader.h"
#include "decode/decompressor.h"
#include "support/consolelines.h"
#include "support/logger.h"
#include "support/memmapper.h"

namespace {

// Names in sections are 32 zero-padded bytes, not necessarily terminated.
void copyName(char (&dst)[32], const char* src)
{
    // Zeroing all 32 bytes first leaves a shorter name zero-padded; strnlen stops the copy at 32
    // bytes, so a name of 32 characters or more fills the field with no terminator, and a null
    // source leaves it all zeros.
    std::memset(dst, 0, sizeof dst);
    if (src)
        std::memcpy(dst, src, strnlen(src, sizeof dst));
}

// Names in rows are cut to 15 characters; a name compared with them is cut alike.
std::string rowName(const std::string& name)
{
    // Keeps one character less than the row's name field holds, the same cut setupFileList makes
    // when it copies 15 bytes of a section name, so a cut name can be compared with a row's.
    return name.substr(0, sizeof(FileList::veskname) - 1);
}

// Lengths must match before any byte is compared. Example: "CORE.VSK" matches "core.vsk", while
// "core.vs" fails on length alone.
bool equalIgnoringAsciiCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

// Only this constructor gives a decoder, bound to the manager's table, and turns on decompression
// and bitmap conversion; managers made with ReaderOnly have neither.
VeskManager::VeskManager(VeskFrontEnd* owner) : VeskManager(owner, ReaderOnly())
{
    decompressor = new CDecompressor(this);
    decompressor->table = &table;
    EnableOption(OPT_CONVERT_BITMAPS);
    EnableOption(OPT_DECOMPRESS);
}

VeskManager::VeskManager(VeskFrontEnd* owner, ReaderOnly)
    : frame(owner),
      fileCount(0),
      sectionCount(0),
      options(0),
      decompressor(nullptr),
      veskList(nullptr),
      fileTable(nullptr),
      sections(nullptr),
      file(nullptr)
{
    veskList = new VeskListEntry*[VESK_LIST_SLOTS]();
    extractToPath = "";
    std::memset(workingDir, 0, sizeof workingDir);
}

VeskManager::~VeskManager()
{
    deleteArray();
    deleteSectionList();
    for (int i = 0; i < VESK_LIST_SLOTS; ++i)
        delete veskList[i];
    delete[] veskList;
    delete decompressor;
    closeArchive();
}

void VeskManager::closeArchive()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

int VeskManager::OpenCoreVesk(const char* fullPath, const char* fileName)
{
    // A failure leaves only `fresh` to be destroyed with whatever it read.
    VeskManager fresh(frame, ReaderOnly());
    // The archive list lives on from one open to the next, failed ones included: a name
    // seen before is "already in vesk", and a sixth one finds no room.
    for (int i = 0; i < VESK_LIST_SLOTS; ++i)
        if (veskList[i])
            fresh.veskList[i] = new VeskListEntry(*veskList[i]);
    int result = fresh.readArchive(fullPath, fileName);
    openStatus = fresh.openStatus;
    // The list is taken back whatever the result, so names added by a failed open stay; `fresh`
    // now holds the old list and frees it when it goes out of scope.
    std::swap(veskList, fresh.veskList);
    if (result != OPEN_OK)
        return result;
    // The callback runs only on success, before any pointer of the current table changes.
    if (beforeTableReplaced)
        beforeTableReplaced();
    // The archive open until now goes with `fresh`.
    swapArchive(fresh);
    return OPEN_OK;
}

void VeskManager::swapArchive(VeskManager& other)
{
    // Pending rows are not swapped, so the archive's own rows are put back first; otherwise
    // savedTable would keep pointing into rows that `other` then frees. Options, the decoder, the
    // archive list, the output folder and the picture settings stay with this manager.
    ClearPendingRows();
    std::swap(fileCount, other.fileCount);
    std::swap(sectionCount, other.sectionCount);
    std::swap(workingDir, other.workingDir);
    std::swap(fileTable, other.fileTable);
    std::swap(sections, other.sections);
    std::swap(file, other.file);
    std::swap(guard, other.guard);
    std::swap(openedPath, other.openedPath);
    std::swap(archiveSize, other.archiveSize);
    std::swap(rowStore, other.rowStore);
    std::swap(openedRowName, other.openedRowName);
    std::swap(openedFileName, other.openedFileName);
}

int VeskManager::readArchive(const char* fullPath, const char* fileName)
{
    // Everything from a previous read is released and reset first, so every failure below leaves
    // no file open and sets openStatus.
    closeArchive();
    if (fileTable)
        deleteArray();
    guard.Clear();
    openStatus = Status();
    openedPath.clear();
    // Rows whose directory names no archive carry fileName cut as rows cut it; a null name gives
    // "".
    openedRowName = rowName(fileName ? fileName : "");
    std::memset(workingDir, 0, sizeof workingDir);

    computePath(workingDir, WORKING_DIR_LEN, fileName, fullPath);
    // The name passed may not end the path (or may be cut or re-cased by the caller); the
    // folder always comes from the opened file itself.
    takeWorkingDirFrom(fullPath);
    *GetLogger() << "workingDir =  " << HtmlEscape(workingDir) << "<br>\n";

    // errno is cleared so the status records the error of this fopen; a null path fails with errno
    // 0.
    errno = 0;
    file = fullPath ? std::fopen(fullPath, "rb") : nullptr;
    if (!file) {
        openStatus = Status(Code::CannotOpen, errno);
        return OPEN_CANNOT_OPEN;
    }

    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder opens as a stream on this platform, but is no archive.
        openStatus = S_ISDIR(st.st_mode) ? Status(Code::CannotOpen, EISDIR, "it is a folder")
                                         : Status(Code::CannotOpen, 0, "not a regular file");
        closeArchive();
        return OPEN_CANNOT_OPEN;
    }
    archiveSize = static_cast<uint64_t>(st.st_size);

    if (!isValidVesk()) {
        openStatus = Status(Code::NotAnArchive);
        closeArchive();
        return OPEN_BAD_SIGNATURE;
    }
    if (setupVeskSections(fileName) != 0) {
        // A half-read section list is of no use to anyone.
        deleteSectionList();
        sectionCount = 0;
        closeArchive();
        openStatus = Status(Code::ArchiveDamaged);
        return OPEN_DAMAGED;
    }
    // The sum of every directory's count, which setupVeskSections has already checked against the
    // file's size.
    fileCount = getNumberOfFiles();
    if (setupFileList() != 0) {
        deleteArray();
        closeArchive();
        openStatus = Status(Code::ArchiveDamaged);
        return OPEN_DAMAGED;
    }
    guardArchiveFiles();
    return OPEN_OK;
}

void VeskManager::takeWorkingDirFrom(const char* fullPath)
{
    if (!fullPath || !*fullPath)
        return;
    // computePath has left in workingDir the path without the name passed, which is the
    // folder when that name is the path's last part; for a name cut, re-cased or not
    // ending the path, the folder is what precedes the path's last separator.
    std::string path(fullPath);
    // Example: for "/g/Core.vsk" opened as "core.vsk", computePath left "/g/", which ends in '/',
    // starts the path and has no '/' after it, so cut is 3. Opened as "core", the tail ".vsk" does
    // not match, workingDir stays empty, and the last separator gives the same cut.
    size_t cut = std::strlen(workingDir);
    if (cut == 0 || workingDir[cut - 1] != '/' || path.compare(0, cut, workingDir) != 0 ||
        path.find('/', cut) != std::string::npos) {
        size_t slash = path.rfind('/');
        cut = slash == std::string::npos ? 0 : slash + 1;
    }
    // A path with no separator names a file in the current folder, which realpath makes absolute;
    // when realpath fails, the folder is kept as written.
    std::string folder = cut == 0 ? "." : path.substr(0, cut);
    std::string name = path.substr(cut);
    char real[PATH_MAX];
    if (::realpath(folder.c_str(), real))
        folder = real;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    if (folder.size() >= sizeof workingDir)
        return;   // no folder that long can be opened; rows of other archive files stay missing
    std::memcpy(workingDir, folder.c_str(), folder.size() + 1);
    openedFileName = name;
    openedPath = folder + name;
}

bool VeskManager::StandsForOpenedArchive(const char* veskname) const
{
    // Example: with "/g/Core.vsk" opened as "CORE", a row naming "CORE" matches the row name, and
    // a row naming "core.VSK" matches the file's name ignoring case.
    if (openedPath.empty() || !veskname)
        return false;
    // Rows whose directory names no archive carry the name the caller passed; a directory
    // may also name the opened file itself, in any letter case.
    return openedRowName == veskname || equalIgnoringAsciiCase(rowName(openedFileName), veskname);
}

std::string VeskManager::ArchivePathFor(const char* veskname, const char* dir) const
{
    if (StandsForOpenedArchive(veskname))
        return openedPath;
    // The name is appended directly, so `dir` must end in a separator; workingDir does whenever
    // takeWorkingDirFrom filled it.
    return std::string(dir ? dir : workingDir) + (veskname ? veskname : "");
}

ArchiveFile VeskManager::ManagerTable::FileOf(const TableRow& row) const
{
    // A row reads from scratch only if its address lies inside pendingStore and its flag is set;
    // its offset there indexes the scratch flags. Every other row reads from the archive its name
    // stands for.
    if (m.savedTable && !m.pendingStore.empty()) {
        const FileList* first = m.pendingStore.data();
        const TableRow* at = &row;
        if (at >= first && at < first + m.pendingStore.size() && m.pendingInScratch[size_t(static_cast<const FileList*>(at) - first)])
            return {m.pendingScratch, true};
    }
    return {m.ArchivePathFor(row.veskname), m.StandsForOpenedArchive(row.veskname)};
}

void VeskManager::guardArchiveFiles()
{
    // The guard is rebuilt on each open: the open handle, the opened path, then every other
    // archive file a directory names.
    guard.Clear();
    if (file)
        guard.AddOpenFile(fileno(file));
    guard.AddPath(openedPath.c_str());
    // Rows of one directory share their archive name, so the sections list every archive
    // file the table reads from.
    for (int i = 0; i < sectionCount; ++i) {
        if (sections[i]->tag != SECTION_TAG_DDIR)
            continue;
        std::string name = rowName(std::string(sections[i]->name, strnlen(sections[i]->name, sizeof sections[i]->name)));
        if (StandsForOpenedArchive(name.c_str()))
            continue;
        // An archive file that cannot be found in the working folder is not registered; one that
        // is found is opened only long enough to register its handle.
        ZRFILE other = openCI((std::string(workingDir) + name).c_str());
        if (other.fileHandle != -1) {
            guard.AddOpenFile(other.fileHandle);
            zrclose(other);
        }
    }
}

const char* VeskManager::computePath(char* dst, int len, const char* fileName, const char* fullPath)
{
    *GetLogger() << "Computing path! filename =  " << HtmlEscape(fileName) << " and fullpath = "
                 << HtmlEscape(fullPath) << "<br>\n";
    // Nothing is written to dst when a name is null or empty, longer than the path, or differs
    // from the path's end ignoring case; "" is then returned. Example: "/a/b/Core.VSK" with
    // "core.vsk" writes "/a/b/".
    if (!fileName || !fullPath || !*fileName)
        return "";
    size_t fullLen = std::strlen(fullPath);
    size_t nameLen = std::strlen(fileName);
    if (nameLen > fullLen)
        return "";
    const char* tail = fullPath + (fullLen - nameLen);
    for (size_t i = 0; i < nameLen; ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) !=
            std::tolower(static_cast<unsigned char>(fileName[i])))
            return "";
    }
    std::string folder(fullPath, fullLen - nameLen);
    *GetLogger() << "newstring = " << HtmlEscape(folder.c_str()) << "<br>\n";
    if (len <= 0)
        return dst;
    size_t n = std::min(folder.size(), static_cast<size_t>(len - 1));
    std::memcpy(dst, folder.data(), n);
    dst[n] = '\0';
    return dst;
}

bool VeskManager::isValidVesk()
{
    if (!file)
        return false;
    long pos = std::ftell(file);
    unsigned char head[8];
    bool ok = false;
    // A file is accepted when its first four bytes are "RA3!" or the next four are "Vesk"; a file
    // shorter than 8 bytes is rejected.
    if (std::fseek(file, 0, SEEK_SET) == 0 && std::fread(head, 1, 8, file) == 8)
        ok = std::memcmp(head, "RA3!", 4) == 0 || std::memcmp(head + 4, "Vesk", 4) == 0;
    std::fseek(file, pos < 0 ? 0 : pos, SEEK_SET);
    return ok;
}

int VeskManager::setupVeskSections(const char* fileName)
{
    ArchiveReader in(file, archiveSize);
    uint32_t tableOffset = 0;
    uint32_t rawCount = 0;
    // The table's offset sits at a fixed position; the table starts with its record count, and the
    // records follow 4 bytes later.
    if (!in.readU32(SECTION_TABLE_OFFSET_POS, tableOffset) || !in.readU32(tableOffset, rawCount))
        return -1;
    // A count with the high bit set becomes negative and leaves the archive with no sections,
    // rather than failing.
    int32_t count = static_cast<int32_t>(rawCount);
    // Every record must lie inside the file before anything is allocated for it.
    if (count > 0 && !in.fits(uint64_t(tableOffset) + 4, uint64_t(count) * SECTION_RECORD_SIZE))
        return -1;

    deleteSectionList();
    sectionCount = count;
    if (sectionCount <= 0)
        return 0;
    // Value-initialised, so when a read below fails part-way, the slots not yet reached are null
    // and readArchive's deleteSectionList frees only the records made.
    sections = new VeskSection*[sectionCount]();

    std::vector<unsigned char> table;
    if (!in.readBlock(uint64_t(tableOffset) + 4, size_t(sectionCount) * SECTION_RECORD_SIZE, table))
        return -1;
    for (int i = 0; i < sectionCount; ++i) {
        const unsigned char* rec = table.data() + size_t(i) * SECTION_RECORD_SIZE;
        VeskSection* s = new VeskSection();
        sections[i] = s;
        s->recordPos = tableOffset + 4 + SECTION_RECORD_SIZE * uint32_t(i);
        s->tag = LoadU32(rec + SECTION_TAG_POS);
        s->version = LoadU32(rec + SECTION_VERSION_POS);
        s->headerOffset = LoadU32(rec + SECTION_HEADER_OFFSET_POS);
        s->bodyOffset = LoadU32(rec + SECTION_BODY_OFFSET_POS);

        if (s->tag == SECTION_TAG_DDIR) {
            unsigned char header[DDIR_HEADER_SIZE];
            if (!in.readInto(s->headerOffset, header, sizeof header))
                return -1;
            std::memcpy(s->name, header + DDIR_NAME_POS, sizeof s->name);
            // A directory with no name of its own takes the name passed to the open, and its rows
            // then carry that name.
            if (s->name[0] == '\0')
                copyName(s->name, fileName);
            s->fileCount = LoadU32(header + DDIR_COUNT_POS);
            // Only this version stores a disc number, placed after the header and fileCount 4-byte
            // values; other versions leave cdNum 0.
            if (s->version == DDIR_VERSION_WITH_DISC) {
                uint64_t discPos = uint64_t(s->headerOffset) + DDIR_HEADER_SIZE + uint64_t(s->fileCount) * 4;
                if (!in.readU32(discPos, s->cdNum))
                    return -1;
            }
            // Each entry takes at least 16 bytes, so a count the file cannot hold is a damaged archive.
            if (!in.fits(s->bodyOffset, uint64_t(s->fileCount) * DIR_ENTRY_MIN_SIZE))
                return -1;
        } else if (s->tag == SECTION_TAG_DATA) {
            // A data section takes the name passed to the open and enters the archive list with
            // its body offset, which setupFileList later gives to each row of a directory of the
            // same name.
            copyName(s->name, fileName);
            char name[33];
            std::memcpy(name, s->name, 32);
            name[32] = '\0';
            if (isVeskInList(name))
                ConsoleLine("%s already in vesk!\n", name);
            else
                addVeskToList(name, 0, s->bodyOffset);
            s->fileCount = 0;
        } else {
            s->fileCount = 0;
        }
    }
    // Directories that overlap could otherwise multiply the rows beyond what the file holds.
    uint64_t total = 0;
    for (int i = 0; i < sectionCount; ++i)
        total += sections[i]->fileCount;
    if (total * DIR_ENTRY_MIN_SIZE > archiveSize)
        return -1;
    return 0;
}

int VeskManager::getNumberOfFiles()
{
    if (sectionCount <= 0 || !sections)
        return 0;
    uint64_t total = 0;
    for (int i = 0; i < sectionCount; ++i)
        total += sections[i]->fileCount;
    return static_cast<int>(total);
}

int VeskManager::setupFileList()
{
    deleteArray();
    if (fileCount < 0)
        return -1;
    try {
        // Rows are allocated in one block, and the pointer table gets one null slot past the last
        // row; a failed allocation makes readArchive report a damaged archive.
        rowStore.assign(size_t(fileCount), FileList());
        fileTable = new FileList*[size_t(fileCount) + 1]();
    } catch (const std::bad_alloc&) {
        rowStore.clear();
        return -1;
    }
    int row = 0;
    ArchiveReader in(file, archiveSize);
    for (int s = 0; s < sectionCount; ++s) {
        const VeskSection* sec = sections[s];
        if (sec->tag != SECTION_TAG_DDIR)
            continue;
        char veskname[16];
        // The row name keeps the section name's first 15 bytes, the cut rowName applies, while the
        // archive list is searched with all 32.
        std::memcpy(veskname, sec->name, 15);
        veskname[15] = '\0';
        char sectionName[33];
        std::memcpy(sectionName, sec->name, 32);
        sectionName[32] = '\0';
        uint32_t dataOffset = getDataOffsetFromVesk(sectionName);

        EntryCursor cursor(in, sec->bodyOffset);
        for (uint32_t e = 0; e < sec->fileCount; ++e) {
            if (row >= fileCount)
                return -1;
            DirectoryEntry entry;
            if (!cursor.next(entry))
                return -1;
            FileList* r = &rowStore[size_t(row)];
            fileTable[row] = r;
            std::memcpy(r->veskname, veskname, sizeof r->veskname);
            r->index = row;
            r->cdNum = static_cast<uint8_t>(sec->cdNum & 0xff);
            r->dataOffset = dataOffset;
            r->size = entry.size;
            r->offset = entry.offset;
            switch (entry.code) {
            case 0: r->compression = COMPRESSION_NONE; break;
            case 1: r->compression = COMPRESSION_ZLIB; break;
            case 2: r->compression = COMPRESSION_LZO; break;
            case 3: r->compression = COMPRESSION_UNKNOWN; break;
            default:
                ConsoleLine("ERROR! UNKNOWN FILE COMPRESSION TYPE: %c\n", entry.code);
                // The row stays; the list shows its kind as unknown and extraction copies it.
                r->compression = entry.code;
                break;
            }
            std::memcpy(r->filename, entry.name, sizeof r->filename);
            r->filename[39] = '\0';
            r->type = determineFileType(r->filename);
            ++row;
        }
    }
    return 0;
}

bool VeskManager::isVeskInList(const char* name)
{
    for (int i = 0; i < VESK_LIST_SLOTS; ++i) {
        if (veskList[i] && std::strncmp(veskList[i]->name, name, 32) == 0)
            return true;
    }
    return false;
}

int VeskManager::addVeskToList(const char* name, int cdNum, unsigned long dataOffset)
{
    // A name already listed, or a list whose five slots are all taken, returns -1 and adds
    // nothing.
    if (isVeskInList(name)) {
        ConsoleLine("%s already in list!\n", name);
        return -1;
    }
    for (int i = 0; i < VESK_LIST_SLOTS; ++i) {
        if (veskList[i])
            continue;
        VeskListEntry* e = new VeskListEntry();
        std::memcpy(e->name, name, strnlen(name, sizeof e->name));
        e->terminator = 0;
        e->cdNum = static_cast<uint8_t>(cdNum);
        e->dataOffset = static_cast<uint32_t>(dataOffset);
        veskList[i] = e;
        ConsoleLine("Added %s to list with cdrum %d and data offset %u!\n", name, cdNum,
                    static_cast<unsigned>(dataOffset));
        return 0;
    }
    ConsoleLine("Unable to add %s to vesk list!\n", name);
    return -1;
}

uint32_t VeskManager::getDataOffsetFromVesk(const char* name)
{
    for (int i = 0; i < VESK_LIST_SLOTS; ++i) {
        if (veskList[i] && std::strncmp(veskList[i]->name, name, 32) == 0)
            return veskList[i]->dataOffset;
    }
    return 0;
}

void VeskManager::ShowPendingRows(int count, const std::vector<int>& at, std::vector<FileList> rows,
                                  std::vector<char> inScratch, const std::string& scratchPath)
{
    // With no archive open there is nothing to replace, and the call does nothing.
    if (!fileTable)
        return;
    // The archive's own table is saved only on the first call; a later call frees just the
    // previous pending pointer table, never the saved one.
    if (!savedTable) {
        savedTable = fileTable;
        savedCount = fileCount;
    } else {
        delete[] fileTable;
    }
    if (count < 0)
        count = 0;
    // Missing scratch flags are filled with 0, so FileOf can index them for every pending row.
    inScratch.resize(rows.size(), 0);
    pendingStore = std::move(rows);
    pendingInScratch = std::move(inScratch);
    pendingScratch = scratchPath;
    fileTable = new FileList*[size_t(count) + 1]();
    // Example: own count 1000, count 1002, at {5, 1000, 1001}: rows 0 to 999 point at the
    // archive's rows except row 5, and rows 1000 and 1001 point at the added rows.
    std::copy(savedTable, savedTable + std::min(count, savedCount), fileTable);
    for (size_t k = 0; k < pendingStore.size() && k < at.size(); ++k)
        if (at[k] >= 0 && at[k] < count)
            fileTable[at[k]] = &pendingStore[k];
    fileCount = count;
}

const FileList* VeskManager::OwnRow(int index) const
{
    FileList** own = savedTable ? savedTable : fileTable;
    int ownCount = savedTable ? savedCount : fileCount;
    return own && index >= 0 && index < ownCount ? own[index] : nullptr;
}

void VeskManager::ClearPendingRows()
{
    if (!savedTable)
        return;
    delete[] fileTable;
    fileTable = savedTable;
    fileCount = savedCount;
    savedTable = nullptr;
    savedCount = 0;
    pendingStore.clear();
    pendingInScratch.clear();
    pendingScratch.clear();
}

int VeskManager::deleteArray()
{
    // Pending rows are dropped first, so fileTable is the archive's own table when it is freed; -1
    // means there was no table.
    ClearPendingRows();
    if (!fileTable)
        return -1;
    delete[] fileTable;
    fileTable = nullptr;
    rowStore.clear();
    rowStore.shrink_to_fit();
    return 0;
}

int VeskManager::deleteSectionList()
{
    if (!sections)
        return -1;
    for (int i = 0; i < sectionCount; ++i)
        delete sections[i];
    delete[] sections;
    sections = nullptr;
    return 0;
}

const char* VeskManager::GetFilename(int index) const
{
    return validIndex(index) ? fileTable[index]->filename : nullptr;
}

const char* VeskManager::GetVeskname(int index) const
{
    return validIndex(index) ? fileTable[index]->veskname : nullptr;
}

uint32_t VeskManager::GetFileSize(int index) const
{
    return validIndex(index) ? fileTable[index]->size : 0;
}

Filetype VeskManager::GetFileType(int index) const
{
    return validIndex(index) ? fileTable[index]->type : FILETYPE_UNKNOWN;
}

int VeskManager::GetCompressionType(int index) const
{
    return validIndex(index) ? fileTable[index]->compression : COMPRESSION_UNKNOWN;
}
