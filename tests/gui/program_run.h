// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_GUI_PROGRAM_RUN_H
#define VEZ_TESTS_GUI_PROGRAM_RUN_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

// Environment variables to set (a value) or unset (no value) for the program.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The user's folders of a started program pointed at `folder`, so that its log and
// settings are its own and not those of the window the tests run in.
EnvChanges OwnFolders(const std::string& folder);

// Polls `done` for up to ten seconds.
template <typename Done>
bool WaitUntil(Done done)
{
    for (int i = 0; i < 100; ++i) {
        if (done())
            return true;
        usleep(100 * 1000);
    }
    return done();
}

// The real program, started with `args` in `cwd` (the tests' own when empty) with the
// environment changed by `env`; its standard output line-buffered into `out`, so that
// the lines arrive before the program ends, and its standard error into `err` when given.
pid_t StartProgram(const std::vector<std::string>& args, const std::string& out, const std::string& err = "",
                   const std::string& cwd = "", const EnvChanges& env = {});

// Whether the program, once `asked` to end, ends by itself, with its wait status in
// `status`; one that does not is killed.
bool EndsOnce(bool asked, pid_t pid, int& status);

struct ProgramRun {
    std::string out;
    std::string err;
    bool sawAwaited = false;
};

// Starts the program as StartProgram does, waits up to ten seconds for `awaited` on its
// standard output, then stops it.
ProgramRun RunProgramUntil(const std::vector<std::string>& args, const std::string& cwd, const EnvChanges& env,
                           const std::string& awaited);

#endif
