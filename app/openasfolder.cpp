// SPDX-License-Identifier: GPL-2.0-or-later
// File > Open as folder: the open archive as a read-only folder for the desktop's own programs.
#include "app/openasfolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/stdpaths.h>

#include "app/previewprocess.h"
#include "app/programstart.h"
#include "app/vezarazoz.h"
#include "archive/veskmanager.h"

namespace openasfolder {
wxString veskProgram;
wxString fuseDevice = "/dev/fuse";
std::function<void(const wxString& folder)> showFolder;
} // namespace openasfolder

namespace {

// One folder this program has mounted; `options` is the option text the mount was made with, and
// an archive path with the same option text finds this folder again instead of mounting a second
// time.
struct Mounted {
    std::string archive;
    std::string options;
    std::string folder;
};

// Unmounts what is left when the program ends without its window being destroyed.
struct MountedFolders {
    std::vector<Mounted> all;
    // At exit the static's destructor unmounts whatever the window's destroy handler did not;
    // UnmountAll empties the list, so after one call a second finds nothing to do.
    ~MountedFolders() { openasfolder::UnmountAll(); }
};
// A function-local static, built on first use and destroyed when the program exits.
MountedFolders& Folders()
{
    static MountedFolders folders;
    return folders;
}

// UTF-8 bytes of a wxString, as exec and the system calls take paths and arguments.
std::string Bytes(const wxString& s)
{
    return std::string(s.utf8_str());
}

// The setting wins; otherwise the executable's own folder, then its ../cli sibling, and only then
// the bare name.
std::string Vesk()
{
    if (!openasfolder::veskProgram.empty())
        return Bytes(openasfolder::veskProgram);
    wxFileName self(wxStandardPaths::Get().GetExecutablePath());
    // For an executable at /a/bin/vezarazoz this tries /a/bin/vesk, then /a/bin/../cli/vesk.
    for (const wxString& dir : {self.GetPath(), self.GetPath() + "/../cli"}) {
        wxString candidate = dir + "/vesk";
        if (wxFileName::IsFileExecutable(candidate))
            return Bytes(candidate);
    }
    return "vesk";   // found on PATH by exec
}

// Runs a program to its end with nothing inherited but standard error, which comes back
// in `err`. The exit status, or -1.
int Run(const std::vector<std::string>& args, std::string& err)
{
    int pipeFds[2];
    // Both ends are close-on-exec; dup2 clears that flag on descriptor 2 only, so the child's
    // program keeps just its standard error open on the pipe.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        // Standard input and output go to /dev/null, and standard error goes into the pipe that
        // fills `err`.
        dup2(pipeFds[1], 2);
        // A mount serves in the background for as long as the folder is mounted: it must
        // not keep the window's own descriptors (its display connection) open.
        closefrom(3);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execvp searches PATH when the name has no slash, which is how the bare "vesk" fallback
        // is found.
        execvp(argv[0], argv.data());
        // Reached only when exec fails: the reason goes through the pipe as the error text, with
        // status 127.
        std::string text = std::string(argv[0]) + ": " + std::strerror(errno) + "\n";
        ssize_t w = write(2, text.data(), text.size());
        (void)w;
        // _exit rather than exit, so the child runs none of the parent's static destructors, among
        // them the one that would unmount every folder.
        _exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's write end is closed first, so the read below ends once the child's copies
    // close.
    if (child < 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    char buf[4096];
    ssize_t n;
    // Reads to end of file, retrying on EINTR; any other read error also ends the loop.
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            err.append(buf, size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that exited gives its status (127 when exec failed); one ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder only this user can enter, under the runtime folder when there is one.
std::string PrivateFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    // The runtime folder is used only when set, non-empty and a directory; otherwise the toolkit's
    // temporary folder.
    std::string base = runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)
                           ? runtime
                           : Bytes(wxFileName::GetTempDir());
    std::string pattern = base + "/vezarazoz-folder-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy; on
    // failure the empty result leaves errno for the caller's message.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

void Show(VEZarazozFrame* frame, const std::string& folder)
{
    wxString path = wxString::FromUTF8(folder.c_str());
    // A hook set in `showFolder` replaces the file manager entirely; `frame` is unused either way.
    if (openasfolder::showFolder) {
        openasfolder::showFolder(path);
        return;
    }
    (void)frame;
    (new WatchedProcess(ViewerCommandLine("xdg-open", path), "No file manager could be started for " + path))
        ->Start();
}

void OpenAsFolder(VEZarazozFrame* frame)
{
    const char* kTitle = "The archive cannot be opened as a folder";
    VeskManager* m = frame->manager;
    if (!m || m->openedPath.empty()) {
        frame->ReportError("Open an archive first: File > Open as folder shows the open archive as a folder.", 0);
        return;
    }
    std::string device = Bytes(openasfolder::fuseDevice);
    // Checked before anything is made, so a machine without FUSE gets a reason naming the device
    // and errno.
    if (::access(device.c_str(), R_OK | W_OK) != 0) {
        frame->ReportError(wxString(kTitle) + ": FUSE is not available here (" + wxString::FromUTF8(device.c_str()) +
                               ": " + wxString::FromUTF8(std::strerror(errno)) + ").",
                           0);
        return;
    }
    std::vector<std::string> args = {Vesk(), "mount"};
    if (m->picture.format == PictureFormat::Png) {
        args.push_back("--format");
        args.push_back("png");
    }
    if (m->picture.fullRange)
        args.push_back("--full-range");
    // The options after "mount", each followed by a space: PNG and full range give "--format png
    // --full-range ".
    std::string options;
    for (size_t i = 2; i < args.size(); ++i)
        options += args[i] + " ";
    // The same archive with the same options is mounted already: show it again.
    for (const Mounted& done : Folders().all) {
        if (done.archive == m->openedPath && done.options == options) {
            Show(frame, done.folder);
            return;
        }
    }
    // The folder is made only after no existing mount could be reused.
    std::string folder = PrivateFolder();
    if (folder.empty()) {
        frame->ReportError(wxString(kTitle) + ": no private folder can be made (" +
                               wxString::FromUTF8(std::strerror(errno)) + ").",
                           0);
        return;
    }
    // The archive and the mount folder come last, after the options.
    args.push_back(m->openedPath);
    args.push_back(folder);
    std::string err;
    int status = Run(args, err);
    // On failure the empty folder is removed; the message is vesk's error text without trailing
    // newlines, or the status when it wrote nothing.
    if (status != 0) {
        ::rmdir(folder.c_str());
        while (!err.empty() && err.back() == '\n')
            err.pop_back();
        frame->ReportError(wxString(kTitle) + ":\n\n" +
                               (err.empty() ? wxString("vesk mount ended with status ") << status
                                            : wxString::FromUTF8(err.c_str())),
                           0);
        return;
    }
    // Recorded only after a successful mount, so UnmountAll touches nothing else.
    Folders().all.push_back({m->openedPath, options, folder});
    Show(frame, folder);
}

} // namespace

namespace openasfolder {

void UnmountAll()
{
    std::vector<Mounted>& all = Folders().all;
    for (const Mounted& done : all) {
        std::string err;
        // The status and error text of each unmount are ignored; every folder is still removed
        // from the list.
        Run({Vesk(), "umount", done.folder}, err);
        ::rmdir(done.folder.c_str());
    }
    all.clear();
}

} // namespace openasfolder

void AddOpenAsFolder(VEZarazozFrame* frame)
{
    // After Extract to..., before the recent archives and Exit.
    size_t pos = 0;
    // After Extract to... when it exists, else just before Exit, else at the end of the menu.
    if (frame->fileMenu->FindChildItem(ID_EXTRACT_TO, &pos))
        ++pos;
    else if (!frame->fileMenu->FindChildItem(ID_EXIT, &pos))
        pos = frame->fileMenu->GetMenuItemCount();
    frame->fileMenu->Insert(pos, ID_OPEN_AS_FOLDER, "Open as &folder",
                            "Show the archive as a read-only folder in the file manager");
    frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { OpenAsFolder(frame); }, ID_OPEN_AS_FOLDER);
    frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& event) {
        // Only the frame's own destruction unmounts; Skip lets other destroy handlers still run.
        if (event.GetEventObject() == frame)
            openasfolder::UnmountAll();
        event.Skip();
    });
}
