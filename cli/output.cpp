// SPDX-License-Identifier: GPL-2.0-or-later
// vesk's standard output for data and its messages on standard error.
#include "cli/output.h"

#include <cstdio>

#include "cli/progress.h"
#include "cli/textout.h"
#include "support/consolelines.h"

namespace vesk {

bool DataOut::Open(bool verbose)
{
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    SetConsoleLines(verbose ? stderr : nullptr);
    return true;
}

void DataOut::Write(const std::string& s)
{
    std::fwrite(s.data(), 1, s.size(), stdout);
}

bool DataOut::Finish()
{
    bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    return ok;
}

void Diag(const std::string& text)
{
    std::fflush(stdout);   // with --verbose the core's lines share standard error
    Progress::ClearShown();
    std::string line = "vesk: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string Escaped(const char* s)
{
    std::string out;
    AppendTextField(out, s);
    return out;
}

} // namespace vesk
