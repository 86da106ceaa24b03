// SPDX-License-Identifier: GPL-2.0-or-later
// The application object, the main window with its menus, and the Open, About and Exit
// commands.
#include "app/vezarazoz.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <wx/accel.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "app/appicon.h"
#include "app/dialogfolders.h"
#include "app/edit/pendingedits.h"
#include "app/edit/pendingscratch.h"
#include "app/externaledit/externaledit.h"
#include "app/gallery/thumbgallery.h"
#include "app/listview/filelistctrl.h"
#include "app/openasfolder.h"
#include "app/previewprocess.h"
#include "app/programstart.h"
#include "app/progress/progressrun.h"
#include "app/quickview/quickviewframe.h"
#include "app/recent/recentarchives.h"
#include "app/windowstate.h"
#include "support/logger.h"
#include "vezversion.h"

VEZarazozFrame* g_frame = nullptr;

wxIMPLEMENT_APP_NO_MAIN(VEZarazozApp);

namespace {

const char* const kErrorTitle = "RA3 Vesk Browser Error!";

// Repaints of the status bar while a long run blocks the event loop: as often as the eye
// can follow, and no more, so that thousands of small files are not slowed by painting.
const std::chrono::milliseconds kRepaintInterval(50);

// How often, and for how long at most, a failed start waits for the programs started
// with it before its box opens: until no failure has come for a while, and never longer
// than the last bound in all.
const std::chrono::milliseconds kStartFailurePoll(50);
const std::chrono::milliseconds kStartFailureWait(2000);
const std::chrono::milliseconds kStartFailureLongest(30000);

// "Sep  8 2004" as the compiler writes it, "Sep 8 2004" as people do.
wxString buildDate()
{
    wxString date(__DATE__);
    date.Replace("  ", " ");
    return date;
}

// Hands a file dropped on the window to the Open command's second half.
class ArchiveDropTarget : public wxFileDropTarget {
public:
    explicit ArchiveDropTarget(VEZarazozFrame* frame) : frame(frame) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        if (files.empty())
            return false;
        // The drag protocol is still running here; open once it has finished, so that an
        // error box does not hold the drop source waiting.
        wxArrayString dropped = files;
        VEZarazozFrame* f = frame;
        f->CallAfter([f, dropped] { f->FilesDropped(dropped); });
        return true;
    }

private:
    VEZarazozFrame* frame;
};

// The Open dialog's pattern for archives. GTK's file chooser matches patterns
// case-sensitively, and archives come named CORE.VSK as often as core.vsk, so there each
// letter is offered in both cases; Windows' dialog ignores case by itself.
wxString archivePattern()
{
#ifdef __WXGTK__
    return "*.[vV][sS][kK]";
#else
    return "*.vsk";
#endif
}

int answerOf(int modalResult)
{
    if (modalResult == wxID_OK)
        return 0;
    if (modalResult == wxID_CANCEL)
        return 1;
    return -1;
}

} // namespace

wxDropTarget* NewFilesDropTarget(VEZarazozFrame* frame)
{
    return new ArchiveDropTarget(frame);
}

wxString OpenFailureReason(const Status& status)
{
    switch (status.code) {
    case Code::CannotOpen:
        if (status.error != 0)
            return wxString(std::strerror(status.error));
        return wxString::FromUTF8(status.Text().c_str());
    case Code::NotAnArchive:
        return "no archive signature";
    default:
        return wxString::FromUTF8(status.Text().c_str());
    }
}

wxString ArchiveFromCommandLine(const wxArrayString& args)
{
    return args.size() > 1 ? args[1] : wxString();
}

VEZarazozApp::~VEZarazozApp()
{
    // The log's closing lines belong to the end of the program; the library destroys the
    // application object only after the last window has gone and the event loop has ended.
    delete logger;
    logger = nullptr;
}

