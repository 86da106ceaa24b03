// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_PROGRAMSTART_H
#define VEZ_APP_PROGRAMSTART_H

#include <chrono>
#include <functional>

#include <wx/process.h>
#include <wx/string.h>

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

    const wxString& Command() const { return command; }

    // Programs started and not yet ended.
    static int Running();

    // A program that ends within this time after its start with a non-zero status
    // failed to start; later its status is its own business.
    static std::chrono::milliseconds startWindow;

    // Where failures go: the text of the message. The window sets a box; without one
    // they go to standard error.
    static std::function<void(const wxString& message)> reportFailure;

protected:
    // After the program has ended, before the object is deleted.
    virtual void Ended(int status);

    std::chrono::steady_clock::time_point started;

private:
    wxString command;
    wxString purpose;
};

// The message for a command that could not be started: `status` its exit status, -1
// when it could not be run at all, minus the signal that ended it.
wxString StartFailureText(const wxString& purpose, const wxString& command, int status);

#endif
