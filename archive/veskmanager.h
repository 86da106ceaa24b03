// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ARCHIVE_VESKMANAGER_H
#define VEZ_ARCHIVE_VESKMANAGER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/string.h>

#include <functional>

#include "archive/frontend.h"
#include "codec/bitmap.h"
#include "engine/archiveguard.h"
#include "engine/archivetable.h"
#include "engine/status.h"
#include "format/filetypes.h"
#include "format/tablerow.h"
#include "format/vskformat.h"

class BatchObserver;
struct BatchOptions;
enum class ExistingFiles;
class CDecompressor;

// One row of the file table: one file listed by a directory section.
struct FileList : TableRow {};

struct VeskSection {
    char name[32];
    uint32_t cdNum;
    uint32_t tag;
    uint32_t version;
    uint32_t fileCount;
    uint32_t recordPos;
    uint32_t headerOffset;
    uint32_t bodyOffset;
};

struct VeskListEntry {
    char name[32];
    uint32_t terminator;   // keeps a 32-character name terminated
    uint8_t cdNum;
    uint32_t dataOffset;
};

// Option bits of the extraction driver.
const unsigned int OPT_DECOMPRESS = 1;
const unsigned int OPT_CONVERT_BITMAPS = 2;

const int VESK_LIST_SLOTS = 5;
// The folder of the opened archive: folders are routinely deep, and a cut folder would
// send every extraction to the wrong place.
const int WORKING_DIR_LEN = 4096;
const int MAX_OUTPUT_PATH = 255;

// Results of OpenCoreVesk.
const int OPEN_OK = 0;
const int OPEN_CANNOT_OPEN = -1;
const int OPEN_BAD_SIGNATURE = -2;
const int OPEN_DAMAGED = -3;     // the section table or a directory does not fit in the file

// Results of the extraction path beyond the decoder's own codes.
const int EXTRACT_MISSING_ARCHIVE = -2;
const int EXTRACT_NO_TABLE = -7;

// How a run over many rows went (Extract selected, Extract all of a type).
struct ExtractRowsResult {
    int attempted = 0;   // rows handed to the driver, the one answered by Cancel included
    int failures = 0;    // rows that failed for a reason other than a missing archive file
    int written = 0;     // rows whose output file was written
    int skipped = 0;     // rows left alone because their output file was there
    // "NAME: reason" of the first row that was not written, missing archives included;
    // "" when every row was written or skipped.
    std::string firstFailure;
    bool stopped = false;  // the progress observer stopped the run
    // Why the run stopped by itself: a write failure that would fail every later row
    // (no space left, ...); "" when it did not.
    std::string stoppedBecause;
};

class VeskManager {
public:
    explicit VeskManager(VeskFrontEnd* frame);
    ~VeskManager();
    VeskManager(const VeskManager&) = delete;
    VeskManager& operator=(const VeskManager&) = delete;

    // Reading an archive. The archive is read aside and takes the place of the open one
    // only once it has been read whole: a failed open leaves the open archive, its table
    // and its folder as they were.
    int OpenCoreVesk(const char* fullPath, const char* fileName);
    // Called by a successful OpenCoreVesk just before the new table replaces the open
    // one: whoever reads the table from other threads lets go of it here.
    std::function<void()> beforeTableReplaced;
    // How the last OpenCoreVesk went, with the system's errno when the file could not be opened.
    const Status& OpenStatus() const { return openStatus; }
    bool isValidVesk();
    int setupVeskSections(const char* fileName);
    int getNumberOfFiles();
    int setupFileList();
    const char* computePath(char* dst, int len, const char* fileName, const char* fullPath);

    // The archive list.
    bool isVeskInList(const char* name);
    int addVeskToList(const char* name, int cdNum, unsigned long dataOffset);
    uint32_t getDataOffsetFromVesk(const char* name);

    int deleteArray();
    int deleteSectionList();

    // The archive file that holds the data of rows naming `veskname`: exactly the opened
    // file for rows that stand for it, whatever its name's length, letter case or
    // characters; otherwise `dir` (the working folder when null) joined with the name,
    // which the decoder then finds regardless of letter case.
    std::string ArchivePathFor(const char* veskname, const char* dir = nullptr) const;
    bool StandsForOpenedArchive(const char* veskname) const;
    // Why the last ExtractFile failed, for messages: ExtractResultText of its result, or
    // the decoder's more precise reason.
    const std::string& LastExtractReason() const { return lastExtractReason; }

    // Row accessors; an index outside the table answers with the defaults.
    const char* GetFilename(int index) const;
    const char* GetVeskname(int index) const;
    uint32_t GetFileSize(int index) const;
    Filetype GetFileType(int index) const;
    int GetCompressionType(int index) const;
    // The number of rows (0 with no table) and a whole row (null outside the table), for
    // front ends that show every field.
    int RowCount() const { return fileTable ? fileCount : 0; }
    const FileList* Row(int index) const { return validIndex(index) ? fileTable[index] : nullptr; }

    // File types; these read none of the manager's state.
    Filetype determineFileType(const char* name) const;
    Filetype ExtToFiletype(const char* ext) const;
    void FiletypeToExt(Filetype type, char* out) const;