bool VEZarazozApp::OnInit()
{
    SetAppName("vezarazoz");
    userFiles = FindUserFiles();
    wxConfigBase::Set(OpenSettings(userFiles.settings.c_str()));

    frame = new VEZarazozFrame(this, "Zoravel 3 Browser", 50, 50, 600, 400);
    g_frame = frame;
    // Before the window shows, so it appears where it was left; the first start keeps
    // the size and place it was built with.
    RestoreWindowState(*wxConfigBase::Get(), *frame, *frame->listCtrl);
    frame->Show(true);
    SetTopWindow(frame);
    const std::string& logPath = userFiles.log;
    logger = new ZRLogger(logPath.empty() ? nullptr : logPath.c_str());
    if (!logPath.empty() && !logger->IsOpen())
        userFiles.NoteProblem(logPath, errno, "running without a log");
    loadViewerTable();
    // Said once, so a read-only home is noticed without hiding anything else.
    if (!userFiles.problems.empty())
        std::fprintf(stderr, "%s\n", userFiles.problems.c_str());

    // An archive named on the command line opens as if chosen in the Open dialog, once
    // the window is up and the event loop runs.
    wxString archive = ArchiveFromCommandLine(argv.GetArguments());
    if (!archive.empty()) {
        VEZarazozFrame* f = frame;
        f->CallAfter([f, archive] { f->OpenArchive(archive); });
    }
    return true;
}

wxBEGIN_EVENT_TABLE(VEZarazozFrame, wxFrame)
    EVT_MENU(ID_EXIT, VEZarazozFrame::onExit)
    EVT_MENU(ID_ABOUT, VEZarazozFrame::onAbout)
    EVT_MENU(ID_OPEN, VEZarazozFrame::onOpen)
    EVT_MENU(ID_EXTRACT, VEZarazozFrame::onExtract)
    EVT_MENU(ID_PREVIEW, VEZarazozFrame::onPreview)
    EVT_MENU(ID_CONVERT_BITMAPS, VEZarazozFrame::onConvertBitmaps)
    EVT_MENU(ID_DECOMPRESS, VEZarazozFrame::onDecompress)
    EVT_MENU(ID_SET_EXTRACT_PATH, VEZarazozFrame::onSetExtractToPath)
    EVT_MENU(ID_EXTRACT_BITMAPS, VEZarazozFrame::onExtractBitmaps)
    EVT_MENU(ID_EXTRACT_WAVS, VEZarazozFrame::onExtractWavs)
    EVT_MENU(ID_EXTRACT_DOCS, VEZarazozFrame::onExtractDocs)
    EVT_MENU(ID_EXTRACT_HTML, VEZarazozFrame::onExtractHTML)
wxEND_EVENT_TABLE()

