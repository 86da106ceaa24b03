// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_PROGRAMSTART_H
#define VEZ_APP_PROGRAMSTART_H

#include <chrono>
#include <functional>
#include <vector>

#include <wx/process.h>
#include <wx/string.h>

// One program that failed to start, as its box tells it.
struct StartFailure {
    wxString purpose;            // "The viewer for PIC.BMP could not be started"
    wxString command;            // the whole command line
    wxString program;            // the command without the file it was to open
    wxString subject;            // what it was to open: "PIC.BMP"
    wxString kind = "program";   // what it is: "viewer"
    int status = -1;             // as StartFailureText takes it
};

// A program the window starts and leaves running: a viewer of Preview, the web browser
// of Help > Show log. The start returns before the program could fail, so its end is
// watched: one that ends soon after its start with a non-zero status did not do its
// work (a program that is not there cannot be run at all, an opener that finds no
// application ends with a status of its own), and the user is told, naming the command.
// Handed to wxExecute, it owns itself and deletes itself when the program has ended.
class WatchedProcess : public wxProcess {
public:
    // `purpose` begins the message of a failure: "The viewer for PIC.BMP could not be
    // started", "No web browser could be started for ...".
    WatchedProcess(const wxString& command, const wxString& purpose);

    // Starts the command. False when no process could be made: the failure has been
    // told and the object deleted, so the caller must not touch it again.
    bool Start();

    void OnTerminate(int pid, int status) override;

    const wxString& Command() const { return failure.command; }

    // Programs started and not yet ended.
    static int Running();

    // A program that ends within this time after its start with a non-zero status
    // failed to start; later its status is its own business.
    static std::chrono::milliseconds startWindow;

    // Where failures go. The window gathers them into a box; without one they go to
    // standard error.
    static std::function<void(const StartFailure& failure)> reportFailure;

protected:
    // After the program has ended, before the object is deleted.
    virtual void Ended(int status);

    std::chrono::steady_clock::time_point started;
    // How a failure is told; its command and purpose are set, the rest is the caller's.
    StartFailure failure;
};

// The message for a command that could not be started: `status` its exit status, -1
// when it could not be run at all, minus the signal that ended it.
wxString StartFailureText(const wxString& purpose, const wxString& command, int status);

// The one box for the programs that failed together: a single one as StartFailureText
// tells it; several counted, by command and by how they failed, with the subjects of each.
wxString StartFailuresText(const std::vector<StartFailure>& failures);

#endif
