// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_VEZARAZOZ_H
#define VEZ_APP_VEZARAZOZ_H

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "app/programstart.h"
#include "app/userfolders.h"
#include "app/viewerconfig.h"
#include "archive/frontend.h"
#include "archive/veskmanager.h"
#include "engine/batch.h"

class DragOutFiles;
class PendingEdits;
class PendingScratch;
class ExternalEdits;
struct EditedEntry;
class FileListCtrl;
class QuickViewFrame;
class RecentArchives;
class ThumbnailGallery;
class wxBoxSizer;
class wxConfigBase;
class wxChoice;
class wxDropTarget;
class wxKeyEvent;
class wxListEvent;
class wxPanel;
class wxSearchCtrl;
class wxStaticText;
struct Status;
class VEZarazozFrame;

// Where the files of one drag out went and how their writing went.
struct DragOutRun {
    std::string folder;
    ExtractRowsResult result;
};

// Command ids of the menu items; their values are fixed.
enum {
    ID_EXIT = 0,
    ID_ABOUT = 1,
    ID_OPEN = 2,
    ID_EXTRACT = 3,
    ID_SET_EXTRACT_PATH = 4,
    ID_PREVIEW = 5,
    ID_CONVERT_BITMAPS = 6,
    ID_DECOMPRESS = 7,
    ID_EXTRACT_BITMAPS = 8,
    ID_EXTRACT_WAVS = 9,
    ID_EXTRACT_DOCS = 10,
    ID_EXTRACT_HTML = 11,
};

// Reached through the accelerator table (Ctrl+A) and the Select menu.
const int ID_SELECT_ALL = 100;

// The items that came later: bound at run time, so that the fixed event table keeps
// exactly its twelve entries.
enum {
    ID_QUICK_VIEW = 200,
    ID_SELECT_BY_MASK = 201,
    ID_DESELECT_BY_MASK = 202,
    ID_INVERT_SELECTION = 203,
    ID_TEST_ARCHIVE = 204,
    ID_RECENT_FIRST = 210,  // up to six numbered archives
    ID_RECENT_LAST = 215,
};
// Help > Show log, after About.
const int ID_SHOW_LOG = 300;

// Edit > Edit in external program (Ctrl+Shift+O), also the last item of the rows' menu.
const int ID_EDIT_IN_PROGRAM = 280;

// The archive-manager commands (filter, Extract to..., the rows' own menu), the picture
// options of File and the thumbnail gallery of View.
enum {
    ID_FILTER = 220,
    ID_EXTRACT_TO = 230,
    ID_COPY_NAMES = 231,
    ID_SELECT_OF_TYPE = 232,
    ID_SAVE_PNG = 240,
    ID_FULL_RANGE = 241,
    ID_THUMBNAILS = 245,
    ID_THUMBS_64 = 246,
    ID_THUMBS_128 = 247,
    ID_THUMBS_256 = 248,
};

// File > Save and Save as..., and the Edit menu of the changes made to an archive.
enum {
    ID_SAVE = 320,
    ID_SAVE_AS = 321,
    ID_EDIT_REPLACE = 322,
    ID_EDIT_ADD = 323,
    ID_EDIT_RENAME = 324,
    ID_EDIT_REMOVE = 325,
    ID_EDIT_UNDO = 326,
    ID_EDIT_REDO = 327,
};

class VEZarazozApp : public wxApp {
public:
    ~VEZarazozApp() override;
    bool OnInit() override;
    // Removes the scratch files that wait for the application's end.
    int OnExit() override;

    // Fills the viewer table from the named file, creating it with the defaults first
    // when it does not exist. 0, or -1 when it can neither be read nor created.
    int ParseConfigFile(const char* fileName);
    // Starts the viewer for `type` on the scratch file `path`, which holds the entry
    // named `entry`; always 0. A viewer that cannot be started is told in a box.
    int OpenViewerForFile(const char* path, Filetype type, const wxString& entry = wxString());

    VEZarazozFrame* frame = nullptr;
    ViewerTable viewerTable = {};
    // Where this run keeps its viewer table, settings and log.
    UserFiles userFiles;

private:
    // The viewer table from the user's file, or the defaults in memory when there is
    // no usable file.
    void loadViewerTable();
};

wxDECLARE_APP(VEZarazozApp);