VEZarazozFrame::VEZarazozFrame(VEZarazozApp* application, const char* title, int x, int y, int width,
                               int height)
    : wxFrame(nullptr, -1, title, wxPoint(x, y), wxSize(width, height)),
      manager(nullptr),
      listCtrl(nullptr),
      menuBar(nullptr),
      fileMenu(nullptr),
      helpMenu(nullptr),
      toolsMenu(nullptr),
      statusBar(nullptr),
      app(nullptr),
      plainTitle(title)
{
    fileMenu = new wxMenu;
    fileMenu->Append(ID_OPEN, "&Open vesk...", "");
    fileMenu->Append(ID_EXTRACT, "E&xtract selected files", "");
    fileMenu->Append(ID_SET_EXTRACT_PATH, "&Set extract to path...", "");
    fileMenu->Append(ID_PREVIEW, "&Preview file", "Preview the selected file");
    fileMenu->AppendSeparator();
    fileMenu->AppendCheckItem(ID_CONVERT_BITMAPS, "&Convert bitmaps", "Convert bitmaps from RA3 format on extract?");
    fileMenu->AppendCheckItem(ID_DECOMPRESS, "&Decompress files", "Decompress compressed files on extract?");
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_EXIT, "&Exit", "");

    toolsMenu = new wxMenu;
    toolsMenu->Append(ID_EXTRACT_BITMAPS, "Extract all &bitmaps", "Extracts all bitmap files");
    toolsMenu->Append(ID_EXTRACT_WAVS, "Extract all &wavs", "Extracts all wav audio files");
    toolsMenu->Append(ID_EXTRACT_DOCS, "Extract all &docs", "Extracts all Word document files");
    toolsMenu->Append(ID_EXTRACT_HTML, "Extract all &html files", "Extracts all HTML document files");

    helpMenu = new wxMenu;
    helpMenu->Append(ID_ABOUT, "&About", "");
    helpMenu->Append(ID_SHOW_LOG, "Show &log", "Open the log of this run in the web browser");

    menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(toolsMenu, "&Tools");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);
    addLaterMenus();
    addEditMenu();

    openedPath = "";

    statusBar = CreateStatusBar(1);

    manager = new VeskManager(this);
    // The gallery's workers read the table, and the quick view shows one of its entries:
    // both let go of it only once another archive has been read whole and takes its place.
    manager->beforeTableReplaced = [this] {
        if (gallery)
            gallery->ForgetArchive();
        if (quickView)
            quickView->Close();
    };
    addPictureOptions();

    listCtrl = new FileListCtrl(this, manager);
    bodySizer = new wxBoxSizer(wxVERTICAL);
    bodySizer->Add(listCtrl, 1, wxEXPAND);
    // The gallery shows the pictures among the rows the list shows, in its order. A
    // hidden gallery takes its cells anew when it is shown, so filtering and sorting a
    // large list do not walk every row for it meanwhile.
    listCtrl->onShownRowsChanged = [this] {
        if (ThumbnailsShown())
            gallery->RowsChanged();
    };
    SetSizer(bodySizer);
    buildFilterBar();
    buildEmptyHint();

    fileMenu->Check(ID_CONVERT_BITMAPS, true);
    fileMenu->Check(ID_DECOMPRESS, true);

    app = application;

    SetIcons(AppIcons());

    // Shortcuts live in the accelerator table, so the menu labels keep only their mnemonics.
    // Ctrl+Q goes the way of File > Exit.
    // Ctrl+Shift+Z is Redo's second key, which a menu label cannot show.
    wxAcceleratorEntry keys[4];
    keys[0].Set(wxACCEL_CTRL, 'O', ID_OPEN);
    keys[1].Set(wxACCEL_CTRL, 'A', ID_SELECT_ALL);
    keys[2].Set(wxACCEL_CTRL, 'Q', ID_EXIT);
    keys[3].Set(wxACCEL_CTRL | wxACCEL_SHIFT, 'Z', ID_EDIT_REDO);
    SetAcceleratorTable(wxAcceleratorTable(4, keys));
    Bind(wxEVT_MENU, &VEZarazozFrame::onSelectAll, this, ID_SELECT_ALL);
    Bind(wxEVT_MENU, &VEZarazozFrame::onShowLog, this, ID_SHOW_LOG);

    // The list covers the client area, so it takes the drops; the frame takes those on
    // its status bar.
    listCtrl->SetDropTarget(new ArchiveDropTarget(this));
    SetDropTarget(new ArchiveDropTarget(this));
    addRowCommands();
    listCtrl->Bind(wxEVT_LIST_END_LABEL_EDIT, &VEZarazozFrame::onRenameEnd, this);
    addExternalEdit();

    lastPaint = std::chrono::steady_clock::now() - kRepaintInterval;
    startFailureTimer.SetOwner(this, NewControlId());
    Bind(wxEVT_TIMER, &VEZarazozFrame::onStartFailureTimer, this, startFailureTimer.GetId());
    WatchedProcess::reportFailure = [this](const StartFailure& failure) { tellStartFailure(failure); };
    AddOpenAsFolder(this);
}

VEZarazozFrame::~VEZarazozFrame()
{
    if (wxTheApp)
        wxTheApp->Unbind(wxEVT_QUERY_END_SESSION, &VEZarazozFrame::onQueryEndSession, this);
    // The viewer is a child window and outlives this part of the frame for a moment.
    if (quickView)
        quickView->ForgetOwner();
    // The gallery's workers read the manager's table until told to stop.
    if (gallery)
        gallery->ForgetArchive();
    if (wxConfigBase* settings = wxConfigBase::Get(false))
        if (listCtrl)
            SaveWindowState(*settings, *this, *listCtrl);
    if (manager) {
        VeskManager* m = manager;
        manager = nullptr;
        // The list must no longer read rows through a manager that is gone.
        if (listCtrl)
            listCtrl->manager = nullptr;
        if (vman == m)
            vman = nullptr;
        delete m;
    }
    if (g_frame == this)
        g_frame = nullptr;
    WatchedProcess::reportFailure = nullptr;
}

void VEZarazozFrame::onOpen(wxCommandEvent& event)
{
    (void)event;
    wxFileDialog dialog(this, "Open file", LastDialogFolder("Open"), "",
                        "RA3 Archive (*.vsk)|" + archivePattern() + "|All files (*.*)|*.*", wxFD_OPEN, wxDefaultPosition);
    if (dialog.ShowModal() != wxID_OK)
        return;
    RememberDialogFolder("Open", dialog.GetPath());
    OpenArchive(dialog.GetPath());
}

