// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_PROGRESS_PROGRESSRUN_H
#define VEZ_APP_PROGRESS_PROGRESSRUN_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "engine/archivetable.h"

class wxEventLoopBase;
class wxEventLoopActivator;
class wxGenericProgressDialog;
class wxWindow;

// The progress dialog of one long command over many rows: the rows done, the current
// name, the bytes done, elapsed and remaining time and a Cancel button. It appears only
// once the command has run for a while, so short commands never flash it, and it is
// brought up to date a few times a second however fast the rows go. CommandRun drives it.
class ProgressRun {
public:
    ProgressRun(wxWindow* parent, const wxString& title, const wxString& verb);
    ~ProgressRun();
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;

    // Before the run: the names of `rows`, the widest of which sizes the dialog, so that
    // it never has to grow (and for a moment wrap its lines) while the run goes on.
    void SizeFor(const ArchiveTable& table, const std::vector<int>& rows);
    // Whether Step would show anything now: false before the dialog is due, between two
    // refreshes, and once the run is over, so that a caller need not make its texts.
    bool Due() const;
    // `done` rows of `total` are finished, `name` is at work.
    void Step(int done, int total, const wxString& name, uint64_t bytes);
    // The user pressed Cancel; the command stops before its next row.
    bool Cancelled() const { return cancelled; }
    // The command's work is over: the dialog goes at once, before any box that tells
    // of the result, and does not come back. Also done by Cancel and by the last row.
    void Finish();

    // Whether the dialog has been shown.
    bool Shown() const { return dialog != nullptr; }

    // How long a command runs before the dialog appears.
    static std::chrono::milliseconds showAfter;
    // How often the dialog is brought up to date while it shows.
    static std::chrono::milliseconds refreshEvery;
    // Called after each refresh of the dialog with the rows done; tests press its buttons.
    static std::function<void(wxGenericProgressDialog&, int done)> watcher;

private:
    wxWindow* parent;
    wxString title;
    wxString verb;
    wxString widestName;
    wxGenericProgressDialog* dialog = nullptr;
    bool cancelled = false;
    bool finished = false;
    int range = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastRefresh;
    // The dialog reads its buttons through the active event loop; a command started
    // outside one (a test, a benchmark) gets one of its own.
    std::unique_ptr<wxEventLoopBase> ownLoop;
    std::unique_ptr<wxEventLoopActivator> activator;
};

#endif
