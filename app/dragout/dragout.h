// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_DRAGOUT_DRAGOUT_H
#define VEZ_APP_DRAGOUT_DRAGOUT_H

#include <functional>
#include <string>
#include <vector>

#include <wx/dataobj.h>

// The files of one drag out of the list, handed over as a list of file URIs. They are
// written only when the drop target first asks for them, so a drag that ends nowhere
// writes nothing and the drag itself starts at once, however many rows it carries.
class DragOutFiles : public wxDataObjectSimple {
public:
    // `write` writes the files and returns their paths; it runs at most once.
    explicit DragOutFiles(std::function<std::vector<std::string>()> write);

    size_t GetDataSize() const override;
    bool GetDataHere(void* buffer) const override;
    bool SetData(size_t length, const void* buffer) override;

    // Whether the files have been asked for (and so written), and their paths.
    bool Written() const { return written; }
    const std::vector<std::string>& Paths() const { return paths; }

private:
    void writeOnce() const;

    std::function<std::vector<std::string>()> write;
    mutable bool written = false;
    mutable std::vector<std::string> paths;
    mutable std::string uris;
};

// "file:///..." lines, each ended by CR LF as text/uri-list asks.
std::string UriList(const std::vector<std::string>& paths);

// The program's own scratch folder for dragged files: made on first use, one fresh
// subfolder per drag so that rows of one name and the files of an earlier drag (which a
// file manager may still be copying) never meet, and removed with everything in it when
// the program ends.
class DragScratch {
public:
    // A new, empty folder for one drag; "" when none can be made.
    static std::string NewDragFolder();
    // Removes one drag's folder and what it holds.
    static void RemoveFolder(const std::string& folder);
    // Removes the whole scratch folder; at the program's end.
    static void RemoveAll();
    // The scratch folder, "" until the first drag.
    static const std::string& Root();
};

#endif