void VEZarazozFrame::OpenArchive(const wxString& fullPath)
{
    // Changes not saved are asked about before anything else happens.
    if (!reopening && !MayDropChanges())
        return;
    openedPath = fullPath;
    wxString fileName = wxFileName(fullPath).GetFullName();
    std::printf("Opening %s!\n", static_cast<const char*>(openedPath.fn_str()));
    fileName.MakeUpper();

    int result;
    {
        // A large archive takes a moment to read; the pointer says so.
        wxBusyCursor busy;
        result = manager->OpenCoreVesk(openedPath.fn_str(), fileName.fn_str());
    }
    if (result == OPEN_CANNOT_OPEN || result == OPEN_BAD_SIGNATURE || result == OPEN_DAMAGED) {
        // The archive open before is still open, its rows still shown. Which file failed
        // and why, on a line of its own: an archive given on the command line or dropped
        // on the window was never named in a dialog.
        wxString text = result == OPEN_CANNOT_OPEN ? "Unable to open file!" : "Not a valid RA3 Vesk file!";
        text << "\n" << fullPath << ": " << OpenFailureReason(manager->OpenStatus());
        wxMessageDialog box(nullptr, text, "Error opening file", wxOK | wxICON_NONE | wxCENTRE);
        box.ShowModal();
        return;
    }
    listCtrl->SetRowMarks({});
    listCtrl->Update(manager->fileTable, manager->fileCount);
    if (edits) {
        // The writer reads the archive at the first change, so that opening one to look
        // at it costs nothing more; an archive it cannot read can still be browsed.
        edits->Close();
        editablePath = fullPath;
        scratch->ArchiveOpened();
        updateEditItems();
    }
    showOpenArchive(wxFileName(fullPath).GetFullName());
    fillTypeChoice();
    // Once the list is drawn: the first quick view then opens as fast as later ones.
    Bind(wxEVT_IDLE, &VEZarazozFrame::onIdlePrepareQuickView, this);
    if (recent) {
        wxFileName absolute(fullPath);
        absolute.MakeAbsolute();
        recent->Add(absolute.GetFullPath());
    }
}

wxString VEZarazozFrame::AboutText()
{
    wxString text;
    text << "Zoravel 3 Vesk Browser\n"
         << "\n"
         << "Written by the Vezarazoz developers\n"
         << "Source and notes: README.md in the program's source folder\n"
         << "Free software: use, change and share it\n"
         << "\n"
         << "Version " VEZ_VERSION "\n"
         << wxString::Format("Built %s\n", buildDate())
         << "\n"
         << "For more information on these files, check out\n"
         << "docs/vsk-format.md in the program's source folder";
    return text;
}

void VEZarazozFrame::onAbout(wxCommandEvent& event)
{
    (void)event;
    wxMessageDialog box(nullptr, AboutText(), "About RA3 Vesk Browser", wxOK | wxICON_INFORMATION);
    box.ShowModal();
}

void VEZarazozFrame::onExit(wxCommandEvent& event)
{
    (void)event;
    if (!MayDropChanges())
        return;
    Close(true);
}

void VEZarazozFrame::onShowLog(wxCommandEvent& event)
{
    (void)event;
    const std::string& path = app ? app->userFiles.log : std::string();
    if (path.empty() || !GetLogger()->IsOpen()) {
        ReportError("No log is kept in this run: its folder cannot be written.", 0);
        return;
    }
    GetLogger()->Flush();
    wxString url = wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(path.c_str())));
    wxString failed = "No web browser could be started for " + wxString::FromUTF8(path.c_str());
    if (openInBrowser) {
        if (!openInBrowser(url, 0))
            ReportError(failed, 0);
        return;
    }
    (new WatchedProcess(ViewerCommandLine(browserCommand.utf8_str(), url), failed))->Start();
}

void VEZarazozFrame::tellStartFailure(const StartFailure& failure)
{
    startFailures.push_back(failure);
    lastStartFailure = std::chrono::steady_clock::now();
    if (startFailureTimer.IsRunning())
        return;
    firstStartFailure = lastStartFailure;
    startFailureTimer.Start(int(kStartFailurePoll.count()));
}

