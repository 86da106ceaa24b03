// SPDX-License-Identifier: GPL-2.0-or-later
// The user's own folders for the viewer table, the settings and the log.
#include "app/userfolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kProgramFolder[] = "vezarazoz";
const char kViewerConfigName[] = "vezarazoz.cfg";
const char kSettingsName[] = "vezarazoz.conf";
const char kLogName[] = "log.html";

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    // A service or a stripped environment may have no HOME; the password database knows.
    if (const passwd* pw = getpwuid(getuid()))
        if (pw->pw_dir && pw->pw_dir[0] == '/')
            return pw->pw_dir;
    return std::string();
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The program's own folder under an XDG folder, made ready for writing, or "" after
// noting why it cannot be.
std::string programFolder(UserFiles& files, const char* variable, const char* underHome, const char* consequence)
{
    std::string base = XdgFolder(variable, underHome);
    if (base.empty()) {
        files.NoteProblem(std::string("$") + variable, ENOENT, consequence);
        return std::string();
    }
    std::string folder = base + "/" + kProgramFolder;
    if (int error = PrepareFolder(folder)) {
        files.NoteProblem(folder, error, consequence);
        return std::string();
    }
    return folder;
}

} // namespace

void UserFiles::NoteProblem(const std::string& path, int error, const char* consequence)
{
    problems += problems.empty() ? "vezarazoz: " : "; ";
    problems += "cannot use " + path + " (" + std::strerror(error) + "): " + consequence;
}

std::string XdgFolder(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    std::string home = homeFolder();
    if (home.empty())
        return std::string();
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home + "/" + underHome;
}

int PrepareFolder(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return EINVAL;
    // Each missing step from the root down, as mkdir -p does.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string step = path.substr(0, slash);
        if (!step.empty() && step.back() != '/' && ::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    if (!isFolder(path))
        return ENOTDIR;
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

UserFiles FindUserFiles()
{
    UserFiles files;
    std::string config = programFolder(files, "XDG_CONFIG_HOME", ".config", "settings are not saved");
    if (!config.empty())
        files.settings = config + "/" + kSettingsName;
    // A table kept beside the archives from before the program had folders of its own
    // still wins, so existing set-ups keep working.
    if (isFile(kViewerConfigName))
        files.viewerConfig = kViewerConfigName;
    else if (!config.empty())
        files.viewerConfig = config + "/" + kViewerConfigName;

    std::string state = programFolder(files, "XDG_STATE_HOME", ".local/state", "running without a log");
    if (!state.empty())
        files.log = state + "/" + kLogName;
    return files;
}
