// SPDX-License-Identifier: GPL-2.0-or-later
// File > Extract selected files of a whole archive in the real window against vesk extract
// of the same archive: the window is to extract at the engine's speed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/progress/progressrun.h"
#include "bench_util.h"
#include "gui_bench_app.h"
#include "tests/support/vskwriter.h"

namespace {

const int kFiles = 20000;
const size_t kFileSize = 24 * 1024;   // about 490 MiB in all

std::vector<unsigned char> content(unsigned seed)
{
    // Half text-like, so that zlib has something to do, half noise.
    std::vector<unsigned char> bytes(kFileSize);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = i < bytes.size() / 2 ? uint8_t('a' + (x >> 16) % 8) : uint8_t(x >> 16);
    }
    return bytes;
}

void throughWindow(const std::string& folder)
{
    ProgressRun::showAfter = std::chrono::hours(1);
    g_frame->manager->SetExtractToPath(wxString::FromUTF8(folder.c_str()));
    for (int id : {int(ID_SELECT_ALL), int(ID_EXTRACT)}) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(g_frame);
        g_frame->ProcessWindowEvent(event);
    }
}

void throughVesk(const std::string& vesk, const std::string& folder)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(vesk.c_str(), vesk.c_str(), "extract", "-q", "-o", folder.c_str(), "files.vsk", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int, char** argv)
{
    {
        VskWriter w;
        VskDirectoryPlan dir;
        dir.entries.resize(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "F%05d.DAT", i);
            dir.entries[size_t(i)].name = name;
            dir.entries[size_t(i)].content = content(unsigned(i));
            dir.entries[size_t(i)].storedCode = i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE;
        }
        w.addDirectory(dir);
        if (!w.writeFile("files.vsk"))
            return 2;
    }
    const char* build = std::getenv("VEZ_BUILD");
    std::string vesk = std::string(build ? build : "build") + "/cli/vesk";
    if (access(vesk.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no vesk at %s\n", vesk.c_str());
        return 2;
    }
    if (!StartWindowWith(argv[0], "files.vsk", "FILES.VSK"))
        return 2;

    double window = 1e9, cli = 1e9;
    int rounds = std::getenv("VEZ_BENCH_ROUNDS") ? std::atoi(std::getenv("VEZ_BENCH_ROUNDS")) : 3;
    for (int round = 0; round < rounds; ++round) {
        cli = std::min(cli, TimedIntoFolder("out-vesk", [&](const std::string& f) { throughVesk(vesk, f); }));
        window = std::min(window, TimedIntoFolder("out-window", throughWindow));
    }
    char what[96];
    std::snprintf(what, sizeof what, "extract selected, all %d files, through the window", kFiles);
    Report(what, window, "s", 1e9);
    std::snprintf(what, sizeof what, "vesk extract of the same %d files", kFiles);
    Report(what, cli, "s", 1e9);
    bool ok = Report("extract selected in the window / vesk extract", window / cli, "x", 1.3);
    StopWindow();
    unlink("files.vsk");
    return ok ? 0 : 1;
}