void VEZarazozFrame::onStartFailureTimer(wxTimerEvent& event)
{
    (void)event;
    // The viewers of many rows fail one by one, slowly on a busy machine: wait for those
    // still running while failures keep coming, though not for one that runs on as it should.
    auto now = std::chrono::steady_clock::now();
    if (WatchedProcess::Running() > 0 && now - lastStartFailure < kStartFailureWait &&
        now - firstStartFailure < kStartFailureLongest)
        return;
    startFailureTimer.Stop();
    std::vector<StartFailure> failures;
    failures.swap(startFailures);
    if (failures.empty())
        return;
    ReportError(StartFailuresText(failures), 0);
}

void VEZarazozFrame::onSelectAll(wxCommandEvent& event)
{
    (void)event;
    listCtrl->SelectAll();
}

void VEZarazozFrame::buildEmptyHint()
{
    // On the list's own rows area, so that the hint shows where the rows will be and
    // a file dropped on it lands on the list.
    wxWindow* rowsArea = listCtrl->RowsWindow();
    if (!rowsArea)
        return;
    emptyHint = new wxStaticText(rowsArea, wxID_ANY,
                                 "Open an archive with File > Open vesk... (Ctrl+O),\nor drop a .vsk file here.",
                                 wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL, "emptyHint");
    emptyHint->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    rowsArea->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        placeEmptyHint();
    });
    placeEmptyHint();
}

void VEZarazozFrame::placeEmptyHint()
{
    if (!emptyHint)
        return;
    wxSize area = emptyHint->GetParent()->GetClientSize();
    wxSize text = emptyHint->GetBestSize();
    emptyHint->SetSize(std::max(0, (area.x - text.x) / 2), std::max(0, (area.y - text.y) / 3), text.x, text.y);
}

void VEZarazozFrame::showOpenArchive(const wxString& name)
{
    archiveTitle = name;
    updateTitle();
    if (emptyHint)
        emptyHint->Show(name.empty());
}

// The error box of the window (parented) and of the manager (no parent).
static int errorBox(wxWindow* parent, const wxString& message, int kind)
{
    if (kind != 0 && kind != 1)
        return -1;
    long style = wxOK | wxICON_ERROR | (kind == 1 ? wxCANCEL : 0);
    wxMessageDialog box(parent, message, kErrorTitle, style);
    return answerOf(box.ShowModal());
}

int VEZarazozFrame::ReportError(wxString message, int kind)
{
    return errorBox(this, message, kind);
}

int VEZarazozFrame::ShowErrorBox(const wxString& message, int kind)
{
    return errorBox(nullptr, message, kind);
}

void VEZarazozFrame::ShowProgress(const wxString& text, bool urgent)
{
    auto now = std::chrono::steady_clock::now();
    if (!urgent && now - lastPaint < kRepaintInterval) {
        // The status bar paints itself whenever its text changes, so a throttled text
        // is only kept, and lands once the event loop runs again unless a newer one
        // has taken its place by then.
        pendingStatus = text;
        hasPendingStatus = true;
        if (!flushQueued) {
            flushQueued = true;
            CallAfter([this] {
                flushQueued = false;
                if (hasPendingStatus)
                    setStatus(pendingStatus);
            });
        }
        return;
    }
    // The event loop is blocked by the extraction: paint now, not when it next runs.
    // Setting the text has already marked its field for repainting.
    setStatus(text);
    statusBar->Update();
    lastPaint = std::chrono::steady_clock::now();
}

void VEZarazozFrame::setStatus(const wxString& text)
{
    hasPendingStatus = false;
    statusBar->SetStatusText(text, 0);
}

void VEZarazozFrame::flushStatus()
{
    if (!hasPendingStatus)
        return;
    setStatus(pendingStatus);
    statusBar->Update();
    lastPaint = std::chrono::steady_clock::now();
}

int EnablePreviewMenuOption()
{
    std::printf("Enabling...\n");
    if (g_frame)
        g_frame->fileMenu->Enable(ID_PREVIEW, true);
    return 0;
}

int DisablePreviewMenuOption()
{
    std::printf("Disabling...\n");
    if (g_frame)
        g_frame->fileMenu->Enable(ID_PREVIEW, false);
    return 0;
}
