// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_PROGRESS_COMMANDRUN_H
#define VEZ_APP_PROGRESS_COMMANDRUN_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "app/progress/progressrun.h"
#include "engine/batch.h"

class VEZarazozFrame;
struct ExtractRowsResult;

// One long command of the window over many rows, from its first row to its last box:
// the progress dialog and its Cancel, the questions asked while it runs, the boxes that
// close it, and the keyboard given back to the rows. Every long command of the window
// runs through one, as the observer of an engine run or, for work of its own, step by
// step.
class CommandRun : public BatchObserver {
public:
    // `verb` starts the dialog's line ("Extracting 5 of 20: NAME"); `rows` are the table
    // rows the command will work through, in order.
    CommandRun(VEZarazozFrame& frame, const wxString& title, const wxString& verb, const std::vector<int>& rows);
    ~CommandRun() override;
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;

    // What the command does itself with each finished row, before the dialog counts it.
    std::function<void(const BatchRowResult&)> onRowDone;

    // As the observer of an engine run.
    void Started(size_t rows) override;
    void RowStarted(const BatchRowResult& row) override;
    void RowDone(const BatchRowResult& row) override;
    bool StopRequested() override;

    // For work that is not an engine run: before item `done` (counted from 0), named
    // `name`, with `bytes` finished so far. False once the user has pressed Cancel.
    bool Step(int done, const char* name, uint64_t bytes);

    // The OK/Cancel box of a row whose archive file cannot be opened, asked while the
    // command runs; 1 for Cancel, which also ends the command.
    std::function<int(const wxString&)> AskMissing();

    // The command's work is over: the dialog goes at once, before any box that closes it,
    // and a status text held back by the status bar's throttling is shown.
    void Finish();

    // The user pressed Cancel.
    bool Cancelled() const { return progress.Cancelled(); }
    int RowsDone() const { return rowsDone; }
    int RowsTotal() const { return rowsTotal; }

    // The boxes that close an extraction into files: a run that stopped by itself, or the
    // count of the rows that failed; then, when the user pressed Cancel, how far it got.
    void TellExtraction(const ExtractRowsResult& result);
    // "Stopped after N of M entries." in the status bar and a box, when the user pressed
    // Cancel; true when it was told.
    bool TellStopped();

private:
    void refresh();

    VEZarazozFrame& frame;
    ProgressRun progress;
    int rowsDone = 0;
    int rowsStarted = 0;
    int rowsTotal = 0;
    uint64_t bytesDone = 0;
    // The row that began last: the dialog names it.
    const char* current = nullptr;
    bool finished = false;
};

#endif
