// SPDX-License-Identifier: GPL-2.0-or-later
// The one runner of the window's long commands: progress, Cancel, questions and closing boxes.
#include "app/progress/commandrun.h"

#include <algorithm>

#include <wx/msgdlg.h>

#include "app/vezarazoz.h"
#include "archive/extraction.h"
#include "format/safename.h"

CommandRun::CommandRun(VEZarazozFrame& f, const wxString& title, const wxString& verb, const std::vector<int>& rows)
    : frame(f), progress(&f, title, verb), rowsTotal(int(rows.size()))
{
    if (f.manager)
        progress.SizeFor(f.manager->Table(), rows);
}

CommandRun::~CommandRun()
{
    Finish();
    // The progress dialog and the closing boxes took the keyboard; without it given
    // back, the window's shortcuts wait for a click into the list.
    frame.focusRows();
}

void CommandRun::Started(size_t rows)
{
    rowsTotal = int(rows);
    rowsDone = 0;
    rowsStarted = 0;
    bytesDone = 0;
}

void CommandRun::RowStarted(const BatchRowResult& row)
{
    ++rowsStarted;
    current = row.row ? row.row->filename : nullptr;
    if (progress.Due())
        refresh();
}

void CommandRun::RowDone(const BatchRowResult& row)
{
    if (onRowDone)
        onRowDone(row);
    ++rowsDone;
    if (row.row && !row.skipped)
        bytesDone += row.row->size;
    if (rowsDone >= rowsTotal)
        progress.Finish();
    else if (progress.Due())
        refresh();
}

bool CommandRun::StopRequested()
{
    // Polled while the rows at work take their time: the dialog still moves and its
    // Cancel still answers.
    if (progress.Due())
        refresh();
    return Cancelled();
}

void CommandRun::refresh()
{
    // The count goes with the name: the row that began last, however many are done.
    int at = std::max(rowsStarted - 1, 0);
    progress.Step(at, rowsTotal, current ? ArchiveText(current) : wxString(), bytesDone);
}

bool CommandRun::Step(int done, const char* name, uint64_t bytes)
{
    rowsDone = done;
    rowsStarted = done + 1;
    current = name;
    bytesDone = bytes;
    if (progress.Due())
        refresh();
    return !Cancelled();
}

std::function<int(const wxString&)> CommandRun::AskMissing()
{
    return [this](const wxString& message) { return frame.ReportError(message, 1); };
}

void CommandRun::Finish()
{
    progress.Finish();
    if (finished)
        return;
    finished = true;
    frame.flushStatus();
}

void CommandRun::TellExtraction(const ExtractRowsResult& result)
{
    Finish();
    // The driver has logged each failed row; one box tells of them all.
    if (!result.stoppedBecause.empty())
        frame.ReportError(StoppedRunText(result.stoppedBecause, result.failures), 0);
    else if (result.failures > 0)
        frame.ReportError(FailureSummaryText(result.failures), 0);
    TellStopped();
}

bool CommandRun::TellStopped()
{
    Finish();
    if (!Cancelled())
        return false;
    wxString text = rowsDone == 1 ? wxString::Format("Stopped after 1 of %d entries.", rowsTotal)
                                  : wxString::Format("Stopped after %d of %d entries.", rowsDone, rowsTotal);
    // The status bar keeps the count once the box has gone; the last name it showed
    // would read as if the run had finished.
    frame.setStatus(text);
    wxMessageDialog box(&frame, text, "Stopped", wxOK | wxICON_INFORMATION);
    box.ShowModal();
    return true;
}
