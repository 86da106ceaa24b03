// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_PROGRESS_PROGRESSRUN_H
#define VEZ_APP_PROGRESS_PROGRESSRUN_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "engine/batch.h"

class wxEventLoopBase;
class wxEventLoopActivator;
class wxGenericProgressDialog;
class wxWindow;

// The progress of one long command over many rows: a dialog with the rows done, the
// current name, the bytes done, elapsed and remaining time and a Cancel button. It
// appears only once the command has run for a while, so short commands never flash it.
class ProgressRun : public BatchObserver {
public:
    ProgressRun(wxWindow* parent, const wxString& title, const wxString& verb);
    ~ProgressRun() override;
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;

    // Before the run: the names of `rows`, the widest of which sizes the dialog, so that
    // it never has to grow (and for a moment wrap its lines) while the run goes on.
    void SizeFor(const ArchiveTable& table, const std::vector<int>& rows);
    // Before each row: `done` rows of `total` are finished, `name` comes next.
    void Step(int done, int total, const wxString& name, uint64_t bytes);
    // The user pressed Cancel; the command stops before its next row.
    bool Cancelled() const { return cancelled; }
    // The command's work is over: the dialog goes at once, before any box that tells
    // of the result, and does not come back. Also done by Cancel and by the last row.
    void Finish();

    // As the observer of a run: the rows and bytes finished, the name of the last row.
    void Started(size_t rows) override;
    void RowDone(const BatchRowResult& row) override;
    bool StopRequested() override { return cancelled; }
    int RowsDone() const { return rowsDone; }
    int RowsTotal() const { return rowsTotal; }
    // Whether the dialog has been shown.
    bool Shown() const { return dialog != nullptr; }

    // How long a command runs before the dialog appears.
    static std::chrono::milliseconds showAfter;
    // How often the dialog is brought up to date while it shows.
    static std::chrono::milliseconds refreshEvery;
    // Called after each refresh of the dialog with the rows done; tests press its buttons.
    static std::function<void(wxGenericProgressDialog&, int done)> watcher;

    // "1.5 MB" and the like.
    static wxString SizeText(uint64_t bytes);

private:
    wxWindow* parent;
    wxString title;
    wxString verb;
    wxString widestName;
    wxGenericProgressDialog* dialog = nullptr;
    bool cancelled = false;
    bool finished = false;
    int range = 0;
    int rowsDone = 0;
    int rowsTotal = 0;
    uint64_t bytesDone = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastRefresh;
    // The dialog reads its buttons through the active event loop; a command started
    // outside one (a test, a benchmark) gets one of its own.
    std::unique_ptr<wxEventLoopBase> ownLoop;
    std::unique_ptr<wxEventLoopActivator> activator;
};

#endif