class VEZarazozFrame : public wxFrame, public VeskFrontEnd {
public:
    VEZarazozFrame(VEZarazozApp* app, const char* title, int x, int y, int width, int height);
    ~VEZarazozFrame() override;

    void onOpen(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onExit(wxCommandEvent& event);
    void onExtract(wxCommandEvent& event);
    void onSetExtractToPath(wxCommandEvent& event);
    void onPreview(wxCommandEvent& event);
    void onConvertBitmaps(wxCommandEvent& event);
    void onDecompress(wxCommandEvent& event);
    void onExtractBitmaps(wxCommandEvent& event);
    void onExtractWavs(wxCommandEvent& event);
    void onExtractDocs(wxCommandEvent& event);
    void onExtractHTML(wxCommandEvent& event);
    void onSelectAll(wxCommandEvent& event);
    void onSelectByMask(wxCommandEvent& event);
    void onDeselectByMask(wxCommandEvent& event);
    void onInvertSelection(wxCommandEvent& event);
    void onRecentArchive(wxCommandEvent& event);
    void onShowLog(wxCommandEvent& event);
    void onQuickView(wxCommandEvent& event);
    void onTestArchive(wxCommandEvent& event);
    void onExtractTo(wxCommandEvent& event);
    void onCopyNames(wxCommandEvent& event);
    void onSelectOfType(wxCommandEvent& event);
    void onItemActivated(wxListEvent& event);
    void onItemFocused(wxListEvent& event);
    void onFilter(wxCommandEvent& event);

    // Shows the filter bar with the focus in its field, or hides it, clearing it.
    void ShowFilter(bool show);
    // The list narrowed to what the filter bar holds.
    void ApplyFilter();

    void onSavePng(wxCommandEvent& event);
    void onFullRange(wxCommandEvent& event);
    // Puts the picture options of the user's settings into the manager and the menu.
    void RestorePictureOptions(wxConfigBase& settings);

    // Shows the row at list position `position` in the quick view, opening it if needed.
    void OpenQuickView(long position);
    // Makes a hidden quick view ready for the next one to open, unless one is ready.
    void PrepareQuickView();
    // PrepareQuickView at the next idle time, once.
    void onIdlePrepareQuickView(wxIdleEvent& event);

    // The rows' own menu (right-click, the Menu key, Shift+F10) for the list's selection
    // and focus, shown over `over` at `where` (its client coordinates; wxDefaultPosition
    // beside the focused row). The chosen command runs as from the menu bar.
    void ShowRowsMenu(wxWindow* over, const wxPoint& where);
    // That menu, built for the list as it is now; the caller owns it.
    wxMenu* RowsMenu();
    // Drags the selected rows out of `source`: the drop target gets the decoded files,
    // written on the drop into the program's scratch folder.
    void DragOutSelected(wxWindow* source);
    // The data such a drag hands over, for the selected rows (null when none is
    // selected); `outcome`, when given, learns where they went and how it went once
    // they have been written.
    DragOutFiles* DragDataForSelected(std::shared_ptr<DragOutRun>* outcome = nullptr);
    // Shows `folder` in the desktop's file manager.
    void OpenFolder(const wxString& folder);

    // The window's own error box, with this window as its parent.
    int ReportError(wxString message, int kind);

    // Opens an archive as the Open command does once a file is chosen: used by the
    // command, the command line and a file dropped on the window.
    void OpenArchive(const wxString& fullPath);

    // Changing the archive. Changes are pending, shown in the list, until saved.
    std::unique_ptr<PendingEdits> edits;
    void onEditReplace(wxCommandEvent& event);
    void onEditAdd(wxCommandEvent& event);
    void onEditRename(wxCommandEvent& event);
    void onEditRemove(wxCommandEvent& event);
    void onEditUndo(wxCommandEvent& event);
    void onEditRedo(wxCommandEvent& event);
    void onSave(wxCommandEvent& event);
    void onSaveAs(wxCommandEvent& event);
    // A pending replace of table row `row` with the content of the file at `path`, as
    // Replace with file... makes it (pictures become game bitmaps for bitmap rows); false
    // with a box on error.
    bool ReplaceFromFile(int row, const wxString& path);
    // Pending additions of the files at `paths`, under their base names; rows of the same
    // names are replaced after one question (Replace, Skip, Cancel). False when nothing
    // was changed.
    bool AddFiles(const wxArrayString& paths);
    // Starts renaming the focused row in place.
    void StartRename();
    // The changes written to `outPath` ("" for the archive itself) with the progress
    // dialog, and the archive opened again as it was shown; false with a box on failure,
    // the changes still pending.
    bool SaveChanges(const wxString& outPath = wxString());
    bool HasPendingChanges() const;
    // Readies the shown archive for changes, reading it with the writer the first time;
    // false with a box when it cannot be changed.
    bool StartEditing();
    // Opens the archive at `path` in place of the open one, with no question, keeping the
    // sort, the filter, and by name the selection, the focus and the first row on screen.
    void ReopenKeepingView(const wxString& path);
    // With changes pending, asks whether to save them first (Save, Don't save, Cancel);
    // true when the caller may go on (saved, or the changes are to be dropped).
    bool MayDropChanges();
    // The list, the gallery, the title and the counts follow the pending changes.
    void PendingChanged();
    // Drops every change not saved, with no question.
    void ForgetChanges();
    // Files dropped on the list or the gallery: archives open, other files are added.
    void FilesDropped(const wxArrayString& files);

    // The text of the About box.
    static wxString AboutText();

    // VeskFrontEnd: the manager's progress text and its own error boxes.
    void ShowProgress(const wxString& text, bool urgent) override;
    int ShowErrorBox(const wxString& message, int kind) override;

    VeskManager* manager;
    FileListCtrl* listCtrl;
    // Lays out the client area top to bottom: the list, and the bars and views that
    // come and go around it.
    wxBoxSizer* bodySizer = nullptr;
    wxMenuBar* menuBar;
    wxMenu* fileMenu;
    wxMenu* helpMenu;
    wxMenu* toolsMenu;
    wxStatusBar* statusBar;
    wxString openedPath;
    VEZarazozApp* app;

    // The menus that came later, after Tools.
    wxMenu* viewMenu = nullptr;
    wxMenu* selectMenu = nullptr;
    std::unique_ptr<RecentArchives> recent;
    // How Show log hands the log to the desktop's browser: this command with the log's
    // URL, watched so that a browser that cannot be started is told; or, when set, this
    // function (tests put a recorder here).
    wxString browserCommand = "xdg-open";
    bool (*openInBrowser)(const wxString& url, int flags) = nullptr;
    // How Open folder shows a folder: this command with the folder, or, when set, this
    // function (tests put a recorder here).
    wxString folderCommand = "xdg-open";
    bool (*openFolder)(const wxString& folder) = nullptr;
    // Shows the rows' menu and returns the chosen id (wxID_NONE for none); when unset, the
    // real pop-up menu. Tests choose through it.
    static std::function<int(wxMenu& menu, wxWindow* over, const wxPoint& where)> chooseFromRowsMenu;
    // Extract to...'s last folder and choice for files already there, for this run.
    wxString extractToFolder;
    ExistingFiles extractToExisting = ExistingFiles::Overwrite;
    // The open quick view, if any; it clears this when it closes.
    QuickViewFrame* quickView = nullptr;

    // View > Thumbnails: the grid of pictures shown in place of the list, made the first
    // time it is asked for.
    ThumbnailGallery* gallery = nullptr;
    void ShowThumbnails(bool show);
    bool ThumbnailsShown() const;
    void onThumbnails(wxCommandEvent& event);
    void onThumbnailSize(wxCommandEvent& event);
    // Above the list, hidden until View > Filter: the text the names are to contain (or a
    // mask), and the one type to show.
    wxPanel* filterBar = nullptr;
    wxSearchCtrl* filterField = nullptr;
    wxChoice* filterType = nullptr;
    // Over the empty list while no archive is open: how to open one.
    wxStaticText* emptyHint = nullptr;
    // The title the window was built with; the open archive's name goes before it.
    wxString plainTitle;
    // The open archive's file name as the title shows it.
    wxString archiveTitle;

    // Edit, before Help: entries opened in another program, whose saves a bar above the
    // rows offers back to the archive. Made at the first such entry.
    wxMenu* editMenu = nullptr;
    std::unique_ptr<ExternalEdits> externalEdits;
    void onEditInProgram(wxCommandEvent& event);
    // Makes the saved file `path` the pending new content of table row `row`; false when
    // it could not.
    std::function<bool(int row, const wxString& path)> putBackFromEditor;

private:
    void addLaterMenus();
    void addEditMenu();
    // The Edit menu's items at the end of the rows' own menu; `rows` when there are rows
    // for them to work on.
    void addEditItems(wxMenu& menu, bool rows);
    // Table rows the editing commands work on: the selected ones, or the focused one.
    std::vector<int> editRows() const;
    int focusedTableRow() const;
    void onRenameEnd(wxListEvent& event);
    void onCloseWindow(wxCloseEvent& event);
    void onQueryEndSession(wxCloseEvent& event);
    void updateTitle();
    void updateEditItems();
    // The archive the list shows, which changes are made to; "" before the first.
    wxString editablePath;
    // Where the new contents of pending rows are kept while the window shows them.
    std::unique_ptr<PendingScratch> scratch;
    // While the archive is opened again after a save: no question, no new history.
    bool reopening = false;
    // The keyboard to the rows: the gallery when it is shown, otherwise the list.
    void focusRows();
    // The picture options of File, set as the user's settings last had them.
    void addPictureOptions();
    void addRowCommands();
    void addExternalEdit();
    // "Put it into the archive" for a saved entry: its row found in the open archive.
    bool putBackEdited(const EditedEntry& entry, const wxString& saved);
    void addGalleryMenu();
    // A program that could not be started, told in one box with the others that fail
    // while the programs started with it are still running, for up to a moment.
    void tellStartFailure(const StartFailure& failure);
    void onStartFailureTimer(wxTimerEvent& event);
    std::vector<StartFailure> startFailures;
    wxTimer startFailureTimer;
    std::chrono::steady_clock::time_point firstStartFailure;
    std::chrono::steady_clock::time_point lastStartFailure;
    // The runner of long commands shows its texts in the status bar and gives the
    // keyboard back to the rows.
    friend class CommandRun;
    // Asks for a mask with the small dialog; false when cancelled.
    bool askMask(const wxString& title, wxString& mask);

    void extractAll(Filetype type);
    void buildEmptyHint();
    void placeEmptyHint();
    // The title and the hint for the archive now open (`name` is its file's name; "" for none).
    void showOpenArchive(const wxString& name);
    void buildFilterBar();
    // The type choice offers the types of the open archive's rows, keeping the type
    // chosen when the archive has it.
    void fillTypeChoice();
    // The quick view moves off a row that the filter hid: to the focused row shown, or
    // the first; it closes when no row is shown.
    void followFilterInQuickView();
    // Empties the filter's text and type; false when there was nothing to empty.
    bool clearFilter();
    void onFilterKey(wxKeyEvent& event);
    // Field 1 of the status bar: the rows shown and the selected rows.
    void showCounts();
    // Field 0 of the status bar; drops a progress text still waiting to be shown.
    void setStatus(const wxString& text);
    // Shows at once a progress text still waiting to be shown.
    void flushStatus();

    // Last time the status bar was painted while the event loop was blocked.
    std::chrono::steady_clock::time_point lastPaint;
    wxString pendingStatus;
    bool hasPendingStatus = false;
    bool flushQueued = false;
    wxString lastMask = "*.*";

    wxDECLARE_EVENT_TABLE();
};

// The main window, set at start-up and never reset.
extern VEZarazozFrame* g_frame;

int EnablePreviewMenuOption();
int DisablePreviewMenuOption();

// The counts field: "N entries" or "N of M entries" when a filter hides some, then the
// selected rows and their size when there are any.
wxString CountsText(long shown, long total, long selected, uint64_t selectedBytes);
// What the counts field puts first while the thumbnails are shown: "N pictures of ".
wxString PicturesText(long pictures);

// Why an archive could not be opened, for the second line of the Open command's box: the
// system's reason, or what is wrong with the file.
wxString OpenFailureReason(const Status& status);

// What takes the files dropped on the window's rows (the list, the gallery): archives are
// opened, other files added to the open archive.
wxDropTarget* NewFilesDropTarget(VEZarazozFrame* frame);

// The archive named on the command line, or "" when there is none.
wxString ArchiveFromCommandLine(const wxArrayString& args);

#endif