    // Extraction driver.
    int ExtractFile(int index, const char* path);
    int ExtractFile(const char* name);
    int ExtractAllOfType(Filetype type);
    // Extracts `rows` in their order through the batch path on all cores, with each row's
    // console lines, log lines and status texts as ExtractFile gives them, in that order.
    // A row whose archive file is missing is put to `askMissing` (the OK/Cancel box:
    // ReportError's result; ReportError itself when null) before any later row starts,
    // and Cancel ends the run. `progress` sees every row and may stop the run.
    ExtractRowsResult ExtractRows(const std::vector<int>& rows, BatchObserver* progress,
                                  const std::function<int(const wxString&)>& askMissing = nullptr);
    // The same into `folder` (UTF-8) instead of the output folder, with `existing` saying
    // what becomes of output files that are already there.
    ExtractRowsResult ExtractRowsInto(const std::vector<int>& rows, const std::string& folder, ExistingFiles existing,
                                      BatchObserver* progress,
                                      const std::function<int(const wxString&)>& askMissing = nullptr);
    // While changes to the archive are pending, the `count` rows they leave are shown in
    // place of the archive's own, which are kept aside: rows[k] takes table row at[k], and
    // every other row below the archive's own count shows the archive's row as it is, so
    // that a few changes in a large archive cost no copy of all its rows. Rows past the
    // archive's are rows added, and are all given. A row whose `inScratch` flag is set
    // reads its data from `scratchPath`, an archive holding the new contents; the others
    // read where the archive's own rows do. Whoever reads the table from other threads
    // must have let go.
    void ShowPendingRows(int count, const std::vector<int>& at, std::vector<FileList> rows, std::vector<char> inScratch,
                         const std::string& scratchPath);
    // Row `index` of the archive as opened, whether or not pending rows are shown.
    const FileList* OwnRow(int index) const;
    // The archive's own rows again.
    void ClearPendingRows();
    bool ShowsPendingRows() const { return savedTable != nullptr; }
    // The archive name rows read from the opened file carry.
    const std::string& OpenedRowName() const { return openedRowName; }
    // The rows as the engine reads them; valid for the life of the manager.
    const ArchiveTable& Table() const { return table; }
    void EnableOption(unsigned int bits);
    void DisableOption(unsigned int bits);
    // The name a row's output takes under the current options: the entry's name made
    // safe, ending in ".png" when the row is a bitmap written as PNG. "" outside the table.
    std::string OutputNameFor(int index) const;
    int SetExtractToPath(wxString path);
    int ReportError(wxString message, int kind);
    // The progress field of the front end (the status bar), as the driver sets it.
    void ShowStatusText(const wxString& text, bool urgent);

    VeskFrontEnd* frame;
    int fileCount;
    int sectionCount;
    unsigned int options;
    // What converted game bitmaps become on every extraction path of the front end (BMP
    // or PNG, full-range colours or not); the fixed conversion to BMP by default.
    PictureOptions picture;
    wxString extractToPath;
    char workingDir[WORKING_DIR_LEN];
    CDecompressor* decompressor;
    VeskListEntry** veskList;
    FileList** fileTable;
    VeskSection** sections;
    FILE* file;

    // Every archive file the open table reads from; no output may replace one.
    ArchiveGuard guard;
    // The opened archive's absolute path, "" while none is open.
    std::string openedPath;

private:
    // A manager that only reads an archive: no decoder and no options, so that making one
    // writes nothing.
    struct ReaderOnly {};
    VeskManager(VeskFrontEnd* frame, ReaderOnly);
    int readArchive(const char* fullPath, const char* fileName);
    // Takes over the archive `other` has read (all but the archive list), handing it the
    // one open here.
    void swapArchive(VeskManager& other);

    class ManagerTable : public ArchiveTable {
    public:
        explicit ManagerTable(const VeskManager& manager) : m(manager) {}
        bool Loaded() const override { return m.fileTable != nullptr; }
        int RowCount() const override { return m.RowCount(); }
        const TableRow* Row(int index) const override { return m.Row(index); }
        ArchiveFile FileOf(const TableRow& row) const override;
        const ArchiveGuard& Guard() const override { return m.guard; }

    private:
        const VeskManager& m;
    };
    friend class ManagerTable;

    ExtractRowsResult extractRows(const std::vector<int>& rows, const BatchOptions& options, BatchObserver* progress,
                                  const std::function<int(const wxString&)>& askMissing);
    bool validIndex(int index) const { return fileTable && index >= 0 && index < fileCount; }
    void closeArchive();

    void showStatus(const wxString& text, bool urgent);
    void takeWorkingDirFrom(const char* fullPath);
    void guardArchiveFiles();

    // The archive's own rows while pending ones are shown, null otherwise.
    FileList** savedTable = nullptr;
    int savedCount = 0;
    std::vector<FileList> pendingStore;
    std::vector<char> pendingInScratch;
    std::string pendingScratch;

    // Size of the opened archive, taken once per open; every read is bounded by it.
    uint64_t archiveSize = 0;
    // Rows live in one block; fileTable points into it.
    std::vector<FileList> rowStore;
    // The progress text last shown, repainted once more at the end of a run.
    wxString statusText;
    // The name that rows read from the opened file carry when their directory names no
    // archive (the name passed to OpenCoreVesk, cut as rows cut it), and the opened
    // file's own name.
    std::string openedRowName;
    std::string openedFileName;
    std::string lastExtractReason;
    Status openStatus;
    ManagerTable table{*this};
};

#endif
