// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_PREVIEWPROCESS_H
#define VEZ_APP_PREVIEWPROCESS_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "app/programstart.h"

// Waits for one external viewer and then deletes the scratch file it was showing. Handed
// to wxExecute, it owns itself from then on and deletes itself when the viewer has ended.
class ZRPreviewProcess : public WatchedProcess {
public:
    // The viewer `command` of the table on the scratch file `path`, which holds the entry
    // named `entry` ("" when unknown).
    ZRPreviewProcess(const char* path, const char* command, const wxString& entry);
    ~ZRPreviewProcess() override;

    // Scratch files whose viewer ended within the grace after its start. Such a viewer
    // was most likely an opener that handed the file to another program and returned,
    // so the file stays until the application exits.
    static void RemoveLeftovers();
    static const std::vector<std::string>& Leftovers();

    static void SetGrace(std::chrono::milliseconds grace);
    static std::chrono::milliseconds Grace();

    // Viewers started and not yet ended.
    static int Running();

    // Kept whole, never cut: a cut path could name some other file to delete.
    std::string scratchPath;

protected:
    void Ended(int status) override;
};

// The program's own folder for the scratch files of previews, made in the temporary
// folder at the first preview: an entry goes in under its own name, so that the viewer's
// title shows it, or into a numbered subfolder while that name is taken. The path of the
// new empty file, or "" when none can be made.
std::string NewPreviewScratch(const std::string& name);
// The same for any scratch folder: `root` is the folder's path, made private (mode 0700)
// in the temporary folder as PREFIX-XXXXXX when it is "" or gone.
std::string NewScratchFile(std::string& root, const char* prefix, const std::string& name);
// That folder, "" until the first preview.
const std::string& PreviewScratchRoot();
// Removes the folder and what is left in it; at the program's end.
void RemovePreviewScratch();

class VeskManager;

// A scratch copy of one row, or why there is none.
struct ScratchCopy {
    std::string path;   // the written file; "" when there is none
    wxString failure;   // why not, for the box: "the entry is damaged", "no scratch file can be made in /tmp"
    int result = 0;     // ExtractFile's result, when it ran
};

// Writes row `index` as extraction writes it (under the current options and picture
// options) into a new file that `newScratch` makes under the row's output name. A row
// that cannot be written leaves no file behind.
ScratchCopy WriteScratchCopy(VeskManager& manager, int index, const std::function<std::string(const std::string&)>& newScratch);

// A path as one argument of a command line that wxExecute splits: the temporary folder
// is the user's setting and may hold blanks, quotes or backslashes.
wxString QuoteViewerArgument(const wxString& arg);

// The viewer command from the table, one blank, and the quoted path.
wxString ViewerCommandLine(const char* command, const wxString& path);

#endif
