#ifndef VEZ_APP_PREVIEWPROCESS_H
#define VEZ_APP_PREVIEWPROCESS_H

#include <chrono>
#include <string>
#include <vector>

#include <wx/process.h>
#include <wx/string.h>

// Waits for one external viewer and then deletes the scratch file it was showing. Handed
// to wxExecute, it owns itself from then on and deletes itself when the viewer has ended.
class ZRPreviewProcess : public wxProcess {
public:
    explicit ZRPreviewProcess(const char* path);
    ~ZRPreviewProcess() override;

    void OnTerminate(int pid, int status) override;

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

private:
    std::chrono::steady_clock::time_point started;
};

// A path as one argument of a command line that wxExecute splits: the temporary folder
// is the user's setting and may hold blanks, quotes or backslashes.
wxString QuoteViewerArgument(const wxString& arg);

// The viewer command from the table, one blank, and the quoted path.
wxString ViewerCommandLine(const char* command, const wxString& path);

#endif
