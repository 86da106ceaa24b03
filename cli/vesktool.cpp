// SPDX-License-Identifier: GPL-2.0-or-later
// vesk: lists, extracts, tests and changes .vsk archives through the same core as the window.
#include "cli/vesktool.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include <wx/init.h>

#include "archive/frontend.h"
#include "archive/veskmanager.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"
#include "support/logger.h"
#include "vezversion.h"

namespace {

using namespace vesk;

// Rows are extracted one by one by the tool itself; the driver's per-file progress text
// has no place on a terminal, and no box ever waits for an answer.
class CliFrontEnd : public VeskFrontEnd {
public:
    void ShowProgress(const wxString&, bool) override {}
    int ShowErrorBox(const wxString& message, int) override
    {
        std::string text = ToBytes(message);
        for (char& c : text) {
            if (c == '\n')
                c = ' ';
        }
        Diag(Escaped(text.c_str()));
        return 0;   // OK: a run over many rows goes on
    }
};

// The archive as the window's Open command opens it: the path as given and its file name
// upper-cased.
int OpenArchive(VeskManager& m, const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string upper = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const std::string& openPath = path;
    int r = m.OpenCoreVesk(openPath.c_str(), upper.c_str());
    if (r == OPEN_OK)
        return 0;
    const Status& status = m.OpenStatus();
    std::string reason = status.Text();
    if (r == OPEN_CANNOT_OPEN)
        reason = "cannot open: " + (status.detail.empty() ? std::string(std::strerror(status.error)) : status.detail);
    Diag(Escaped(path.c_str()) + ": " + reason);
    return VESK_EXIT_USAGE;
}

int RunCommand(int argc, char** argv, Options& o)
{
    DataOut data;
    int parsed = ParseCommand(argc, argv, o);
    if (parsed == -1) {
        PrintHelp();
        return VESK_EXIT_OK;
    }
    if (parsed != 0)
        return parsed;
    if (!data.Open(o.verbose)) {
        Diag("cannot write standard output");
        return VESK_EXIT_USAGE;
    }

    if (!o.logFile.empty()) {
        logger = new ZRLogger(o.logFile.c_str());
        if (!logger->IsOpen()) {
            Diag(Escaped(o.logFile.c_str()) + ": cannot create the log: " + std::strerror(errno));
            delete logger;
            logger = nullptr;
            return VESK_EXIT_USAGE;
        }
    }

    int status;
    if (IsWriteCommand(o.command) && o.command != "update") {
        status = RunWrite(o, data);
    } else if (o.command == "umount") {
        status = RunUmount(o);
    } else {
        // A mount leaves the current folder when it goes into the background; the
        // archive's folder must not depend on it.
        if (o.command == "mount")
            o.archive = AbsolutePath(o.archive);
        CliFrontEnd front;
        VeskManager m(&front);
        status = OpenArchive(m, o.archive);
        if (status == 0) {
            if (o.command == "list")
                status = RunList(m, o, data);
            else if (o.command == "extract")
                status = RunExtract(m, o);
            else if (o.command == "update")
                status = RunUpdate(m, o, data);
            else if (o.command == "mount")
                status = RunMount(m, o);
            else
                status = RunTest(m, o, data);
        }
    }
    if (!data.Finish()) {
        Diag("cannot write standard output");
        if (status == VESK_EXIT_OK)
            status = VESK_EXIT_FAILURES;
    }
    delete logger;
    logger = nullptr;
    return status;
}

} // namespace

int VeskMain(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk()) {
        std::fputs("vesk: cannot start the wxWidgets library\n", stderr);
        return VESK_EXIT_USAGE;
    }

    if (argc < 2) {
        std::fputs("vesk: no command given\n", stderr);
        PrintTryHelp();
        return VESK_EXIT_USAGE;
    }
    std::string first = argv[1];
    if (first == "-h" || first == "--help" || first == "help") {
        PrintHelp();
        return VESK_EXIT_OK;
    }
    if (first == "--version") {
        std::fputs("vesk " VEZ_VERSION "\n", stdout);
        return VESK_EXIT_OK;
    }
    if (first != "list" && first != "extract" && first != "test" && first != "mount" && first != "umount" &&
        !IsWriteCommand(first)) {
        std::fprintf(stderr, "vesk: unknown command '%s'\n", Escaped(first.c_str()).c_str());
        PrintTryHelp();
        return VESK_EXIT_USAGE;
    }
    Options o;
    o.command = first;
    return RunCommand(argc, argv, o);
}
