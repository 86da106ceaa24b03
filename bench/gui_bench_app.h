// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_BENCH_GUI_BENCH_APP_H
#define VEZ_BENCH_GUI_BENCH_APP_H

// Starts the real application object and main window for a benchmark, as the program
// does, and lets the window paint before timing starts.
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include "app/listview/filelistctrl.h"
#include "app/vezarazoz.h"
#include "bench_util.h"

inline bool StartWindow(char* argv0)
{
    static int argc = 1;
    static char* argv[] = {argv0, nullptr};
    wxApp::SetInstance(new VEZarazozApp);
    if (!wxEntryStart(argc, argv))
        return false;
    bool started = false;
    Quietly([&] { started = wxTheApp->CallOnInit(); });
    if (!started)
        return false;
    wxYield();
    return true;
}

// Seconds `run` takes to write into `folder`, made empty first and removed after, with the
// disk's queue flushed before the clock starts.
template <typename F>
double TimedIntoFolder(const std::string& folder, F run)
{
    auto remove = [&] {
        std::string cmd = "rm -rf '" + folder + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    };
    remove();
    mkdir(folder.c_str(), 0755);
    sync();
    double t0 = NowSeconds();
    Quietly([&] { run(folder); });
    double t = NowSeconds() - t0;
    remove();
    return t;
}

inline void StopWindow()
{
    if (g_frame)
        g_frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->OnExit();
    wxEntryCleanup();
}

// Runs what the event loop would run before the user sees the result: idle-time layout,
// then painting every window of the frame.
inline void PaintNow()
{
    wxTheApp->ProcessIdle();
    g_frame->Refresh();
    g_frame->Update();
    for (wxWindow* child : g_frame->listCtrl->GetChildren())
        child->Update();
    wxYield();
}

// Starts the window and lists an archive in it, as opening it from the File menu does;
// false when either fails.
inline bool StartWindowWith(char* argv0, const char* path, const char* name)
{
    if (!StartWindow(argv0))
        return false;
    bool opened = true;
    Quietly([&] {
        opened = g_frame->manager->OpenCoreVesk(path, name) == 0;
        g_frame->listCtrl->Update(g_frame->manager->fileTable, g_frame->manager->fileCount);
    });
    PaintNow();
    return opened;
}

#endif
