// SPDX-License-Identifier: GPL-2.0-or-later
// The real program as a process of its own, for what only a fresh start shows.
#include "program_run.h"

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>

#include "testutil.h"

// Both variables point at the same folder, so the program's configuration and its state files both
// end up there.
EnvChanges OwnFolders(const std::string& folder)
{
    return {{"XDG_CONFIG_HOME", folder}, {"XDG_STATE_HOME", folder}};
}

pid_t StartProgram(const std::vector<std::string>& args, const std::string& out, const std::string& err,
                   const std::string& cwd, const EnvChanges& env)
{
    // fork gives 0 in the child, the child's pid in the parent, and -1 on failure. RunProgramUntil
    // checks for -1. Only the child runs past this return.
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The file is truncated and put on descriptor 1, so the exec'd program writes there and each
    // run reads only its own lines.
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    if (!err.empty()) {
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(e, 2);
    }
    // Exit code 126 marks a failed chdir, apart from 127, which marks a failed exec.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        _exit(126);
    // Changes are applied in order with overwrite on, so a later entry for the same name wins.
    for (const auto& change : env) {
        if (change.second)
            setenv(change.first.c_str(), change.second->c_str(), 1);
        else
            unsetenv(change.first.c_str());
    }
    // stdbuf works by preloading a library, which a sanitizer build must be told to accept.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    std::vector<const char*> argv = {"stdbuf", "-oL", VEZARAZOZ_BINARY};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // execvp finds stdbuf on PATH and returns only on failure. The argv pointers borrow from
    // `args`, which stays alive until then.
    execvp("stdbuf", const_cast<char* const*>(argv.data()));
    _exit(127);
}

bool EndsOnce(bool asked, pid_t pid, int& status)
{
    // When `asked` is false no waiting happens and the process is killed at once. Otherwise
    // WaitUntil polls with WNOHANG, which reaps the child and fills `status` once it has ended.
    bool ended = asked && WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        // The kill is followed by a blocking wait, so the child is reaped and leaves no zombie.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return ended;
}

ProgramRun RunProgramUntil(const std::vector<std::string>& args, const std::string& cwd, const EnvChanges& env,
                           const std::string& awaited)
{
    // Both output files live in `outputs` and are read before it goes out of scope at return.
    TempDir outputs;
    std::string out = outputs.file("out.txt");
    std::string err = outputs.file("err.txt");
    ProgramRun run;
    pid_t pid = StartProgram(args, out, err, cwd, env);
    // If fork failed, the result is empty and sawAwaited stays false.
    if (pid < 0)
        return run;
    // Each poll rereads the whole output file and searches it for `awaited`.
    run.sawAwaited = WaitUntil([&] { return ReadText(out).find(awaited) != std::string::npos; });
    // SIGTERM is sent whether or not `awaited` was seen. The blocking waitpid means the output is
    // complete before it is read.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}
